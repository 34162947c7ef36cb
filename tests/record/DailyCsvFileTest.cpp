// The day's record files: header, rows, the day change, every way a write can fail, and two
// processes appending to the same files at once.

#include "record/DailyCsvFile.h"
#include "ChildProcess.h"
#include "LocalClock.h"
#include "TempFolder.h"
#include "TextLines.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/file.h>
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

// ---- Two writers ------------------------------------------------------------------------------

// A row that says who wrote it and which of its rows it is, padded to a length of its own, so
// that any piece of it, or two rows run together, shows. With its line break it has an even
// number of bytes.
std::string WriterRow(char writer, int index) {
    std::string row = std::string(1, writer) + ',' + std::to_string(index) + ',';
    auto pad = static_cast<size_t>(index % 37 + 1);
    pad += (row.size() + pad + 1) % 2;
    return row + std::string(pad, writer == 'A' ? 'a' : 'b');
}

// True when `line` is a whole WriterRow.
bool IsWriterRow(const std::string& line) {
    const std::vector<std::string> fields = SplitCsvLine(line);
    if (fields.size() != 3 || (fields[0] != "A" && fields[0] != "B") || fields[1].empty() ||
        fields[1].find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    return line == WriterRow(fields[0][0], std::stoi(fields[1]));
}

// Runs append('A') and append('B') in two child processes that begin together, each with files
// that cannot grow past `fileSizeLimit` (a write beyond fails with EFBIG: SIGXFSZ is ignored);
// their exit codes, nothing for one that did not end in time (it is killed).
std::array<std::optional<int>, 2> AppendTogether(const std::function<int(char writer)>& append,
                                                 rlim_t fileSizeLimit = RLIM_INFINITY) {
    std::array<std::optional<int>, 2> exits;
    int start[2];
    if (::pipe(start) != 0) {
        ADD_FAILURE() << "no pipe";
        return exits;
    }
    std::array<pid_t, 2> children{-1, -1};
    for (size_t i = 0; i < children.size(); ++i) {
        children[i] = ::fork();
        if (children[i] == 0) {
            ::close(start[1]);
            char go = 0;
            // Both wait until the parent closes its end, then run at once.
            const bool released = ::read(start[0], &go, 1) == 0;
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::_exit(released && ::setrlimit(RLIMIT_FSIZE, &limit) == 0
                        ? append(static_cast<char>('A' + i))
                        : 255);
        }
    }
    ::close(start[0]);
    ::close(start[1]);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (size_t i = 0; i < children.size(); ++i) {
        exits[i] = test::WaitForExit(children[i], giveUp);
        if (children[i] > 0 && !exits[i]) {
            ::kill(children[i], SIGKILL);
            ::waitpid(children[i], nullptr, 0);
        }
    }
    return exits;
}

TEST_F(DailyCsv, TwoWritersOfNewFilesWriteOneHeader) {
    // Many fresh files, each of which both begin at about the same moment: whoever finds the
    // file empty under the lock writes the header.
    constexpr int kFiles = 2000;
    ASSERT_TRUE(file.Prepare(&reason)) << reason;
    const auto exits = AppendTogether([this](char writer) {
        std::string why;
        for (int day = 0; day < kFiles; ++day) {
            if (!file.Append(kNoon + day * 24h, WriterRow(writer, day), &why)) {
                return 1;
            }
        }
        return 0;
    });
    ASSERT_EQ(exits[0], std::optional<int>(0));
    ASSERT_EQ(exits[1], std::optional<int>(0));
    int crossed = 0; // files whose first row is B's: the writers really met
    for (int day = 0; day < kFiles; ++day) {
        const std::vector<std::string> lines = test::FileLines(file.PathFor(kNoon + day * 24h));
        ASSERT_EQ(lines.size(), 3u) << "day " << day;
        EXPECT_EQ(lines[0], "a,b") << "day " << day;
        EXPECT_EQ(std::multiset<std::string>(lines.begin() + 1, lines.end()),
                  (std::multiset<std::string>{WriterRow('A', day), WriterRow('B', day)}))
            << "day " << day;
        crossed += lines[1] == WriterRow('B', day) ? 1 : 0;
    }
    RecordProperty("files whose first row came from the second writer", crossed);
}

TEST_F(DailyCsv, TwoWritersFillingTheDiskLeaveOneHeaderAndWholeRows) {
    // The file may not grow past 4 KiB in either process (RLIMIT_FSIZE: the same short writes
    // as a full disk, without a file system of its own, so it runs unprivileged); both go on
    // appending rows of different lengths long after it is full. The header and every row are
    // of even length and the limit is odd: the file never fills up exactly, so each row that
    // no longer fits goes in partly and must be taken back.
    constexpr rlim_t kLimit = 4097;
    constexpr int kRows = 5000;
    ASSERT_TRUE(file.Prepare(&reason)) << reason;
    const auto exits = AppendTogether(
        [this](char writer) {
            std::string why;
            int refused = 0;
            for (int i = 0; i < kRows; ++i) {
                if (!file.Append(kNoon, WriterRow(writer, i), &why)) {
                    ++refused;
                    if (why.find("Rec-20261213.csv: file too large") == std::string::npos &&
                        why.find("Rec-20261213.csv: no space left on device") ==
                            std::string::npos) {
                        return 2; // another failure than the full file
                    }
                }
            }
            return refused > 0 ? 0 : 3;
        },
        kLimit);
    ASSERT_EQ(exits[0], std::optional<int>(0)) << "2: another failure, 3: never full";
    ASSERT_EQ(exits[1], std::optional<int>(0)) << "2: another failure, 3: never full";

    const std::string text = temp.Read("records/line 1/Rec-20261213.csv");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the file ends in half a row";
    EXPECT_LE(text.size(), kLimit);
    EXPECT_GT(text.size(), kLimit - 64) << "the file was not full";
    const std::vector<std::string> lines = test::TextLines(text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "a,b");
    std::set<std::string> rows;
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(IsWriterRow(lines[i])) << "line " << i + 1 << ": " << lines[i];
        EXPECT_TRUE(rows.insert(lines[i]).second) << "twice: " << lines[i];
    }
}

