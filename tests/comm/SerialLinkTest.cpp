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
    const std::string first = "<02$RD" + std::string(94, '1');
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
        // In the sixth read it belongs to the second attempt: the frame is sent again, the late
        // rest of the first reply answers nothing and is thrown away, and the reply to the
        // second send is taken. The line is then read until it is quiet.
        {5, kReply, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piecesBeforeCr);
        ScriptedPort port;
        for (size_t i = 0; i < c.piecesBeforeCr; ++i) {
            port.Chunk(pieces[i]);
        }
        port.Chunk("7A\r");
        if (c.sends > 1) {
            port.Chunk(kReply);
        }
        SerialLink link(port);
        std::vector<std::string> discarded;
        link.SetTraceHook([&](Event event, std::string_view bytes) {
            if (event == Event::Discarded) {
                discarded.emplace_back(bytes);
            }
        });
        ASSERT_EQ(link.OpenLink(), 0);

        EXPECT_EQ(link.Transact(kFrame), c.reply);
        EXPECT_EQ(link.LastError(), LinkError::None);
        EXPECT_EQ(port.writes, std::vector<std::string>(c.sends, kFrame));
        EXPECT_EQ(discarded,
                  c.sends > 1 ? std::vector<std::string>{"7A\r"} : std::vector<std::string>{});
        EXPECT_EQ(port.reads, static_cast<int>(c.piecesBeforeCr) + 1 +
                                  (c.sends > 1 ? 1 + SerialLink::kQuietReads : 0));
    }
}

