/*
 * Checks the record an ExchangeLog makes of an exchange on a SerialLink: how it ended, what was
 * sent and collected, when it began and how long it took. A test attaches the log, opens the link,
 * scripts what the port's reads will return, calls Transact and compares what TakeNew hands out.
 * ClockedPort ties time to the number of reads, which makes start times and latencies exact. The
 * other tests cover switching recording on in mid-exchange and the limit on records that wait to
 * be taken.
 */
#include "comm/ExchangeLog.h"

#include "ScriptedPort.h"
#include "comm/RequestBuilders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kt70 {
namespace {

using test::ScriptedPort;

// Every read of this port takes 100 ms of a clock the test owns, as a read that times out on
// the line does; so latencies come out as whole counts of reads.
class ClockedPort : public ScriptedPort {
public:
    // The clock moves before the hook and the scripted read, so a failing read costs 100 ms too:
    // two silent reads and a failure end at 300.
    int Read(char* buffer, int max) override {
        now += kReadMs;
        if (onNextRead) {
            // Moved out and cleared before the call, because a moved-from std::function may still
            // hold something. Clearing first also lets the hook set a successor without losing it.
            std::function<void()> once = std::move(onNextRead);
            onNextRead = nullptr;
            once();
        }
        return ScriptedPort::Read(buffer, max);
    }
    static constexpr int64_t kReadMs = 100;
    int64_t now = 0;
    std::function<void()> onNextRead; ///< runs once, at the next read
};

constexpr int64_t kEpochMs = 1'760'000'000'000; // some day in 2025

class ExchangeLogTest : public ::testing::Test {
protected:
    // ASSERT_EQ returns from its function and cannot be used in a constructor, so a failed open is
    // reported but does not stop the test body.
    ExchangeLogTest() {
        log.Attach(link);
        EXPECT_EQ(link.OpenLink(), 0);
    }

