#include "comm/SerialLink.h"

#include "DelayedReplyPort.h"
#include "ScriptedPort.h"
#include "comm/FailureText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kt70 {
namespace {

using test::ScriptedPort;
using Event = SerialLink::TraceEvent;

// Transact does not look inside frames; any text stands for a request.
const std::string kFrame = "<01#RDD0850008501C3\r";
const std::string kReply = "<02$WD7A\r";

class SerialLinkTest : public ::testing::Test {
protected:
    void Open() { ASSERT_EQ(link.OpenLink(), 0); }

    ScriptedPort port;
    SerialLink link{port};
};

TEST_F(SerialLinkTest, JoinsAReplyThatArrivesInPieces) {
    const std::string first(100, '1');
    const std::string second(100, '2');
    const std::string last = std::string(59, '3') + "\r";
    port.Chunk(first).Chunk(second).Chunk(last).Chunk(kReply);
    Open();

    EXPECT_EQ(link.Transact(kFrame), first + second + last);
    EXPECT_EQ(port.writes, std::vector<std::string>{kFrame});
    EXPECT_EQ(port.reads, 3);
    EXPECT_EQ(link.LastError(), LinkError::None);
}

TEST(SerialLinkAttempts, AReplyMustEndWithinTheFiveReadsOfOneAttempt) {
    const std::vector<std::string> pieces = {"<02$RD", "0100", "0200", "0300", "0400"};
    struct Case {
        size_t piecesBeforeCr;
        std::string reply;
        size_t sends;
    };
    const Case cases[] = {
        // The carriage return in the fifth read still completes the first attempt.
        {4, "<02$RD0100020003007A\r", 1},
        // In the sixth read it belongs to the second attempt, which starts with an empty text:
        // the frame is sent again and only the late rest comes back. The line is then read
        // until it is quiet.
        {5, "7A\r", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piecesBeforeCr);
        ScriptedPort port;
        for (size_t i = 0; i < c.piecesBeforeCr; ++i) {
            port.Chunk(pieces[i]);
        }
        port.Chunk("7A\r");
        SerialLink link(port);
        ASSERT_EQ(link.OpenLink(), 0);

        EXPECT_EQ(link.Transact(kFrame), c.reply);
        EXPECT_EQ(port.writes, std::vector<std::string>(c.sends, kFrame));
        EXPECT_EQ(port.reads, static_cast<int>(c.piecesBeforeCr) + 1 +
                                  (c.sends > 1 ? SerialLink::kQuietReads : 0));
    }
}

TEST_F(SerialLinkTest, SilenceGivesTheEmptyTextAfterThreeSendsOfFiveReadsEach) {
    Open();

    EXPECT_EQ(link.Transact(kFrame), "");
    EXPECT_EQ(port.writes, std::vector<std::string>(3, kFrame));
    // Five reads per attempt, then the line is watched until it has been quiet for a while,
    // since replies to any of the three sends may still come.
    EXPECT_EQ(port.reads, 15 + SerialLink::kQuietReads);
    EXPECT_EQ(link.LastError(), LinkError::NoReply);
}

TEST_F(SerialLinkTest, KeepsWhatFollowsTheCarriageReturnInTheSameRead) {
    port.Chunk("<02$W").Chunk("D7A\r<02").Chunk("$WD7A\r");
    Open();

    EXPECT_EQ(link.Transact(kFrame), "<02$WD7A\r<02");
    // Scripted bytes arrive while the link reads, so the rest comes after the next send and is
    // read by that exchange.
    EXPECT_EQ(port.Unread(), 1u);
    EXPECT_EQ(link.Transact(kFrame), "$WD7A\r");
}

TEST_F(SerialLinkTest, AnEmptyFrameSendsNothingAndGetsNoReply) {
    Open();

    EXPECT_EQ(link.Transact(""), "");
    EXPECT_TRUE(std::all_of(port.writes.begin(), port.writes.end(),
                            [](const std::string& w) { return w.empty(); }));
    EXPECT_EQ(port.reads, 15);
    EXPECT_EQ(link.LastError(), LinkError::NoReply);
}

TEST_F(SerialLinkTest, AFailedReadEndsTheExchangeAtOnce) {
    port.Chunk("<02$").Failure().Chunk(kReply);
    Open();

    EXPECT_EQ(link.Transact(kFrame), "");
    EXPECT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.reads, 2);
    EXPECT_EQ(link.LastError(), LinkError::PortFailed);
}

