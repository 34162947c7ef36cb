#include "sim/LoopbackPort.h"
#include "sim/SimController.h"

#include "comm/FrameCodec.h"
#include "comm/RequestBuilders.h"
#include "comm/SerialLink.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace kt70 {
namespace {

using namespace std::chrono_literals;

const std::string kTypeReply = "<02$RD00000C\r"; // the answer to BuildReadActiveType()

class LoopbackPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(port.Open("sim:"), 0);
        link.SetResolver([](int) { return std::string("sim:"); });
        ASSERT_EQ(link.OpenLink(), 0);
    }

    // One read of the port, as text.
    std::string ReadOnce(int max = 100) {
        std::array<char, 512> buffer{};
        const int n = port.Read(buffer.data(), max);
        EXPECT_GE(n, 0);
        return std::string(buffer.data(), static_cast<size_t>(std::max(n, 0)));
    }

    SimController sim{{1, 0.0}};
    LoopbackPort port{sim};
    SerialLink link{port};
};

TEST_F(LoopbackPortTest, RecordsEveryFrameAndAnswersItOnceComplete) {
    const std::string first = BuildWriteChannelStart(2, false);
    const std::string second = BuildWriteChannelStart(2, true);
    const std::string read = BuildReadActiveType();

    // A frame written in two parts is answered when its CR arrives.
    ASSERT_TRUE(port.Write(first.substr(0, 9)));
    EXPECT_TRUE(port.Frames().empty());
    EXPECT_EQ(ReadOnce(), "");
    ASSERT_TRUE(port.Write(first.substr(9) + second + read));
    EXPECT_EQ(port.Frames(), (std::vector<std::string>{first, second, read}));
    EXPECT_TRUE(port.Controller().Machine().Irradiating(2));

    // Each reply is its own delivery.
    EXPECT_EQ(ReadOnce(), "<02$WD09\r");
    EXPECT_EQ(ReadOnce(), "<02$WD09\r");
    EXPECT_EQ(ReadOnce(5), "<02$R");
    EXPECT_EQ(ReadOnce(), "D00000C\r");
    EXPECT_EQ(ReadOnce(), "");

    port.ClearFrames();
    EXPECT_TRUE(port.Frames().empty());
}

TEST(LoopbackPort, OpensOnlyItsOwnDeviceAndRecordsOpensAndCloses) {
    SimController sim;
    LoopbackPort port(sim);
    ASSERT_EQ(port.Open("sim:"), 0);
    EXPECT_EQ(port.Open("/dev/ttyS0"), ENOENT);
    EXPECT_FALSE(port.IsOpen()); // like a real port, a new open lets go of the old device
    EXPECT_FALSE(port.Write(BuildReadActiveType()));
    port.Close();
    EXPECT_EQ(port.Opens(), (std::vector<std::string>{"sim:", "/dev/ttyS0"}));
    EXPECT_EQ(port.Closes(), 1);

    LoopbackPort::Options anyName;
    anyName.anyDevice = true;
    LoopbackPort any(sim, anyName);
    EXPECT_EQ(any.Open("/dev/ttyUSB7"), 0);
}

TEST_F(LoopbackPortTest, TheLinkJoinsAReplyDeliveredInPieces) {
    ASSERT_TRUE(port.Command("pieces 7"));
    const std::string reply = link.Transact(BuildReadStatusFlags());
    ASSERT_EQ(reply.size(), 6u + 5u * 4u + 3u);
    EXPECT_EQ(reply.substr(0, 6), "<02$RD");
    EXPECT_EQ(port.Frames().size(), 1u);

    // One byte per read outlasts the link's five reads: no attempt sees a whole reply, and the
    // tails of earlier ones are never taken for one.
    ASSERT_TRUE(port.Command("pieces 1"));
    EXPECT_EQ(link.Transact(BuildReadActiveType()), "");
    EXPECT_EQ(link.LastError(), LinkError::LateReply);
}