TEST_F(DailyCsv, ALockHeldOnIsAFailureNotAHang) {
    ASSERT_TRUE(file.Prepare(&reason)) << reason;
    ASSERT_TRUE(Append(kNoon, "1,2"));
    // Another open file of the same file, as another program has it, keeps the lock.
    const int other = ::open(file.PathFor(kNoon).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_FALSE(Append(kNoon + 500ms, "3,4"));
    EXPECT_NE(reason.find("Rec-20261213.csv: locked by another program"), std::string::npos)
        << reason;
    ::close(other);
    ASSERT_TRUE(Append(kNoon + 1000ms, "5,6")) << reason;
    EXPECT_EQ(temp.Read("records/line 1/Rec-20261213.csv"), "a,b\n1,2\n5,6\n");
}

TEST(FileNameParts, KeepNamesApartAndInOneFolder) {
    struct Case {
        const char* name;
        const char* part;
    };
    const Case cases[] = {
        {"COM1", "COM1"},
        {"COM10", "COM10"},
        {"line_3.a", "line_3.a"},
        {"line 3/A", "line%203%2FA"},
        {"../up", "..%2Fup"},
        {"COM1-events", "COM1%2Devents"}, // never the name of COM1's event log
        {"50%", "50%25"},
        {"", "%"},
        {"ライン1", "ライン1"},
        {"tab\there", "tab%09here"},
    };
    std::set<std::string> parts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodedFileNamePart(c.name), c.part);
        parts.insert(EncodedFileNamePart(c.name));
    }
    EXPECT_EQ(parts.size(), std::size(cases));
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
