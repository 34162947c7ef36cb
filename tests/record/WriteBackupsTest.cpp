// The backups taken before bulk writes: their names and notes, the list newest first, the bound
// on how many are kept, and every way a backup can fail to be saved without leaving a piece.

#include "record/WriteBackups.h"
#include "ChildProcess.h"
#include "LocalClock.h"
#include "TempFolder.h"
#include "model/SettingsFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

namespace kt70 {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Backup names carry local time, so the base is built from local date fields. kNoon + 5s then
// reads 20261213-120005 in whatever zone the tests run.
const WallClock::time_point kNoon = test::LocalTimeOf(2026, 12, 13, 12);

// The names in a folder, sorted.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    // The error_code overloads keep a missing folder from throwing: the loop ends at once and the
    // set is empty. An empty result therefore does not tell an empty folder from one that was
    // never made.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.insert(it->path().filename().string());
    }
    return names;
}

// Holds a temporary folder, the backups under its "records" and a set to save. The temporary
// folder must stay declared before the backups, whose initializer asks it for a path. Nothing
// creates the backup folder here, so tests that need it beforehand make it themselves.
class WriteBackupsTest : public ::testing::Test {
protected:
    WriteBackupsTest() {
        ParameterModel model;
        model.InitWorkingSet();
        // The set is a copy, so it outlives the local model. TYPE 2 and the continuous time are
        // what the first test looks for after reading the file back.
        set = model.WorkingSet;
        set.Type = 2;
        set.PRate[2][1][0] = 100;
        set.PTime[2][1][0] = kContinuous;
    }

    std::optional<std::string> Save(WallClock::time_point time, const BackupNote& note = {}) {
        // Cleared first, so that a reason left by an earlier call cannot satisfy a check on this
        // one.
        reason.clear();
        return backups.Save(set, note, time, &reason);
    }

    test::TempFolder temp;
    WriteBackups backups{temp.Path("records")};
    ParameterSet set;
    std::string reason;
};

TEST_F(WriteBackupsTest, ABackupIsTheSettingsFileOfWhatWasReadWithItsNoteBeside) {
    // A value out of range is kept as a read of the controller saves it: in its range.
    set.WarnSet[0] = -5.0f;
    const BackupNote note{
        .written = "/srv/line3.bk7", .edited = true, .changes = 7, .restored = ""};
    const std::optional<std::string> path = Save(kNoon + 5s, note);
    ASSERT_TRUE(path) << reason;
    EXPECT_EQ(*path, temp.Path("records/backups/BrivonKT70-20261213-120005-before-write.bk7"));
    // Comparing the whole folder, not just looking for two names, also proves that no temporary
    // file stays behind after a successful save.
    EXPECT_EQ(Names(backups.Folder()),
              (std::set<std::string>{"BrivonKT70-20261213-120005-before-write.bk7",
                                     "BrivonKT70-20261213-120005-before-write.json"}));
    ParameterSet loaded;
    // The backup goes through the ordinary settings reader, which shows that it can be restored
    // like any other settings file. The -5 put into WarnSet comes back as 0.
    ASSERT_TRUE(ReadSettingsFile(loaded, *path, &reason)) << reason;
    EXPECT_EQ(loaded.Type, 2);
    EXPECT_EQ(loaded.PTime[2][1][0], kContinuous);
    EXPECT_EQ(loaded.WarnSet[0], 0.0f);

    const std::vector<BackupEntry> list = backups.List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, *path);
    EXPECT_EQ(list[0].time, "2026-12-13 12:00:05");
    ASSERT_TRUE(list[0].note);
    EXPECT_EQ(*list[0].note, note);
}