    // Declaration order matters: the link is built on the port, and the log's clock reads
    // port.now.
    ClockedPort port;
    SerialLink link{port};
    // Both values advance together, but only the first carries the epoch offset, so mixing them up
    // would show in startedMs.
    ExchangeLog log{ExchangeLog::kDefaultCapacity, [this] {
                        return ExchangeTime{kEpochMs + port.now, port.now};
                    }};
};

const std::string kWrite = BuildWriteStop(true);
const std::string kRead = BuildReadActiveType();
const std::string kWriteReply = "<02$WD7A\r";

TEST(ExchangeLogOutcome, OneRecordPerTransactForEachWayItCanEnd) {
    struct Case {
        const char* name;
        std::string request;
        std::function<void(ClockedPort&)> script;
        ExchangeOutcome outcome;
        // -1 stands for no code, both for outcomes other than Refused and for a refusal that
        // carries none: "!05C3" gives 5, "!C3" gives -1.
        int refusalCode;
        // Counts the sends that went out: a failed write leaves 0, a resend after silence makes 2.
        int attempts;
        std::string reply;
        int64_t latencyMs;
    };
    // Five reads of 100 ms make 500 ms, so a reply to the first read of the second attempt comes
    // at 600 ms.
    constexpr int64_t kAttemptMs = SerialLink::kReadsPerAttempt * ClockedPort::kReadMs;
    const Case cases[] = {
        {"accepted", kWrite, [](ClockedPort& p) { p.Chunk(kWriteReply); }, ExchangeOutcome::Ok, -1,
         1, kWriteReply, 100},
        {"accepted on the second attempt", kWrite,
         [](ClockedPort& p) { p.Silence(SerialLink::kReadsPerAttempt).Chunk(kWriteReply); },
         ExchangeOutcome::Ok, -1, 2, kWriteReply, kAttemptMs + 100},
        {"refused with a code", kWrite, [](ClockedPort& p) { p.Chunk("<02!05C3\r"); },
         ExchangeOutcome::Refused, 5, 1, "<02!05C3\r", 100},
        {"refused without a code", kWrite, [](ClockedPort& p) { p.Chunk("<02!C3\r"); },
         ExchangeOutcome::Refused, -1, 1, "<02!C3\r", 100},
        {"neither marker nor refusal", kWrite, [](ClockedPort& p) { p.Chunk("<02WD7A\r"); },
         ExchangeOutcome::NoMarker, -1, 1, "<02WD7A\r", 100},
        {"another station", kWrite, [](ClockedPort& p) { p.Chunk("<03$WD7A\r"); },
         ExchangeOutcome::Garbled, -1, 1, "<03$WD7A\r", 100},
        {"a write's answer to a read", kRead, [](ClockedPort& p) { p.Chunk(kWriteReply); },
         ExchangeOutcome::WrongReply, -1, 1, kWriteReply, 100},
        // What each attempt collected, in order; the last attempt's end is the exchange's end.
        // The second attempt's read of the first one's rest is not one of its five.
        {"no carriage return", kWrite,
         [](ClockedPort& p) {
             // The first attempt reads "<02" and four silences. The resend then meets "$WD", which
             // costs the one extra read in the expected latency; after that the script is used up
             // and the line stays silent.
             p.Chunk("<02").Silence(SerialLink::kReadsPerAttempt - 1).Chunk("$WD");
         },
         ExchangeOutcome::LateReply, -1, SerialLink::kAttempts, "<02$WD",
         SerialLink::kAttempts * kAttemptMs + ClockedPort::kReadMs},
        {"silence", kWrite, [](ClockedPort&) {}, ExchangeOutcome::NoReply, -1,
         SerialLink::kAttempts, "", SerialLink::kAttempts * kAttemptMs},
        {"read fails", kWrite, [](ClockedPort& p) { p.Silence(2).Failure(); },
         ExchangeOutcome::PortError, -1, 1, "", 300},
        {"write fails", kWrite, [](ClockedPort& p) { p.writeFails = true; },
         ExchangeOutcome::PortError, -1, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh port, link and log for each case keep script steps, clock and records from
        // carrying over.
        ClockedPort port;
        c.script(port);
        SerialLink link(port);
        ExchangeLog log(ExchangeLog::kDefaultCapacity, [&port] {
            return ExchangeTime{kEpochMs + port.now, port.now};
        });
        log.Attach(link);
        ASSERT_EQ(link.OpenLink(), 0);
        // Set after opening, so the exchange starts at exactly 40. A start other than zero proves
        // that the latency is a difference: the accepted case ends at 140 and must give 100.
        port.now = 40;

        link.Transact(c.request);

        const std::vector<ExchangeRecord> records = log.TakeNew();
        // Fatal, because records[0] below must exist.
        ASSERT_EQ(records.size(), 1u);
        const ExchangeRecord& r = records[0];
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.refusalCode, c.refusalCode);
        EXPECT_EQ(r.attempts, c.attempts);
        EXPECT_EQ(r.request, c.request);
        EXPECT_EQ(r.reply, c.reply);
        EXPECT_EQ(r.latencyMs, c.latencyMs);
        EXPECT_EQ(r.startedMs, kEpochMs + 40);
    }
}

// After a resent frame the link reads the line until it is quiet; a late second reply it throws
// away belongs to neither record, and the next exchange starts only when the first has ended.
TEST_F(ExchangeLogTest, KeepsExchangesApartAndInOrder) {
    // Five silent reads use up the first attempt, the resend gets the real reply, and the 7B frame
    // turns up while the link clears the line.
    port.Silence(SerialLink::kReadsPerAttempt).Chunk(kWriteReply).Chunk("<02$WD7B\r");
    ASSERT_EQ(link.Transact(kWrite), kWriteReply);
    // Read after Transact has returned, so it includes the time spent clearing the line, not just
    // the time until the reply came.
    const int64_t firstEnded = port.now;
    port.Chunk("<02$RD00017C\r");
    link.Transact(kRead);

    const std::vector<ExchangeRecord> records = log.TakeNew();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].request, kWrite);
    EXPECT_EQ(records[0].reply, kWriteReply);
    EXPECT_EQ(records[0].attempts, 2);
    EXPECT_EQ(records[0].startedMs, kEpochMs);
    EXPECT_EQ(records[1].request, kRead);
    EXPECT_EQ(records[1].reply, "<02$RD00017C\r");
    EXPECT_EQ(records[1].outcome, ExchangeOutcome::Ok);
    EXPECT_EQ(records[1].attempts, 1);
    EXPECT_EQ(records[1].startedMs, kEpochMs + firstEnded);

    EXPECT_TRUE(log.TakeNew().empty()) << "each record is handed out once";
}