TEST_F(LoopbackPortTest, ALateCarriageReturnMissesTheAttempt) {
    ASSERT_TRUE(port.Command("late-cr"));
    ASSERT_TRUE(port.Write(BuildReadActiveType()));
    EXPECT_EQ(ReadOnce(), "<02$RD00000C");
    // Held back for as many reads as one attempt of the link makes.
    for (int read = 0; read < SerialLink::kReadsPerAttempt; ++read) {
        EXPECT_EQ(ReadOnce(), "") << read;
    }
    EXPECT_EQ(ReadOnce(), "\r");

    // Through the link: every attempt ends without its CR, and a late CR that comes in the
    // next attempt ends nothing that attempt began: the exchange fails as a late reply.
    port.ClearFrames();
    EXPECT_EQ(link.Transact(BuildReadActiveType()), "");
    EXPECT_EQ(link.LastError(), LinkError::LateReply);
    EXPECT_EQ(port.Frames(),
              std::vector<std::string>(SerialLink::kAttempts, BuildReadActiveType()));
}

TEST_F(LoopbackPortTest, SilenceAndRefusalsFailTheExchangeTheirOwnWay) {
    ASSERT_TRUE(port.Command("fail-after 1"));
    ASSERT_TRUE(port.Command("silence"));
    EXPECT_EQ(link.Transact(BuildReadActiveType()), kTypeReply);
    EXPECT_EQ(link.Transact(BuildReadActiveType()), "");
    EXPECT_EQ(link.LastError(), LinkError::NoReply);
    EXPECT_EQ(port.Frames().size(), 1u + SerialLink::kAttempts);

    ASSERT_TRUE(port.Command("no-dollar"));
    const std::string refusal = link.Transact(BuildReadActiveType());
    EXPECT_EQ(refusal, "<02!0916\r");
    EXPECT_EQ(FindReplyMarker(refusal), 0);

    ASSERT_TRUE(port.Command("garbage"));
    const std::string spoiled = link.Transact(BuildReadActiveType());
    const int marker = FindReplyMarker(spoiled);
    ASSERT_GT(marker, 1);
    EXPECT_EQ(DecodeWord(ReplyField(spoiled, marker, 0, 4)), 0);

    ASSERT_TRUE(port.Command("normal"));
    EXPECT_EQ(link.Transact(BuildReadActiveType()), kTypeReply);
}

TEST_F(LoopbackPortTest, AHungUpPortFailsUntilReopened) {
    ASSERT_TRUE(port.Write(BuildReadActiveType()));
    ASSERT_TRUE(port.Command("hangup"));
    std::array<char, 100> buffer{};
    EXPECT_EQ(port.Read(buffer.data(), 100), -1);
    EXPECT_FALSE(port.Write(BuildReadActiveType()));
    EXPECT_EQ(link.Transact(BuildReadActiveType()), "");
    EXPECT_EQ(link.LastError(), LinkError::PortFailed);

    // Reopening starts afresh: the unread reply from before the hang-up is gone.
    link.CloseLink();
    ASSERT_EQ(link.OpenLink(), 0);
    EXPECT_EQ(link.Transact(BuildReadActiveType()), kTypeReply);
}

TEST_F(LoopbackPortTest, CommandsItDoesNotHandleAreRefused) {
    EXPECT_FALSE(port.Command("reconnect"));
    EXPECT_FALSE(port.Command("quit"));
    EXPECT_FALSE(port.Command("explode"));
    EXPECT_TRUE(port.Command("error 1 E10"));
    EXPECT_NE(sim.Register(5063) & 1, 0);
}

TEST(LoopbackPortClock, TimePassesOnlyWhenAskedOrByTheWireTime) {
    const auto stepTimeAfterExchanges = [](bool byWireTime) {
        SimController sim({1, 0.0});
        LoopbackPort::Options options;
        options.advanceByWireTime = byWireTime;
        LoopbackPort port(sim, options);
        SerialLink link(port);
        link.SetResolver([](int) { return std::string("sim:"); });
        EXPECT_EQ(link.OpenLink(), 0);
        link.Transact(BuildWriteChannelStart(1, false));
        link.Transact(BuildWriteChannelStart(1, true)); // TYPE 0: until stopped
        // Ten monitor reads: 20 + 425 bytes each, about 116 ms at 38400 baud.
        for (int i = 0; i < 10; ++i) {
            link.Transact(BuildReadStatusBlock());
        }
        return sim.Register(5080);
    };
    EXPECT_EQ(stepTimeAfterExchanges(false), 0);
    const int16_t tenths = stepTimeAfterExchanges(true);
    EXPECT_GE(tenths, 11);
    EXPECT_LE(tenths, 12);
}

} // namespace
} // namespace kt70