TEST_F(SerialLinkTest, AFailedWriteEndsTheExchangeWithoutReading) {
    port.writeFails = true;
    port.Chunk(kReply);
    Open();

    EXPECT_EQ(link.Transact(kFrame), "");
    EXPECT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.reads, 0);
    EXPECT_EQ(link.LastError(), LinkError::PortFailed);
}

TEST(SerialLinkBlanks, TrailingBlanksOfEachReadAreDropped) {
    struct Case {
        std::vector<std::string> chunks;
        std::string reply;
    };
    const Case cases[] = {
        {{"<02$WD  ", "7A\r"}, "<02$WD7A\r"},
        {{"<02$", "    ", "WD7A\r"}, "<02$WD7A\r"},
        {{" <02$ WD7A\r  "}, " <02$ WD7A\r"},
        // The carriage return right after a chunk that lost its blanks is still found.
        {{"<02$WD7A   ", "\r"}, "<02$WD7A\r"},
        {{"<02$WD7A", "  ", "\r"}, "<02$WD7A\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ScriptedPort port;
        for (const std::string& chunk : c.chunks) {
            port.Chunk(chunk);
        }
        SerialLink link(port);
        ASSERT_EQ(link.OpenLink(), 0);

        EXPECT_EQ(link.Transact(kFrame), c.reply);
        EXPECT_EQ(port.writes.size(), 1u);
    }
}

TEST_F(SerialLinkTest, TransactOnAClosedLinkLeavesThePortAlone) {
    port.Chunk(kReply);
    EXPECT_EQ(link.Transact(kFrame), "");
    EXPECT_EQ(link.LastError(), LinkError::NotOpen);

    Open();
    link.CloseLink();
    EXPECT_EQ(link.Transact(kFrame), "");
    EXPECT_EQ(link.LastError(), LinkError::NotOpen);

    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(port.reads, 0);
    EXPECT_EQ(port.Unread(), 1u);
}

TEST_F(SerialLinkTest, LastErrorDescribesTheLatestExchange) {
    port.Silence(15 + SerialLink::kQuietReads).Chunk(kReply).Failure();
    Open();

    EXPECT_EQ(link.Transact(kFrame), "");
    EXPECT_EQ(link.LastError(), LinkError::NoReply);
    EXPECT_EQ(link.Transact(kFrame), kReply);
    EXPECT_EQ(link.LastError(), LinkError::None);
    EXPECT_EQ(link.Transact(kFrame), "");
    EXPECT_EQ(link.LastError(), LinkError::PortFailed);
}

TEST_F(SerialLinkTest, TheTraceHookSeesEveryAttemptAndTheReply) {
    std::vector<std::pair<Event, std::string>> events;
    link.SetTraceHook([&](Event event, std::string_view bytes) {
        events.emplace_back(event, std::string(bytes));
    });
    port.Chunk("<02").Silence(4).Chunk("$WD7A\r");
    Open();

    EXPECT_EQ(link.Transact(kFrame), "$WD7A\r");
    const std::vector<std::pair<Event, std::string>> expected = {
        {Event::Sent, kFrame},        {Event::Abandoned, "<02"}, {Event::Sent, kFrame},
        {Event::Received, "$WD7A\r"}, {Event::Finished, kFrame},
    };
    EXPECT_EQ(events, expected);

    events.clear();
    EXPECT_EQ(link.Transact(kFrame), "");
    EXPECT_EQ(events.size(), 7u);
    EXPECT_EQ(events.back(), std::pair(Event::Finished, kFrame));
    EXPECT_EQ(std::count(events.begin(), events.end(), std::pair(Event::Abandoned, std::string())),
              3);
}

// The end of an exchange is how a listener learns a failure that left no bytes to trace: the
// error must already be in place when the hook hears of it.
TEST(SerialLinkFinished, ComesLastWithTheErrorOfItsExchange) {
    struct Case {
        const char* name;
        std::function<void(ScriptedPort&)> script;
        LinkError error;
    };
    const Case cases[] = {
        {"reply", [](ScriptedPort& p) { p.Chunk(kReply); }, LinkError::None},
        {"silence", [](ScriptedPort&) {}, LinkError::NoReply},
        {"read fails", [](ScriptedPort& p) { p.Failure(); }, LinkError::PortFailed},
        {"write fails", [](ScriptedPort& p) { p.writeFails = true; }, LinkError::PortFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port;
        c.script(port);
        SerialLink link(port);
        std::vector<std::pair<Event, LinkError>> seen;
        link.SetTraceHook(
            [&](Event event, std::string_view) { seen.emplace_back(event, link.LastError()); });
        ASSERT_EQ(link.OpenLink(), 0);
        link.Transact(kFrame);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), std::pair(Event::Finished, c.error));
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                                [](const auto& e) { return e.first == Event::Finished; }),
                  1);
    }

    // A closed link puts nothing on the line and traces nothing.
    ScriptedPort port;
    SerialLink link(port);
    int events = 0;
    link.SetTraceHook([&](Event, std::string_view) { ++events; });
    link.Transact(kFrame);
    EXPECT_EQ(events, 0);
}

