// monitor against the in-process simulator, on a clock the test moves: the schedule of reads,
// the lines it prints, and how it ends.

#include "CliFixture.h"
#include "TextLines.h"

#include "comm/RequestBuilders.h"
#include "record/SnapshotText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace kt70 {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Runs the monitor command on a clock that moves only when the monitor pauses, so time stamps and
// pause lengths can be compared exactly and no test has to wait. The fixture supplies the clock
// and the pause through the environment; each pause is recorded, moves the simulator's time along
// with the clock and can ask the monitor to stop. Tests set oversleep or stopAtPause before a run
// and clear pauses between runs they compare. CsvFields splits a row for them and adds the empty
// field after a final comma, which std::getline does not deliver.
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    if (!line.empty() && line.back() == ',') {
        fields.emplace_back();
    }
    return fields;
}

class CliMonitor : public test::CliFixture {
protected:
    CliMonitor() {
        // Reads take no time on this clock; a pause lets the controller's time pass with it
        // (plus any oversleep), and may ask the monitor to stop.
        environment.now = [this] { return clock; };
        // The return value tells the monitor whether to go on. The pause is counted before the
        // comparison, so the size is at least 1 and a stopAtPause of 0 never matches.
        environment.pause = [this](milliseconds duration) {
            pauses.push_back(duration);
            clock += duration + oversleep;
            sim.Advance(duration + oversleep);
            return pauses.size() != stopAtPause;
        };
        environment.monitorStarting = [this] { ++starts; };
    }

    test::CliResult Monitor(std::vector<std::string> args) {
        args.insert(args.begin(), "monitor");
        return Run(args);
    }

    // Does not start at 0, so a first stamp of "0" shows that the monitor counts from its own
    // start and not from the clock's zero.
    milliseconds clock{1000};
    milliseconds oversleep{0};
    std::vector<milliseconds> pauses;
    size_t stopAtPause = 0; // 0: never
    int starts = 0;
};

TEST_F(CliMonitor, CsvHasAHeaderThenOneRowPerReadOnTheSchedule) {
    ASSERT_EQ(setup.StartChannel(1), 0);
    const test::CliResult result = Monitor({"--csv", "--count", "3", "--interval", "250"});
    ASSERT_EQ(result.exit, kExitOk) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(starts, 1);

    const std::vector<std::string> lines = test::TextLines(result.out);
    ASSERT_EQ(lines.size(), 4u) << result.out;
    EXPECT_EQ(lines[0], MonitorCsvHeader());
    const std::vector<std::string> header = CsvFields(lines[0]);
    // Gives the index of a column by its name. The name has to be in the header, since a missing
    // one yields header.size(), which is past the end of a row.
    const auto column = [&](const std::string& name) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    std::vector<std::string> stamps;
    std::vector<std::string> stepTimes;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> row = CsvFields(lines[i]);
        // The lookups below index the row with positions taken from the header, so both must have
        // the same length.
        ASSERT_EQ(row.size(), header.size()) << lines[i];
        stamps.push_back(row[column("ms")]);
        stepTimes.push_back(row[column("CH1_StepTime")]);
        EXPECT_EQ(row[column("CH1_State")], "irradiating");
        EXPECT_EQ(row[column("CH2_State")], "idle");
        EXPECT_EQ(row[column("CH1_Rate")], "100");
    }
    EXPECT_EQ(stamps, (std::vector<std::string>{"0", "250", "500"}));
    // The step time shows whole tenths and drops the rest: 250 ms reads as 0.2, 500 ms as 0.5.
    EXPECT_EQ(stepTimes, (std::vector<std::string>{"0.0", "0.2", "0.5"}));
    EXPECT_EQ(pauses, (std::vector<milliseconds>{250ms, 250ms})) << "none after the last read";
    // Three reads of two requests each.
    EXPECT_EQ(port.Frames().size(), 3u * 2u);
}