TEST_F(WriteBackupsTest, TheListIsNewestFirstAndWritesInOneSecondGetNamesOfTheirOwn) {
    ASSERT_TRUE(Save(kNoon + 1s, {.written = "", .edited = false, .changes = 1, .restored = ""}));
    ASSERT_TRUE(Save(kNoon + 1s, {.written = "", .edited = false, .changes = 2, .restored = ""}));
    ASSERT_TRUE(Save(kNoon + 1s, {.written = "", .edited = false, .changes = 3, .restored = ""}));
    // Saved fourth but dated a day earlier, this one must come last in the list: the order follows
    // the backup's time, not the order of saving.
    ASSERT_TRUE(Save(kNoon - 24h, {.written = "", .edited = false, .changes = 4, .restored = ""}));
    ASSERT_TRUE(Save(kNoon + 2s, {.written = "", .edited = false, .changes = 5, .restored = ""}));
    // What is not named as a backup is neither listed nor touched.
    temp.Write("records/backups/notes.txt", "mine");
    // The time here has four digits where a backup's name has six, so a nearly matching name must
    // be passed over as well.
    temp.Write("records/backups/BrivonKT70-20261213-1200-before-write.bk7", "odd");

    std::vector<int> changes;
    std::vector<std::string> names;
    for (const BackupEntry& entry : backups.List()) {
        ASSERT_TRUE(entry.note) << entry.path;
        changes.push_back(entry.note->changes);
        names.push_back(fs::path(entry.path).filename().string());
    }
    // Noon + 2s comes first (5), then the three of noon + 1s with the latest save leading (3, 2,
    // 1), then the day before (4). In the shared second the first name has no suffix and the third
    // ends in -3.
    EXPECT_EQ(changes, (std::vector<int>{5, 3, 2, 1, 4}));
    EXPECT_EQ(names[1], "BrivonKT70-20261213-120001-before-write-3.bk7");
    EXPECT_EQ(names[3], "BrivonKT70-20261213-120001-before-write.bk7");
    EXPECT_EQ(names[4], "BrivonKT70-20261212-120000-before-write.bk7");
}

TEST_F(WriteBackupsTest, ABackupWhoseNoteIsLostOrDamagedIsStillListed) {
    const std::optional<std::string> lost = Save(kNoon);
    const std::optional<std::string> damaged = Save(kNoon + 1s);
    const std::optional<std::string> wrongType = Save(kNoon + 2s);
    ASSERT_TRUE(lost && damaged && wrongType);
    fs::remove(BackupNotePath(*lost));
    // temp.Write is given names relative to the temporary folder, hence fs::relative. This note is
    // cut off in the middle of its JSON; the next one is complete JSON but holds a number where
    // the text of "written" belongs.
    temp.Write(fs::relative(BackupNotePath(*damaged), temp.Path()).string(), "{\"written\": ");
    temp.Write(fs::relative(BackupNotePath(*wrongType), temp.Path()).string(),
               R"({"written": 3, "edited": false, "changes": 1})");
    const std::vector<BackupEntry> list = backups.List();
    ASSERT_EQ(list.size(), 3u);
    for (const BackupEntry& entry : list) {
        EXPECT_FALSE(entry.note) << entry.path;
    }
}

TEST_F(WriteBackupsTest, TheOldestGoBeyondTheBoundButNeverTheOneBeingRestored) {
    // Saving does not prune: all 53 backups are still there afterwards. One second between them
    // gives each a time of its own and so a definite order.
    for (int i = 0; i < 53; ++i) {
        ASSERT_TRUE(Save(kNoon + i * 1s)) << reason;
    }
    std::vector<BackupEntry> list = backups.List();
    ASSERT_EQ(list.size(), 53u);
    const std::string oldest = list.back().path;
    temp.Write("records/backups/notes.txt", "mine");

    // With 53 backups and 50 kept, three have to go. The oldest, at index 52, is protected, so the
    // choice moves on to indexes 51, 50 and 49.
    const std::vector<std::string> removed = backups.Prune(oldest);

    // The kept one stays; the three after it, oldest first, go with their notes.
    ASSERT_EQ(removed.size(), 3u);
    EXPECT_EQ(removed[0], list[51].path);
    EXPECT_EQ(removed[2], list[49].path);
    for (const std::string& path : removed) {
        EXPECT_FALSE(fs::exists(path));
        EXPECT_FALSE(fs::exists(BackupNotePath(path)));
    }
    list = backups.List();
    EXPECT_EQ(list.size(), WriteBackups::kKept);
    EXPECT_EQ(list.back().path, oldest);
    // Fifty backups with a note each make 100 names, and notes.txt is the one more.
    EXPECT_EQ(Names(backups.Folder()).size(), 2 * WriteBackups::kKept + 1) << "notes.txt stays";

    // Without one to keep, the oldest go first.
    EXPECT_EQ(backups.Prune(std::string(), 49), std::vector<std::string>{oldest});
}

