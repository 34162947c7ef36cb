/*
 * Saves files with ReplaceFileAtomically in a temporary folder and then checks what is on disk:
 * contents, mode, owner, inode and the names in the folder. A save has to end with either the
 * complete new contents or the old file untouched, and with no extra file beside it. Saves that
 * need another working folder, a file size limit or another user run in a child process, so the
 * test process keeps its own settings. The child reports through its exit status, and the parent
 * then inspects the disk.
 */
#include "model/AtomicFile.h"

#include "ChildProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kt70 {
namespace {

namespace fs = std::filesystem;

class ReplaceFileAtomicallyTest : public ::testing::Test {
protected:
    // Lists one level of a folder, by default the temporary folder itself. The sorted set makes
    // comparisons independent of the order in which the file system returns entries, and a
    // leftover temporary file shows up as an extra name.
    std::set<std::string> Entries(const std::string& name = "") const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.Path(name))) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Follows links, as ::stat does. A failed call is recorded as a test failure and the zeroed
    // struct is returned; ASSERT_EQ cannot be used here because it needs a function returning
    // void.
    struct stat Stat(const std::string& name) const {
        struct stat info {};
        EXPECT_EQ(::stat(folder.Path(name).c_str(), &info), 0) << name;
        return info;
    }

    // GoogleTest builds a new fixture for each test, so files from one test are not seen by the
    // next.
    test::TempFolder folder;
};

TEST_F(ReplaceFileAtomicallyTest, ReplacesTheFileByteForByteKeepingItsPermissions) {
    // Larger than one write is sure to take, with bytes of every value.
    std::string data;
    // 7919 is odd, so i * 7919 % 256 goes through all 256 byte values before repeating: 0, 239,
    // 222 and so on. Zero bytes and line ends are therefore among the data.
    for (size_t i = 0; i < 300000; ++i) {
        data += static_cast<char>(i * 7919 % 256);
    }
    for (mode_t mode : {0640, 0755, 0600}) {
        std::string path = folder.Write("a.bk7", "old contents that are longer than nothing");
        // Set explicitly, so the expected mode does not depend on the umask the tests run under.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        // The empty string comes second, so the file also has to shrink from 300000 bytes to none.
        for (const std::string& contents : {data, std::string()}) {
            std::string reason;
            ASSERT_TRUE(ReplaceFileAtomically(path, contents, &reason)) << reason;
            EXPECT_EQ(folder.Read("a.bk7"), contents);
            // The mask drops the file type bits of st_mode and keeps the permission, set-id and
            // sticky bits.
            EXPECT_EQ(Stat("a.bk7").st_mode & 07777, mode) << std::oct << mode;
            EXPECT_EQ(Entries(), (std::set<std::string>{"a.bk7"}));
        }
    }
}

TEST_F(ReplaceFileAtomicallyTest, ANewFileGetsThePermissionsTheUmaskAllows) {
    // Each expected mode is 0666 without the bits in the mask: 0666 with 027 removed gives 0640.
    const std::pair<mode_t, mode_t> cases[] = {{027, 0640}, {022, 0644}, {077, 0600}, {0, 0666}};
    for (const auto& [mask, expected] : cases) {
        // Without this the file of the previous case would still be there, and its mode would be
        // kept instead of coming from the umask.
        fs::remove(folder.Path("new.bk7"));
        // The umask belongs to the whole process, so it is put back before ASSERT_TRUE can leave
        // the test early.
        mode_t previous = ::umask(mask);
        bool replaced = ReplaceFileAtomically(folder.Path("new.bk7"), "data");
        ::umask(previous);
        ASSERT_TRUE(replaced);
        EXPECT_EQ(Stat("new.bk7").st_mode & 07777, expected) << std::oct << mask;
    }
}

TEST_F(ReplaceFileAtomicallyTest, KeepsTheOwnerWhereAllowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a privileged process may give a file to another owner";
    }
    std::string path = folder.Write("a.bk7", "old");
    // Different numbers for user and group reveal a mix-up of the two; chown by number needs no
    // matching account.
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    ASSERT_TRUE(ReplaceFileAtomically(path, "new"));
    EXPECT_EQ(Stat("a.bk7").st_uid, 4321u);
    EXPECT_EQ(Stat("a.bk7").st_gid, 4322u);
}