TEST_F(ExchangeLogTest, RecordsOnlyWhileOnAndNeverHalfAnExchange) {
    log.SetRecording(false);
    port.Chunk(kWriteReply);
    link.Transact(kWrite);
    EXPECT_TRUE(log.TakeNew().empty());

    // Turned on while an exchange waits for its reply, after its first send: that exchange is
    // left out whole rather than recorded with an attempt missing.
    port.onNextRead = [this] { log.SetRecording(true); };
    // The silent first attempt forces a resend at a time when recording is already on. A log that
    // joined in there would show one attempt for an exchange that took two.
    port.Silence(SerialLink::kReadsPerAttempt).Chunk(kWriteReply);
    ASSERT_EQ(link.Transact(kWrite), kWriteReply);
    EXPECT_TRUE(log.TakeNew().empty());

    port.Chunk("<02$RD00017C\r");
    link.Transact(kRead);
    const std::vector<ExchangeRecord> records = log.TakeNew();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].request, kRead);
    EXPECT_EQ(records[0].attempts, 1);
    EXPECT_EQ(records[0].outcome, ExchangeOutcome::Ok);
}

TEST(ExchangeLogBound, KeepsTheNewestRecordsWhenNobodyTakesThem) {
    ScriptedPort port;
    SerialLink link(port);
    ExchangeLog log(3);
    log.Attach(link);
    ASSERT_EQ(link.OpenLink(), 0);
    // The channel number makes each request different, so the surviving records can be told apart
    // by their request alone.
    const auto transact = [&](int n) {
        port.Chunk(kWriteReply);
        link.Transact(BuildWriteChannelStart(n, true));
    };
    for (int n = 1; n <= 4; ++n) {
        transact(n);
    }
    port.Chunk(kWriteReply);
    link.Transact(kWrite);

    const std::vector<ExchangeRecord> records = log.TakeNew();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].request, BuildWriteChannelStart(3, true));
    EXPECT_EQ(records[1].request, BuildWriteChannelStart(4, true));
    EXPECT_EQ(records[2].request, kWrite);
    // Five exchanges with room for three lose the two oldest, channels 1 and 2.
    EXPECT_EQ(log.Dropped(), 2u);

    // Taking makes room again.
    transact(1);
    transact(2);
    const std::vector<ExchangeRecord> next = log.TakeNew();
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0].request, BuildWriteChannelStart(1, true));
    // The count is a running total: TakeNew does not reset it, and two more records fit into the
    // emptied log.
    EXPECT_EQ(log.Dropped(), 2u);
}

TEST(ExchangeLogBound, AZeroCapacityStillKeepsTheLatest) {
    ScriptedPort port;
    SerialLink link(port);
    ExchangeLog log(0);
    log.Attach(link);
    ASSERT_EQ(link.OpenLink(), 0);
    // With nothing scripted both exchanges go unanswered, yet each makes a record, and the one for
    // B displaces the one for A.
    link.Transact("A\r");
    link.Transact("B\r");
    const std::vector<ExchangeRecord> records = log.TakeNew();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].request, "B\r");
}

} // namespace
} // namespace kt70