TEST_F(CliMonitor, TimeStampsEveryReadWithTheWallClockInFront) {
    // The wall clock of the reads: 2026-12-13T10:30:00.250Z plus the monitor's clock.
    const WallClock::time_point base = WallClock::time_point(1'796'985'000'250ms) - clock;
    // Captures base by reference, so this clock may be used only while the test body runs.
    environment.wallNow = [&] { return base + clock; };
    const test::CliResult csv = Monitor({"--csv", "--time", "--count", "2", "--interval", "500"});
    ASSERT_EQ(csv.exit, kExitOk) << csv.err;
    const test::CliResult plain = Monitor({"--csv", "--count", "2", "--interval", "500"});
    const std::vector<std::string> timed = test::TextLines(csv.out);
    const std::vector<std::string> untimed = test::TextLines(plain.out);
    ASSERT_EQ(timed.size(), 3u) << csv.out;
    ASSERT_EQ(untimed.size(), 3u);
    EXPECT_EQ(timed[0], "time," + untimed[0]);
    for (size_t row = 1; row < 3; ++row) {
        // 1000ms is the clock's starting value, when the first run began: row 1 is stamped base +
        // 1000 ms and row 2 base + 1500 ms. The run without --time comes later and does not matter
        // here.
        const std::string time = IsoLocalTime(base + 1000ms + (row - 1) * 500ms);
        EXPECT_EQ(timed[row].substr(0, time.size() + 1), time + ',');
        // the rest as without --time, but for the monitor's own clock
        EXPECT_EQ(CsvFields(timed[row]).size(), CsvFields(untimed[row]).size() + 1);
    }

    const test::CliResult lines = Monitor({"--time", "--count", "1"});
    ASSERT_EQ(lines.exit, kExitOk) << lines.err;
    const std::string stamp = IsoLocalTime(environment.wallNow()); // the clock stood still
    // 18 is the length of the text compared after the stamp: a space, the milliseconds in 8
    // places, " ms" and "  TYPE".
    EXPECT_EQ(lines.out.substr(0, stamp.size() + 18), stamp + "        0 ms  TYPE") << lines.out;
}

TEST_F(CliMonitor, LateWakeUpsDoNotShiftTheSchedule) {
    struct Case {
        milliseconds oversleep;
        std::vector<milliseconds> pauses;
        std::vector<std::string> stamps;
    };
    // With 40 ms the first pause ends at 290. The next read is due at 500, so the pause is 210 and
    // ends at 540; the one after is due at 750, again 210, and ends at 790. The lateness stays at
    // 40 and does not add up.
    const Case cases[] = {
        {40ms, {250ms, 210ms, 210ms}, {"0", "290", "540", "790"}},
        // Later than a whole interval: the next read follows at once, without a burst of
        // reads to catch up.
        {300ms, {250ms, 0ms, 0ms}, {"0", "550", "850", "1150"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oversleep.count());
        oversleep = c.oversleep;
        // The list also grows across runs, so each case starts it anew.
        pauses.clear();
        const test::CliResult result = Monitor({"--csv", "--count", "4", "--interval", "250"});
        ASSERT_EQ(result.exit, kExitOk) << result.err;
        std::vector<std::string> stamps;
        for (const std::string& line : test::TextLines(result.out)) {
            stamps.push_back(line.substr(0, line.find(',')));
        }
        stamps.erase(stamps.begin()); // the header
        EXPECT_EQ(stamps, c.stamps);
        EXPECT_EQ(pauses, c.pauses);
    }
}

TEST_F(CliMonitor, AStopRequestEndsItCleanlyBetweenReads) {
    // No --count is given, so this stop is what ends the run: reads at 0 and 100 ms, then the
    // second pause returns false and no third read follows.
    stopAtPause = 2;
    const test::CliResult result = Monitor({"--interval", "100"});
    EXPECT_EQ(result.exit, kExitOk) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = test::TextLines(result.out);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    EXPECT_EQ(lines[1].rfind("     100 ms  TYPE 0 AUTO   READY | CH1 idle", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" | CH4 idle          0    0.0s   0%   25.0C ok"), std::string::npos)
        << lines[1];
    EXPECT_EQ(port.Frames().size(), 2u * 2u);
}

TEST_F(CliMonitor, AFailedReadEndsItWithTheCommunicationFailure) {
    ASSERT_TRUE(port.Command("silence"));
    // A read takes two exchanges. The first read uses two of the three answers, the second read
    // gets its first reply and misses the other, and a half-finished read prints no line.
    ASSERT_TRUE(port.Command("fail-after 3"));
    const test::CliResult result = Monitor({"--count", "5"});
    EXPECT_EQ(result.exit, kExitCommFailure);
    EXPECT_EQ(test::TextLines(result.out).size(), 1u) << result.out;
    EXPECT_EQ(result.err, "brivonkt70-ctl: reading the status failed: no reply from the "
                          "controller\n");
}

} // namespace
} // namespace kt70
