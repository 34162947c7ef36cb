// The day's record files: header, rows, the day change and every way a write can fail.

#include "record/DailyCsvFile.h"
#include "LocalClock.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt70 {
namespace {

using namespace std::chrono_literals;

// Noon, local time, of 2026-12-13.
const WallClock::time_point kNoon = test::LocalTimeOf(2026, 12, 13, 12);

class DailyCsv : public ::testing::Test {
protected:
    DailyCsv() { file.SetFolder(temp.Path("records/line 1")); }

    bool Append(WallClock::time_point time, const std::string& row) {
        reason.clear();
        return file.Append(time, row, &reason);
    }

    test::TempFolder temp;
    DailyCsvFile file{"Rec", "a,b"};
    std::string reason;
};

TEST_F(DailyCsv, EachDayHasItsFileWithTheHeaderOnce) {
    ASSERT_TRUE(file.Prepare(&reason)) << reason; // the folder and its parent are made
    ASSERT_TRUE(Append(kNoon, "1,2"));
    ASSERT_TRUE(Append(kNoon + 500ms, "3,4"));
    ASSERT_TRUE(Append(kNoon + 12h, "5,6")); // past midnight
    EXPECT_EQ(temp.Read("records/line 1/Rec-20261213.csv"), "a,b\n1,2\n3,4\n");
    EXPECT_EQ(temp.Read("records/line 1/Rec-20261214.csv"), "a,b\n5,6\n");

    // Another run of the program the same day goes on in the same file.
    DailyCsvFile again("Rec", "a,b");
    again.SetFolder(file.Folder());
    ASSERT_TRUE(again.Append(kNoon + 13h, "7,8", &reason)) << reason;
    EXPECT_EQ(temp.Read("records/line 1/Rec-20261214.csv"), "a,b\n5,6\n7,8\n");
}

TEST_F(DailyCsv, WhatStandsInTheWayIsNamedAndLeftAlone) {
    // A file where the folder should be.
    temp.Write("records/line 1", "not a folder");
    EXPECT_FALSE(file.Prepare(&reason));
    EXPECT_NE(reason.find("line 1"), std::string::npos) << reason;
    EXPECT_FALSE(Append(kNoon, "1,2"));
    EXPECT_NE(reason.find("not a directory"), std::string::npos) << reason;
    EXPECT_EQ(temp.Read("records/line 1"), "not a folder");

    // A FIFO and a folder where the day's file should be: refused without waiting.
    std::filesystem::remove(temp.Path("records/line 1"));
    ASSERT_TRUE(file.Prepare(&reason)) << reason;
    ASSERT_EQ(::mkfifo(file.PathFor(kNoon).c_str(), 0600), 0);
    EXPECT_FALSE(Append(kNoon, "1,2"));
    EXPECT_NE(reason.find("not a regular file"), std::string::npos) << reason;
    std::filesystem::create_directory(file.PathFor(kNoon + 24h));
    EXPECT_FALSE(Append(kNoon + 24h, "1,2"));
    EXPECT_NE(reason.find("not a regular file"), std::string::npos) << reason;
}

TEST_F(DailyCsv, AFolderRemovedWhileRecordingIsAFailure) {
    ASSERT_TRUE(file.Prepare(&reason));
    ASSERT_TRUE(Append(kNoon, "1,2"));
    std::filesystem::remove_all(file.Folder());
    EXPECT_FALSE(Append(kNoon + 500ms, "3,4"));
    EXPECT_NE(reason.find("no such file or directory"), std::string::npos) << reason;
    EXPECT_FALSE(std::filesystem::exists(file.Folder())) << "not made again behind the operator";
}

TEST_F(DailyCsv, AFolderWithoutWritePermissionIsRefusedBeforeRecording) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes everywhere";
    }
    std::filesystem::create_directories(file.Folder());
    ::chmod(file.Folder().c_str(), 0500);
    EXPECT_FALSE(file.Prepare(&reason));
    EXPECT_NE(reason.find("permission denied"), std::string::npos) << reason;
    ::chmod(file.Folder().c_str(), 0700);
}

TEST_F(DailyCsv, AFullDiskLeavesNoHalfRow) {
    ASSERT_TRUE(file.Prepare(&reason));
    ASSERT_TRUE(Append(kNoon, "1,2"));
    // The file may not grow past 12 bytes: "a,b\n1,2\n" is 8, the next row needs 12 more.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit before = limit;
    limit.rlim_cur = 12;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool appended = Append(kNoon + 500ms, "12345,67890");
    ::setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_FALSE(appended);
    EXPECT_NE(reason.find("Rec-20261213.csv"), std::string::npos) << reason;
    EXPECT_EQ(temp.Read("records/line 1/Rec-20261213.csv"), "a,b\n1,2\n");
}

TEST(CsvFields, QuotedWhereNeededAndReadBack) {
    const std::vector<std::string> fields = {"plain", "a,b", "say \"hi\"", "", "two\nlines", "末"};
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        line += (i > 0 ? "," : "") + CsvField(fields[i]);
    }
    EXPECT_EQ(line, "plain,\"a,b\",\"say \"\"hi\"\"\",,\"two\nlines\",末");
    EXPECT_EQ(SplitCsvLine(line), fields);
}

} // namespace
} // namespace kt70
