// The console's records: rows while recording, the event log always, files of their own for
// each controller, one failure told once and told as it is.

#include "record/ProductionRecord.h"
#include "LocalClock.h"
#include "TempFolder.h"
#include "TextLines.h"
#include "record/SnapshotText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <tuple>

namespace kt70 {
namespace {

using namespace std::chrono_literals;
using namespace snapshot_flag;

// 23:59:58 local time on 2026-12-13.
const WallClock::time_point kBeforeMidnight = test::LocalTimeOf(2026, 12, 13, 23, 59, 58);

class Records : public ::testing::Test {
protected:
    Records() {
        record.onFailure = [this](const std::string& reason, bool recordingStopped) {
            failures.push_back(reason);
            stopped.push_back(recordingStopped);
        };
        record.onEvent = [this](WallClock::time_point, const RecordEvent& event) {
            told.push_back(event);
        };
        for (int i = 0; i < 4; ++i) {
            idle.StatusFlags[static_cast<size_t>(kConnected + i)] = 1;
        }
        running = idle;
        running.StatusFlags[kIrradiating] = 1;
        running.Rate[0] = 80;
    }

    std::vector<std::string> RowLines(WallClock::time_point day) const {
        return test::FileLines(record.RowFile(day));
    }
    std::vector<std::string> EventLines(WallClock::time_point day) const {
        return test::FileLines(record.EventFile(day));
    }

    test::TempFolder temp;
    ProductionRecord record{temp.Path("records"), "COM1"};
    std::vector<std::string> failures;
    std::vector<bool> stopped; ///< of each failure: whether recording was on
    std::vector<RecordEvent> told;
    MonitorSnapshot idle;
    MonitorSnapshot running;
    const WallClock::time_point t0 = kBeforeMidnight - 1h;
};

TEST_F(Records, RowsWhileRecordingEventsAlways) {
    std::string reason;
    ASSERT_TRUE(record.SetRecording(true, &reason)) << reason;
    record.Online(t0, "COM1 (/dev/ttyS0)");
    record.Snapshot(t0 + 500ms, idle);
    record.Snapshot(t0 + 1000ms, running);
    record.Snapshot(t0 + 1500ms, running);
    ASSERT_TRUE(record.SetRecording(false, &reason));
    record.Snapshot(t0 + 2000ms, idle); // not a row, but its event
    record.Offline(t0 + 2100ms);
    EXPECT_TRUE(failures.empty());

    const std::vector<std::string> rows = RowLines(t0);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "time," + MonitorCsvHeader());
    const size_t columns = SplitCsvLine(rows[0]).size();
    for (size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> fields = SplitCsvLine(rows[i]);
        ASSERT_EQ(fields.size(), columns) << rows[i];
        EXPECT_EQ(fields[0], IsoLocalTime(t0 + i * 500ms));
    }
    // The columns after the time and the monitor's ms are those of the tool's row.
    const std::string toolRow = MonitorCsvRow(running, 0);
    EXPECT_EQ(rows[2].substr(rows[2].find(',', rows[2].find(',') + 1)),
              toolRow.substr(toolRow.find(',')));

    const std::vector<RecordEvent> expected = {{0, "online", "COM1 (/dev/ttyS0)"},
                                               {1, "start", "irradiating"},
                                               {1, "stop", ""},
                                               {0, "offline", ""}};
    EXPECT_EQ(told, expected);
    const std::vector<std::string> events = EventLines(t0);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], "time,channel,event,detail");
    EXPECT_EQ(events[2], IsoLocalTime(t0 + 1000ms) + ",CH1,start,irradiating");
    EXPECT_EQ(events[4], IsoLocalTime(t0 + 2100ms) + ",,offline,");
}

TEST_F(Records, ADayChangeStartsTheNextFiles) {
    std::string reason;
    ASSERT_TRUE(record.SetRecording(true, &reason)) << reason;
    record.Online(kBeforeMidnight, "COM1");
    record.Snapshot(kBeforeMidnight + 1500ms, idle);
    record.Snapshot(kBeforeMidnight + 2000ms, running); // 00:00:00 the next day
    const auto today = RowLines(kBeforeMidnight);
    const auto tomorrow = RowLines(kBeforeMidnight + 2s);
    ASSERT_EQ(today.size(), 2u);
    ASSERT_EQ(tomorrow.size(), 2u);
    EXPECT_EQ(tomorrow[0], today[0]);
    EXPECT_EQ(record.RowFile(kBeforeMidnight).substr(record.Folder().size()),
              "/BrivonKT70-COM1-20261213.csv");
    EXPECT_EQ(record.EventFile(kBeforeMidnight).substr(record.Folder().size()),
              "/BrivonKT70-COM1-events-20261213.csv");
    EXPECT_EQ(EventLines(kBeforeMidnight + 2s).size(), 2u); // header, CH1 start
}