TEST(SerialLinkFrameStart, BytesBeforeTheReplyAreThrownAwayWithinTheAttempt) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string reply;
        std::vector<std::string> discarded;
    };
    const Case cases[] = {
        {"noise before the reply", {"x#\x05", kReply}, kReply, {"x#\x05"}},
        {"noise with a frame start of its own", {"<9z", "<02$WD7A\r"}, kReply, {"<9z"}},
        {"the end of an old reply, then ours", {"0A7A\r", kReply}, kReply, {"0A7A\r"}},
        {"two old ends in one read", {"7A\r\x01\r" + kReply}, kReply, {"7A\r", "\x01\r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port;
        SerialLink link(port);
        ASSERT_EQ(link.OpenLink(), 0);
        for (const std::string& chunk : c.chunks) {
            port.Chunk(chunk);
        }
        std::vector<std::string> discarded;
        link.SetTraceHook([&](Event event, std::string_view bytes) {
            if (event == Event::Discarded) {
                discarded.emplace_back(bytes);
            }
        });
        EXPECT_EQ(link.Transact(kFrame), c.reply);
        EXPECT_EQ(link.LastError(), LinkError::None);
        EXPECT_EQ(port.writes.size(), 1u) << "stale bytes are no failed attempt";
        EXPECT_EQ(discarded, c.discarded);
    }
}

TEST(SerialLinkFrameStart, AnExchangeWithoutAReplySaysWhatCame) {
    struct Case {
        const char* name;
        std::function<void(ScriptedPort&)> script;
        LinkError error;
    };
    const Case cases[] = {
        {"nothing at all", [](ScriptedPort&) {}, LinkError::NoReply},
        {"a reply that never ends", [](ScriptedPort& p) { p.Chunk("<02$RD0100"); },
         LinkError::LateReply},
        {"a carriage return only after each attempt's reads",
         [](ScriptedPort& p) {
             for (int i = 0; i < SerialLink::kAttempts; ++i) {
                 p.Chunk("<02$WD7A").Silence(SerialLink::kReadsPerAttempt - 1).Chunk("\r");
             }
         },
         LinkError::LateReply},
        {"noise without a frame start", [](ScriptedPort& p) { p.Chunk("\x7f\x7f\r").Chunk("zz"); },
         LinkError::Garbled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port;
        c.script(port);
        SerialLink link(port);
        ASSERT_EQ(link.OpenLink(), 0);
        EXPECT_EQ(link.Transact(kFrame), "");
        EXPECT_EQ(link.LastError(), c.error);
        EXPECT_EQ(port.writes.size(), static_cast<size_t>(SerialLink::kAttempts));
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
    port.Chunk("<02$W").Chunk("D7A\r<02").Chunk("$WD7A\r").Chunk(kReply);
    Open();

    EXPECT_EQ(link.Transact(kFrame), "<02$WD7A\r<02");
    // Scripted bytes arrive while the link reads, so the rest comes after the next send and is
    // read by that exchange: a reply without its beginning, thrown away before the next one.
    EXPECT_EQ(port.Unread(), 2u);
    EXPECT_EQ(link.Transact(kFrame), kReply);
    EXPECT_EQ(port.writes.size(), 2u);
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
        {{" <02$ WD7A\r  "}, "<02$ WD7A\r"},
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
    port.Chunk("<02").Silence(4).Chunk("$WD7A\r").Chunk(kReply);
    Open();

    EXPECT_EQ(link.Transact(kFrame), kReply);
    const std::vector<std::pair<Event, std::string>> expected = {
        {Event::Sent, kFrame},         {Event::Abandoned, "<02"}, {Event::Sent, kFrame},
        {Event::Discarded, "$WD7A\r"}, {Event::Received, kReply}, {Event::Finished, kFrame},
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

// One reply of a status read's length (425 bytes, 111 ms on the line) comes late; the
// controller answers the sends after it in turn, behind it. What the link does for each delay:
// the attempts, reads and time-outs are those of every exchange, so a reply that begins within
// the three attempts is ridden out, and one that never ends within an attempt of its own fails
// the exchange as late.
TEST(LateReply, IsRiddenOutWhileTheAttemptsLast) {
    const std::string words(4 * 104, '0');
    int answered = 0;
    const auto reply = [&answered, &words](std::string_view) {
        const std::string number = std::to_string(10 + answered++);
        return "<02$RD" + words.substr(number.size()) + number + "7A\r";
    };
    const struct {
        int64_t lateMs;
        int sends;        ///< the frame sent this often
        int answeredSend; ///< the send whose reply is taken; -1: the exchange fails
    } cases[] = {
        {50, 1, 0},    // within the first attempt
        {100, 2, 1},   // begins too late for the five reads a long reply takes: sent again,
        {450, 2, 1},   // and what comes of the late one is thrown away before the next reply
        {600, 3, 1},   // begins late in the second attempt: the reply to the second send,
        {1000, 3, 1},  // held up behind it, comes in the third
        {1300, 3, -1}, // cut by the end of the third attempt: a late reply
        {2000, 3, -1}, // comes only once the attempts are over: a late reply as well
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lateMs);
        answered = 0;
        test::DelayedReplyPort port(
            reply, [&c](int write) { return write == 0 ? c.lateMs : 2; }, true);
        SerialLink link(port);
        ASSERT_EQ(link.OpenLink(), 0);

        const std::string got = link.Transact(kFrame);
        EXPECT_EQ(port.Writes(), c.sends);
        if (c.answeredSend >= 0) {
            EXPECT_EQ(link.LastError(), LinkError::None);
            ASSERT_EQ(got.size(), 6 + words.size() + 3);
            EXPECT_EQ(got.substr(got.size() - 5, 2), std::to_string(10 + c.answeredSend));
        } else {
            EXPECT_EQ(link.LastError(), LinkError::LateReply);
            EXPECT_EQ(got, "");
        }
        EXPECT_EQ(port.Undelivered(), 0u) << "every late reply was read off the line";
        // The next request gets its own reply.
        const std::string next = link.Transact(kFrame);
        ASSERT_EQ(next.size(), 6 + words.size() + 3);
        EXPECT_EQ(next.substr(next.size() - 5, 2), std::to_string(10 + c.sends));
    }
}

} // namespace
} // namespace kt70