TEST_F(SerialLinkTest, OpenLinkKeepsAnOpenPortUntilCloseLink) {
    link.SetPortNumber(3);
    EXPECT_EQ(link.OpenLink(), 0);
    link.SetPortNumber(5);
    EXPECT_EQ(link.OpenLink(), 0);
    EXPECT_TRUE(link.LinkOpen());
    EXPECT_EQ(port.opened, std::vector<std::string>{"/dev/ttyS2"});

    EXPECT_EQ(link.CloseLink(), 0);
    EXPECT_FALSE(link.LinkOpen());
    EXPECT_EQ(link.CloseLink(), 0);
    EXPECT_EQ(port.closes, 1);

    // The changed number takes effect at the next open.
    EXPECT_EQ(link.OpenLink(), 0);
    EXPECT_EQ(port.opened, (std::vector<std::string>{"/dev/ttyS2", "/dev/ttyS4"}));
}

TEST_F(SerialLinkTest, CloseLinkOnAClosedLinkDoesNothing) {
    EXPECT_EQ(link.CloseLink(), 0);
    EXPECT_FALSE(link.LinkOpen());
    EXPECT_EQ(port.closes, 0);
}

TEST_F(SerialLinkTest, AFailedOpenIsReportedOnceAndLeavesTheLinkClosed) {
    std::vector<OpenFailure> failures;
    link.SetOpenFailureHandler([&](const OpenFailure& f) { failures.push_back(f); });
    link.SetPortNumber(3);
    port.openError = ENOENT;

    EXPECT_EQ(link.OpenLink(), -1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].portName, "COM3");
    EXPECT_EQ(failures[0].device, "/dev/ttyS2");
    EXPECT_EQ(failures[0].error, ENOENT);
    EXPECT_FALSE(link.LinkOpen());
    EXPECT_EQ(link.Transact(kFrame), "");
    EXPECT_TRUE(port.writes.empty());

    // The next OpenLink tries the device again.
    port.openError = 0;
    EXPECT_EQ(link.OpenLink(), 0);
    EXPECT_TRUE(link.LinkOpen());
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(SerialLinkTest, TheResolverChoosesTheDevice) {
    std::vector<int> asked;
    link.SetResolver([&](int n) {
        asked.push_back(n);
        return "/dev/serial/by-id/kt70-" + std::to_string(n);
    });
    std::vector<OpenFailure> failures;
    link.SetOpenFailureHandler([&](const OpenFailure& f) { failures.push_back(f); });
    link.SetPortNumber(7);

    EXPECT_EQ(link.OpenLink(), 0);
    EXPECT_EQ(port.opened, std::vector<std::string>{"/dev/serial/by-id/kt70-7"});
    EXPECT_EQ(asked, std::vector<int>{7});

    link.CloseLink();
    port.openError = EACCES;
    EXPECT_EQ(link.OpenLink(), -1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].portName, "COM7");
    EXPECT_EQ(failures[0].device, "/dev/serial/by-id/kt70-7");
    EXPECT_EQ(failures[0].error, EACCES);
}

// A port whose every operation throws, as a broken driver wrapper might.
class ThrowingPort : public ScriptedPort {
public:
    bool throwOnOpen = false;