TEST_F(Records, AFailureIsToldOnceAndRecordingStopsUntilSwitchedOnAgain) {
    std::string reason;
    ASSERT_TRUE(record.SetRecording(true, &reason));
    record.Online(t0, "COM1");
    record.Snapshot(t0 + 500ms, idle);
    std::filesystem::remove_all(record.Folder()); // the folder removed under the console
    record.Snapshot(t0 + 1000ms, running);
    record.Snapshot(t0 + 1500ms, idle);
    record.Offline(t0 + 2000ms);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("BrivonKT70-COM1-"), std::string::npos) << failures[0];
    EXPECT_TRUE(stopped[0]);
    EXPECT_FALSE(record.Recording());
    EXPECT_EQ(told.size(), 4u) << "the console still hears of every event";
    EXPECT_FALSE(std::filesystem::exists(record.Folder()));

    // Switched on again: the folder is made again and both files go on.
    ASSERT_TRUE(record.SetRecording(true, &reason)) << reason;
    record.Online(t0 + 3000ms, "COM1");
    record.Snapshot(t0 + 3500ms, idle);
    EXPECT_EQ(RowLines(t0).size(), 2u);
    EXPECT_EQ(EventLines(t0).size(), 2u);
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(Records, AFolderThatCannotBeUsedIsRefusedWhenSwitchingOn) {
    temp.Write("records", "a file in the folder's place");
    std::string reason;
    EXPECT_FALSE(record.SetRecording(true, &reason));
    EXPECT_FALSE(record.Recording());
    EXPECT_NE(reason.find("records"), std::string::npos) << reason;

    // The refusal has told it: the event log rests and tells nothing more; a new folder wakes
    // it.
    record.Online(t0, "COM1");
    record.Offline(t0 + 1s);
    EXPECT_EQ(failures.size(), 0u);
    EXPECT_EQ(told.size(), 2u);
    record.SetFolder(temp.Path("elsewhere"));
    record.Online(t0 + 2s, "COM1");
    EXPECT_EQ(failures.size(), 0u);
    EXPECT_EQ(EventLines(t0).size(), 2u);
    EXPECT_EQ(temp.Read("records"), "a file in the folder's place");
}

TEST_F(Records, EachSourceHasFilesOfItsOwn) {
    std::string reason;
    ASSERT_TRUE(record.SetRecording(true, &reason)) << reason;
    // A second console of the same user on another port, recording into the same folder.
    ProductionRecord other(record.Folder(), "COM2");
    ASSERT_TRUE(other.SetRecording(true, &reason)) << reason;
    record.Online(t0, "COM1 (/dev/ttyS0)");
    other.Online(t0 + 100ms, "COM2 (/dev/ttyS1)");
    for (int i = 1; i <= 3; ++i) {
        record.Snapshot(t0 + i * 500ms, running);
        other.Snapshot(t0 + i * 500ms + 100ms, idle);
    }
    record.Offline(t0 + 2s);
    other.Offline(t0 + 2s + 100ms);

    ASSERT_NE(record.RowFile(t0), other.RowFile(t0));
    ASSERT_NE(record.EventFile(t0), other.EventFile(t0));
    for (const auto& [file, state, port] : {std::tuple{record.RowFile(t0), "irradiating", "COM1"},
                                            std::tuple{other.RowFile(t0), "idle", "COM2"}}) {
        const std::vector<std::string> rows = test::FileLines(file);
        ASSERT_EQ(rows.size(), 4u) << port;
        const std::vector<std::string> header = SplitCsvLine(rows[0]);
        const auto column = static_cast<size_t>(
            std::find(header.begin(), header.end(), "CH1_State") - header.begin());
        for (size_t i = 1; i < rows.size(); ++i) {
            EXPECT_EQ(SplitCsvLine(rows[i]).at(column), state) << port << ": " << rows[i];
        }
    }
    const std::vector<std::string> mine = EventLines(t0);
    const std::vector<std::string> theirs = test::FileLines(other.EventFile(t0));
    ASSERT_EQ(mine.size(), 4u); // header, online, CH1 start, offline
    ASSERT_EQ(theirs.size(), 3u);
    EXPECT_NE(mine[1].find(",online,COM1 ("), std::string::npos) << mine[1];
    EXPECT_NE(theirs[1].find(",online,COM2 ("), std::string::npos) << theirs[1];

    // The operator chooses another port: the next rows and events go to that port's files, and
    // its first read is compared with nothing, so what runs there is logged as it is first seen.
    const std::string firstEvents = record.EventFile(t0);
    record.SetSource("COM2");
    EXPECT_EQ(record.RowFile(t0), other.RowFile(t0));
    record.Online(t0 + 3s, "COM2 (/dev/ttyS1)");
    record.Snapshot(t0 + 3500ms, running);
    EXPECT_EQ(test::FileLines(other.RowFile(t0)).size(), 5u);
    const std::vector<std::string> after = test::FileLines(other.EventFile(t0));
    ASSERT_EQ(after.size(), 5u);
    EXPECT_NE(after[4].find(",CH1,start,irradiating"), std::string::npos) << after[4];
    EXPECT_EQ(test::FileLines(firstEvents), mine);
    EXPECT_TRUE(failures.empty());
}

TEST_F(Records, AnEventLogThatCannotBeWrittenIsToldAsSuch) {
    // A FIFO in the event log's place, with recording off and then on: only the first says that
    // nothing but the event log stopped.
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "not recording");
        std::filesystem::remove_all(record.Folder());
        std::filesystem::create_directories(record.Folder());
        ASSERT_EQ(::mkfifo(record.EventFile(t0).c_str(), 0600), 0);
        std::string reason;
        ASSERT_TRUE(record.SetRecording(recording, &reason)) << reason; // wakes the log
        failures.clear();
        stopped.clear();
        record.Online(t0, "COM1");
        record.Snapshot(t0 + 500ms, running);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("not a regular file"), std::string::npos) << failures[0];
        EXPECT_EQ(stopped[0], recording);
        EXPECT_FALSE(record.Recording());
    }
}

} // namespace
} // namespace kt70
