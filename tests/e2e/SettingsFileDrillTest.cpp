// Settings files when the disk is full or the saving process is killed: the previous file is
// never damaged, and a save leaves no temporary file behind unless it was killed itself.

#include "ChildProcess.h"
#include "PtyConsole.h"
#include "SaveLoopSettings.h"

#include "PatternPage.h"
#include "SettingsPage.h"
#include "UvCheckPage.h"
#include "model/SettingsFile.h"

#include <QAction>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace kt70::e2e {
namespace {

/// Lowers this process's limit on file sizes while it lives: a write beyond the limit then
/// fails with EFBIG, as on a full disk, instead of raising SIGXFSZ. Only the soft limit moves,
/// so it can be raised again.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, saved_.rlim_max};
        applied_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Applied() const { return applied_; }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
    bool applied_ = false;
};

/// The names in a folder, hidden ones included.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string SettingsText(const ParameterSet& set) {
    test::TempFolder scratch;
    EXPECT_TRUE(WriteSettingsFile(set, scratch.Path("settings.bk7"), nullptr));
    return scratch.Read("settings.bk7");
}

// ---- Drill 10: the disk is full when the console saves ----------------------------------------

using SettingsFileDrill = PtyConsole;

TEST_F(SettingsFileDrill, ASaveOnAFullDiskKeepsThePreviousFileByteForByte) {
    const std::string path = folder.Path("line3.bk7");
    ASSERT_TRUE(document.SaveSettingsFile(path));
    model.SetFileBaseline();
    const std::string previous = folder.Read("line3.bk7");

    // New settings on the pages; what a save of them writes.
    model.WorkingSet = SaveLoopSettings(1);
    window->settingsPage()->SettingToCtl();
    window->patternPage()->PatternToCtl();
    window->uvCheckPage()->UvChkToCtl();
    window->CommitAllPages();
    const std::string next = SettingsText(model.WorkingSet);
    ASSERT_NE(next, previous);
    const std::set<std::string> names = Names(folder.Path());

    // Full before the first byte, in the middle, and one byte short of the end.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{next.size() / 2}, rlim_t{next.size() - 1}}) {
        SCOPED_TRACE(limit);
        messages.clear();
        {
            const FileSizeLimit full(limit);
            ASSERT_TRUE(full.Applied());
            window->Ui().mnuFileSave->trigger();
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kSaveFailed);
        EXPECT_EQ(messages[0].buttons, msg::kOkOnly);
        EXPECT_EQ(messages[0].icon, msg::kErrorIcon);
        EXPECT_EQ(folder.Read("line3.bk7"), previous);
        EXPECT_EQ(Names(folder.Path()), names) << "a temporary file was left";
        EXPECT_EQ(document.CurrentFile(), path);
        EXPECT_TRUE(model.FileChanged()) << "the settings still count as unsaved";
    }

    // With room again the same save goes through.
    messages.clear();
    window->Ui().mnuFileSave->trigger();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(folder.Read("line3.bk7"), next);
    EXPECT_FALSE(model.FileChanged());
    EXPECT_EQ(Names(folder.Path()), names);
}

// ---- Drill 11: the saving process is killed -----------------------------------------------------

TEST(SettingsFileKillDrill, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
    test::TempFolder folder;
    const std::string path = folder.Path("line3.bk7");
    const std::string first = SettingsText(SaveLoopSettings(0));
    const std::string second = SettingsText(SaveLoopSettings(1));
    ASSERT_NE(first, second);
    folder.Write("line3.bk7", first);

    constexpr int kKills = 40;
    size_t temporaries = 0;
    int newContent = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        // Moments spread over the first 20 ms of saving, not in growing order.
        const auto moment = std::chrono::microseconds(kill * 7919 % 20000);
        test::ChildProcess saver(KT70_SAVE_LOOP_EXECUTABLE, {path});
        ASSERT_EQ(saver.ReadLine(), "ready");
        std::this_thread::sleep_for(moment);
        ASSERT_EQ(::kill(saver.Pid(), SIGKILL), 0);
        const auto result = saver.Finish();
        EXPECT_EQ(result.exit, 128 + SIGKILL) << "the loop ended on its own: " << result.err;

        const std::string now = folder.Read("line3.bk7");
        EXPECT_TRUE(now == first || now == second) << now.size() << " bytes, neither file";
        newContent += now == second ? 1 : 0;

        std::set<std::string> others = Names(folder.Path());
        others.erase("line3.bk7");
        for (const std::string& name : others) {
            EXPECT_EQ(name.rfind(".BrivonKT70-", 0), 0u) << name;
        }
        EXPECT_LE(others.size(), temporaries + 1) << "more than the killed save's temporary file";
        temporaries = others.size();
    }
    RecordProperty("kills", kKills);
    RecordProperty("kills_that_left_the_new_file", newContent);
    RecordProperty("temporary_files_left", static_cast<int>(temporaries));

    // Saving still works where the killed saves left their temporaries, and adds none.
    ParameterModel model;
    SettingsDocument document(model);
    model.WorkingSet = SaveLoopSettings(1);
    ASSERT_TRUE(document.SaveSettingsFile(path));
    EXPECT_EQ(folder.Read("line3.bk7"), second);
    EXPECT_EQ(Names(folder.Path()).size(), temporaries + 1);
}

} // namespace
} // namespace kt70::e2e