    int Open(const std::string& device) override {
        if (throwOnOpen) {
            throw std::runtime_error("open");
        }
        return ScriptedPort::Open(device);
    }
    bool Write(std::string_view) override { throw std::runtime_error("write"); }
    int Read(char*, int) override { throw std::runtime_error("read"); }
};

TEST(SerialLinkExceptions, NeverLeaveTheLink) {
    ThrowingPort port;
    SerialLink link(port);
    std::vector<std::string> reasons;
    link.SetOpenFailureHandler([&](const OpenFailure& f) {
        EXPECT_EQ(f.portName, "COM1");
        reasons.push_back(OpenFailureReason(f));
    });

    port.throwOnOpen = true;
    EXPECT_EQ(link.OpenLink(), -1);
    EXPECT_FALSE(link.LinkOpen());

    link.SetResolver([](int) -> std::string { throw std::out_of_range("no such port"); });
    EXPECT_EQ(link.OpenLink(), -1);
    EXPECT_FALSE(link.LinkOpen());
    // What went wrong reaches the report, not only that something did.
    EXPECT_EQ(reasons, (std::vector<std::string>{"the device could not be opened: open",
                                                 "the device could not be opened: no such port"}));

    link.SetResolver(nullptr);
    port.throwOnOpen = false;
    ASSERT_EQ(link.OpenLink(), 0);
    EXPECT_EQ(link.Transact(kFrame), "");
    EXPECT_EQ(link.LastError(), LinkError::PortFailed);
}

// ---- Stale replies ----------------------------------------------------------------------------

// A controller that numbers its replies, so a test can tell which send each one answers.
class StaleReplies : public ::testing::Test {
protected:
    void Line(test::DelayedReplyPort::Latency latency) {
        port = std::make_unique<test::DelayedReplyPort>(
            [this](std::string_view) { return Numbered(answered++); }, std::move(latency));
        link = std::make_unique<SerialLink>(*port);
        link->SetTraceHook([this](Event event, std::string_view bytes) {
            if (event == Event::Discarded) {
                discarded.emplace_back(bytes);
            }
        });
    }
    static std::string Numbered(int n) { return "<02$WD" + std::to_string(10 + n) + "\r"; }

    int answered = 0;
    std::vector<std::string> discarded;
    std::unique_ptr<test::DelayedReplyPort> port;
    std::unique_ptr<SerialLink> link;
};

TEST_F(StaleReplies, BytesWaitingBeforeAnExchangeAnswerNothing) {
    Line([](int) { return 2; });
    port->Arrive("<02$WD99\r");
    ASSERT_EQ(link->OpenLink(), 0);
    EXPECT_EQ(discarded, std::vector<std::string>{"<02$WD99\r"}) << "thrown away on opening";

    EXPECT_EQ(link->Transact(kFrame), Numbered(0));
    port->Arrive("<02$WD98\r");
    EXPECT_EQ(link->Transact(kFrame), Numbered(1));
    EXPECT_EQ(discarded, (std::vector<std::string>{"<02$WD99\r", "<02$WD98\r"}));
}

TEST_F(StaleReplies, TheRepliesToEveryResendAreReadOffTheLine) {
    // Late replies that an attempt gives up on; the next send's reply comes in time, or late
    // too, so that each exchange leaves one to three replies on their way.
    const struct {
        const char* name;
        std::function<int64_t(int)> latency;
        int sends;
    } cases[] = {
        {"first send late by 520 ms", [](int w) { return w == 0 ? 520 : 2; }, 2},
        {"first send late by 700 ms", [](int w) { return w == 0 ? 700 : 2; }, 2},
        {"every send late by 600 ms", [](int) { return 600; }, 2},
        {"every send late by 1100 ms", [](int) { return 1100; }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answered = 0;
        discarded.clear();
        Line(c.latency);
        ASSERT_EQ(link->OpenLink(), 0);

        const std::string reply = link->Transact(kFrame);
        EXPECT_FALSE(reply.empty());
        EXPECT_EQ(port->Writes(), c.sends);
        EXPECT_EQ(port->Undelivered(), 0u) << "the other replies were read and thrown away";
        EXPECT_EQ(discarded.size(), 1u);
        EXPECT_EQ(reply.size() + discarded[0].size(), c.sends * Numbered(0).size());
    }
}

} // namespace
} // namespace kt70