TEST_F(ReplaceFileAtomicallyTest, ALinkIsFollowedToTheFileItPointsTo) {
    // The link names its target relative to its own folder, which is not the target's.
    std::string real = folder.Write("data/real.bk7", "old");
    fs::create_directory(folder.Path("links"));
    ASSERT_EQ(::symlink("../data/real.bk7", folder.Path("links/a.bk7").c_str()), 0);
    ASSERT_TRUE(ReplaceFileAtomically(folder.Path("links/a.bk7"), "new"));
    // Renaming a new file over the link's own path would turn the link into a regular file and
    // leave the target old.
    EXPECT_TRUE(fs::is_symlink(folder.Path("links/a.bk7")));
    EXPECT_EQ(folder.Read("data/real.bk7"), "new");
    EXPECT_EQ(Entries("links"), (std::set<std::string>{"a.bk7"}));
    EXPECT_EQ(Entries("data"), (std::set<std::string>{"real.bk7"}));
}

TEST_F(ReplaceFileAtomicallyTest, ANameWithoutAFolderIsInTheWorkingFolder) {
    int status = test::ExitStatusOfChild([&] {
        // The condition groups as (chdir && replace) ? 0 : 1, so a failed chdir also gives 1 and
        // nothing is written to the wrong folder.
        return ::chdir(folder.Path().c_str()) == 0 && ReplaceFileAtomically("a.bk7", "new") ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(folder.Read("a.bk7"), "new");
    EXPECT_EQ(Entries(), (std::set<std::string>{"a.bk7"}));
}

TEST_F(ReplaceFileAtomicallyTest, AWriteThatFailsPartWayLeavesTheOldFile) {
    const std::string old = "previous contents\r\n";
    std::string path = folder.Write("a.bk7", old);
    // The child exits with 1 for a failure that says why.
    int status = test::ExitStatusWithFileSizeLimit(1024, [&] {
        std::string reason;
        bool replaced = ReplaceFileAtomically(path, std::string(4096, 'x'), &reason);
        // 0 means the save wrongly succeeded and 2 that it failed without a reason, so 1 cannot be
        // confused with either.
        return replaced ? 0 : (reason.empty() ? 2 : 1);
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(folder.Read("a.bk7"), old);
    EXPECT_EQ(Entries(), (std::set<std::string>{"a.bk7"}));
}

TEST_F(ReplaceFileAtomicallyTest, WhatCannotBeReplacedFailsCleanlyNamingThePlace) {
    fs::create_directory(folder.Path("folder"));
    // Without any write permission a file is read-only on purpose: kept for root as well.
    const std::string readOnly = folder.Write("read-only.bk7", "kept");
    const std::string ownerOnly = folder.Write("owner-only.bk7", "kept");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(ownerOnly.c_str(), 0400), 0);
    struct Case {
        std::string path;
        std::string reason; // what the reason must say
    };
    // The first two cases fail because of the place, the last two because of the file's own mode.
    // The first reason ends in ": " because the system's error text after it is not compared.
    const Case cases[] = {
        {folder.Path("missing/a.bk7"), "cannot create a file in " + folder.Path("missing") + ": "},
        {folder.Path("folder"), folder.Path("folder") + ": it is a folder, not a regular file"},
        {readOnly, "cannot write " + readOnly + ": it is read-only"},
        {ownerOnly, "cannot write " + ownerOnly + ": it is read-only"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_FALSE(ReplaceFileAtomically(c.path, "new", &reason)) << c.path;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_FALSE(ReplaceFileAtomically(c.path, "new")) << c.path; // without a reason
        std::string checked;
        // The check made without saving must agree with the save itself, down to the same words in
        // the reason.
        EXPECT_FALSE(CanReplaceFile(c.path, &checked)) << c.path;
        EXPECT_EQ(checked, reason);
    }
    // Also shows that the folder "missing" was not created along the way.
    EXPECT_EQ(Entries(), (std::set<std::string>{"folder", "owner-only.bk7", "read-only.bk7"}));
    EXPECT_TRUE(fs::is_directory(folder.Path("folder")));
    EXPECT_TRUE(fs::is_empty(folder.Path("folder")));
    EXPECT_EQ(folder.Read("read-only.bk7"), "kept");
    EXPECT_EQ(Stat("read-only.bk7").st_mode & 07777, 0444u);
    EXPECT_EQ(folder.Read("owner-only.bk7"), "kept");
}

// What an operator may do with a file and its folder decides how it is saved. The checks run as
// an unprivileged user, for whom the permission bits count (root may write anything).
TEST_F(ReplaceFileAtomicallyTest, PermissionsCountAsForTheOperator) {
    struct Case {
        const char* label;
        fs::perms folderMode;
        fs::perms fileMode; // fs::perms::none: no file there yet
        bool saved;
    };
    const fs::perms all = fs::perms::all;
    const fs::perms readOnly =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms openFolder =
        readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const fs::perms writable =
        readOnly | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const Case cases[] = {
        {"read-only file in a writable folder", all, readOnly, false},
        {"writable file in a read-only folder", openFolder, writable, true},
        {"no file in a read-only folder", openFolder, fs::perms::none, false},
        {"writable file in a writable folder", all, writable, true},
    };
    // Longer than what replaces it, so a save in place must also cut the file to its new end.
    const std::string old = "the previous contents, longer than the new ones\r\n";
    const std::string data = "new contents\r\n";
    fs::permissions(folder.Path(), openFolder); // the unprivileged user must reach the cases
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A folder for each case keeps the modes and files of one case out of the next.
        const std::string place = "case" + std::to_string(index++);
        fs::create_directory(folder.Path(place));
        const std::string path = folder.Path(place + "/a.bk7");
        ino_t inode = 0;
        if (c.fileMode != fs::perms::none) {
            folder.Write(place + "/a.bk7", old);
            fs::permissions(path, c.fileMode);
            // Taken before the save, to tell a file rewritten in place from a new one under the
            // same name.
            inode = Stat(place + "/a.bk7").st_ino;
        }
        // Comes after the file is written, since a folder without write permission takes no new
        // entries from an ordinary user.
        fs::permissions(folder.Path(place), c.folderMode);

        // 0: as expected, 1: saved when it should not be, 2: refused when it should not be,
        // 3: refused without a reason that names the file or its folder.
        const int status = test::ExitStatusAsUnprivilegedUser([&] {
            std::string reason;
            const bool saved = ReplaceFileAtomically(path, data, &reason);
            if (saved != c.saved) {
                return saved ? 1 : 2;
            }
            return !saved && reason.find(folder.Path(place)) == std::string::npos ? 3 : 0;
        });
        // Opened again before the skip below can leave the test, so the folder does not stay
        // restricted.
        fs::permissions(folder.Path(place), all);
        if (status == test::kNoUnprivilegedUser) {
            GTEST_SKIP() << "cannot run as an unprivileged user";
        }
        EXPECT_EQ(status, 0);
        const std::string expected = c.saved ? data : (c.fileMode == fs::perms::none ? "" : old);
        EXPECT_EQ(folder.Read(place + "/a.bk7"), expected);
        // Empty text alone would not tell a missing file from an empty one, so the refused save
        // with no earlier file must leave zero entries.
        EXPECT_EQ(Entries(place).size(), c.fileMode == fs::perms::none && !c.saved ? 0u : 1u)
            << "no temporary file left behind";
        if (c.fileMode != fs::perms::none) {
            EXPECT_EQ(fs::status(path).permissions(), c.fileMode) << "the mode is kept";
            // In a read-only folder no new file can be created, so a successful save has to write
            // into the existing one; a refused save must not touch it. The remaining case, a
            // writable file in a writable folder, may get a new inode.
            if (c.folderMode == openFolder || !c.saved) {
                EXPECT_EQ(Stat(place + "/a.bk7").st_ino, inode) << "the same file, not a new one";
            }
        }
    }
}

} // namespace
} // namespace kt70