// ---- Failures: nothing is left of a backup that could not be saved ------------------------------

TEST_F(WriteBackupsTest, AFolderThatCannotHoldBackupsFailsWithItsReason) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* reasonHas;
    };
    const std::vector<Case> cases = {
        {"a file where the folder should be", [&] { temp.Write("records/backups", "a file"); },
         "records/backups"},
        {"a file where the record folder should be", [&] { temp.Write("records", "a file"); },
         "records"},
        {"the record folder a link to a folder that is gone (an unplugged drive)",
         [&] { fs::create_directory_symlink(temp.Path("drive/records"), temp.Path("records")); },
         "gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case arranged. For the symbolic link this removes the link
        // itself, not its target.
        fs::remove_all(temp.Path("records"));
        c.arrange();
        // Taken after the case is arranged, so the comparison below shows just what the failed
        // save added or removed at the top of the temporary folder.
        const auto before = Names(temp.Path());
        EXPECT_FALSE(Save(kNoon));
        EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
        EXPECT_EQ(Names(temp.Path()), before) << "nothing made behind the operator";
        // Creating missing parent folders through the dangling link would bring "drive" into being
        // and put the backups on the wrong disk.
        EXPECT_FALSE(fs::exists(temp.Path("drive")));
    }
}

TEST_F(WriteBackupsTest, AReadOnlyFolderFailsForAnOperator) {
    fs::create_directories(backups.Folder());
    // The other user must be able to pass through the parent folders; otherwise the save would
    // fail there and not at the read-only backup folder.
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(temp.Path("records").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(backups.Folder().c_str(), 0555), 0);
    // Root ignores folder permissions, so the save runs as an unprivileged user and its outcome
    // comes back as an exit status: 0 for the expected refusal, 1 if it saved, 2 for another
    // reason.
    const int status = test::ExitStatusAsUnprivilegedUser([&] {
        std::string why;
        if (backups.Save(set, {}, kNoon, &why)) {
            return 1;
        }
        return why.find("permission denied") != std::string::npos ? 0 : 2;
    });
    ::chmod(backups.Folder().c_str(), 0755);
    // Checked after the folder's write permission is restored, so a skipped test leaves it
    // writable too.
    if (status == test::kNoUnprivilegedUser) {
        GTEST_SKIP() << "no unprivileged user to run as";
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Names(backups.Folder()).empty());
}

TEST_F(WriteBackupsTest, AFullDiskLeavesNeitherTheBackupNorItsNoteNorATemporaryFile) {
    // A settings file has some 10 kB; the disk takes 4 kB of it.
    ASSERT_TRUE(fs::create_directories(backups.Folder()));
    // A limit on file size stands in for the full disk: writing past 4096 bytes fails with "File
    // too large". The exit status is 0 for that reason together with the folder's name, 1 if the
    // save succeeded and 2 for another reason.
    const int status = test::ExitStatusWithFileSizeLimit(4096, [&] {
        std::string why;
        if (backups.Save(set, {}, kNoon, &why)) {
            return 1;
        }
        return why.find(backups.Folder()) != std::string::npos &&
                       why.find("too large") != std::string::npos
                   ? 0
                   : 2;
    });
    EXPECT_EQ(status, 0);
    // The names show leftovers of any kind, while the list below would show just files named as
    // backups.
    EXPECT_TRUE(Names(backups.Folder()).empty());
    EXPECT_TRUE(backups.List().empty());
}

} // namespace
} // namespace kt70
