// What All Write does before it writes, against the in-process simulator: the read into a set of
// its own, the preview of the changes (written, cancelled, of nothing, after a failed read), the
// backup on disk before the first write frame, its bound and its restore through the preview,
// the frames for each setting of the INI's Write section, and two consoles writing at once.

#include "ConsoleFixture.h"
#include "ModalDriver.h"
#include "PatternPage.h"
#include "RestoreBackupWindow.h"
#include "SettingsPage.h"
#include "TextLines.h"
#include "WritePreviewWindow.h"
#include "comm/BulkTransfer.h"
#include "comm/RegisterMap.h"
#include "model/SettingsFile.h"
#include "record/DailyCsvFile.h"
#include "record/ParameterDiff.h"
#include "record/WriteBackups.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

namespace kt70::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Frames = std::vector<std::string>;

const QString kWriteAllQuestion = QStringLiteral("一括書き込みを開始しますか？");
const QString kWriteDone = QStringLiteral("書き込みを完了しました");
const QString kReadFailed =
    QStringLiteral("書き込み前の読み出しに失敗しました。何も書き込んでいません。");
const QString kBackupFailed =
    QStringLiteral("書き込み前のバックアップを保存できません。何も書き込んでいません。");
const QString kDamaged = QStringLiteral("バックアップを開けません。何も書き込んでいません。");

/// What a preview showed: what is written, the count, and every row (a heading as one cell).
struct PreviewSeen {
    // Counted rather than flagged, so a test can also prove that no preview came up (it stays 0).
    int shown = 0;
    QString source;
    QString count;
    bool listShown = false;
    std::vector<QStringList> rows;
};

/// The step that reads the preview and closes it: "write", "cancel", "escape" or "close"; or
/// "look", which leaves it open.
ModalDriver::Step Preview(PreviewSeen& seen, const char* how) {
    // The step keeps a reference to `seen`, so the caller's PreviewSeen must live until the step
    // has run.
    return [&seen, how](QWidget& modal) {
        auto* preview = qobject_cast<frmWritePreview*>(&modal);
        // An ASSERT in here ends only this step, not the test, so the tests check `shown`
        // afterwards.
        ASSERT_NE(preview, nullptr) << modal.objectName().toStdString();
        ++seen.shown;
        seen.source = preview->lblSource->text();
        seen.count = preview->lblCount->text();
        // Read while the window is still open: isVisible() is false for a closed window, whatever
        // the preview showed.
        seen.listShown = preview->tvwChanges->isVisible();
        seen.rows.clear();
        const QTreeWidget* tree = preview->tvwChanges;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            // A heading takes a row of its own, so rows.at(1) is the first change under the first
            // heading; the tests below rely on that index.
            seen.rows.push_back({tree->topLevelItem(i)->text(0)});
            for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j) {
                QStringList cells;
                for (int column = 0; column < tree->columnCount(); ++column) {
                    cells << tree->topLevelItem(i)->child(j)->text(column);
                }
                seen.rows.push_back(cells);
            }
        }
        // Made a std::string because == on two char pointers would compare addresses, not text.
        const std::string way = how;
        if (way == "write") {
            preview->btnWrite->click();
        } else if (way == "cancel") {
            preview->btnCancel->click();
        } else if (way == "escape") {
            QTest::keyClick(preview, Qt::Key_Escape);
        } else if (way == "close") {
            preview->close();
        } // "look": left open for the step that asked
    };
}

/// The step that picks a backup in the restore list: its row `row`, or the last one (-1).
ModalDriver::Step PickBackup(int row, std::vector<QStringList>* listed = nullptr) {
    // The rows are copied to `listed` before the click, which may close the list.
    return [row, listed](QWidget& modal) {
        auto* list = qobject_cast<frmRestoreBackup*>(&modal);
        ASSERT_NE(list, nullptr) << modal.objectName().toStdString();
        QTreeWidget* tree = list->tvwBackups;
        if (listed != nullptr) {
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                listed->push_back({tree->topLevelItem(i)->text(0), tree->topLevelItem(i)->text(1),
                                   tree->topLevelItem(i)->text(2)});
            }
        }
        // The list runs from newest to oldest, so -1 picks the oldest backup. There must be at
        // least one row.
        tree->setCurrentItem(tree->topLevelItem(row < 0 ? tree->topLevelItemCount() - 1 : row));
        list->btnRestore->click();
    };
}

// A frame counts as a write when "#WDD" stands anywhere in it; the tests use this to show that a
// refused or cancelled run sent reads at most.
bool AnyWriteFrame(const Frames& frames) {
    return std::any_of(frames.begin(), frames.end(),
                       [](const std::string& f) { return f.find("#WDD") != std::string::npos; });
}

// Takes `first` by value, so the caller's frames stay as they were.
Frames Join(Frames first, const Frames& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class WriteSafeguardsTest : public ConsoleFixture {
protected:
    // The folder function has to be set before ChooseRecordFolder, which gets its answer from it.
    // From then on the backups land in records/backups of the test's own folder.
    WriteSafeguardsTest() {
        deviceLink.OpenLink();
        window->SetFolderFunction(
            [this](const QString&) { return QString::fromStdString(folder.Path("records")); });
        window->ChooseRecordFolder();
    }
    // A callback set by a test refers to that test's locals, which are gone by now. The port
    // belongs to the base fixture and outlives this destructor, so a frame sent during teardown
    // would call into dead variables.
    ~WriteSafeguardsTest() override { port.onFrame = {}; }

    WriteBackups Backups() const { return WriteBackups(folder.Path("records")); }

    /// What the controller holds, read as the console's read before a write reads it.
    ParameterSet ControllerSettings() {
        // The read fills a model of its own, so looking at the controller changes neither the
        // pages nor the console's baselines.
        ParameterModel held;
        held.InitWorkingSet();
        EXPECT_EQ(RunAllRead(device, held.WorkingSet), 0);
        return held.WorkingSet;
    }

    /// The designed All Read's frames and the designed All Write's of `set` (the write guard's
    /// status read first), as a link of their own sends them.
    Frames ReadAllFrames() {
        // Cleared before, so that only this read is returned, and again after, so that the next
        // helper starts from nothing.
        devicePort.ClearFrames();
        ControllerSettings();
        Frames frames = devicePort.Frames();
        devicePort.ClearFrames();
        return frames;
    }
    // This really writes `set` into the simulator. Call it only once the console has written the
    // same set and the frames under test have been taken, or it would itself cause the state a
    // test then checks.
    Frames DesignedWriteFrames(const ParameterSet& set) {
        devicePort.ClearFrames();
        EXPECT_EQ(device.ReadStatusFlags(), 0);
        EXPECT_EQ(RunAllWrite(device, set), 0);
        Frames frames = devicePort.Frames();
        devicePort.ClearFrames();
        return frames;
    }

    /// The pages hold what the controller holds (All Read), then the frames are forgotten.
    void ReadIntoPages() {
        // The ASSERT below leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        window->Ui().mnuBkCommAllRead->trigger();
        ASSERT_EQ(window->StatusText(), QStringLiteral("読み出しを完了しました"));
        messages.clear();
        TakeFrames();
    }

    // The tests edit model.WorkingSet directly; this carries the edits into the controls and then
    // renews the marks, so that pages and model agree before a write is started.
    void ShowWorkingSet() {
        window->settingsPage()->SettingToCtl();
        window->patternPage()->PatternToCtl();
        window->settingsPage()->MarkGroups();
        window->patternPage()->MarkPattern();
    }

    /// The event log's lines as (event, detail), without the header.
    std::vector<std::pair<std::string, std::string>> Events() const {
        std::vector<std::pair<std::string, std::string>> events;
        const std::vector<std::string> lines =
            FileLines(window->Records().EventFile(WallClock::now()));
        // Starts at 1 to skip the header. Of each line only fields 2 and 3 are kept, and at()
        // throws on a line too short to have them.
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> fields = SplitCsvLine(lines[i]);
            events.emplace_back(fields.at(2), fields.at(3));
        }
        return events;
    }

    // Holds the steps for the modal windows in the order they open, such as the restore list and
    // then the preview.
    ModalDriver driver;
    // A second port onto the same simulator, so the tests can look at or change the controller
    // without adding to the frames the console's own port records. The order of these three
    // members matters: the link refers to the port and the controller to the link.
    LoopbackPort devicePort{sim, LoopbackPort::Options{.anyDevice = true}};
    SerialLink deviceLink{devicePort};
    Controller device{deviceLink};
};

// ---- The preview -------------------------------------------------------------------------------

TEST_F(WriteSafeguardsTest, ThePreviewNamesTheFileAndEveryChangeThenTheWriteGoesOut) {
    ASSERT_NO_FATAL_FAILURE(ReadIntoPages());
    // Taken before the edits and the write, to compare with the backup at the end.
    const ParameterSet before = ControllerSettings();
    const std::string file = folder.Path("line3.bk7");
    ASSERT_TRUE(document.SaveSettingsFile(file));
    // Makes the saved values the file's baseline. The edits that follow differ from it, which is
    // why the preview names the file as edited after the save.
    model.SetFileBaseline();
    // Edited after the save: the active TYPE, the unit, TYPE 0 CH4's continuous step and the
    // second step of TYPE 2 CH2.
    ASSERT_EQ(model.WorkingSet.PTime[0][3][0], kContinuous);
    // Pins the old values the preview must show, CON and 0 %. The arrays are indexed by type,
    // channel and step; channel and step count from 0 here but from 1 on the screen, so
    // PRate[2][1][1] is TYPE 2, CH2, STEP2.
    ASSERT_EQ(model.WorkingSet.PRate[2][1][1], 0);
    model.WorkingSet.Type = 3;
    model.WorkingSet.Temp = 1;
    model.WorkingSet.PTime[0][3][0] = 12.5f;
    model.WorkingSet.PRate[2][1][1] = 55;
    ShowWorkingSet();
    PreviewSeen seen;
    driver.steps = {Preview(seen, "write")};

    window->Ui().mnuBkCommAllWrite->trigger();

    EXPECT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.source, QStringLiteral("書き込む値: line3.bk7（保存後に編集あり）"));
    EXPECT_EQ(seen.count, QStringLiteral("4 件の変更"));
    // Four headings and four changes make eight rows, but the count above speaks of the changes
    // alone. Only groups with a change get a heading: TYPE 1 is absent.
    const std::vector<QStringList> rows = {
        {QStringLiteral("TYPE 切替")},
        {"", "TYPE", "", "0", QStringLiteral("→ 3")},
        {QStringLiteral("TEMP・OUTPUT・ブザーOFF")},
        {"", "TEMP", "", QStringLiteral("℃"), QStringLiteral("→ ﾟF")},
        {"TYPE 0"},
        {"CH4", "TIME", "STEP1", "CON", QStringLiteral("→ 12.5 S")},
        {"TYPE 2"},
        {"CH2", "UV.PWR", "STEP2", "0 %", QStringLiteral("→ 55 %")},
    };
    EXPECT_EQ(seen.rows, rows);
    // The question is the only message box; success is told in the status bar.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kWriteAllQuestion);
    EXPECT_EQ(window->StatusText(), kWriteDone);
    EXPECT_FALSE(port.IsOpen()) << "offline: the port closes after the run";

    const Frames frames = TakeFrames();
    // One full read, then the status read and the write, with nothing between or after. Join's
    // arguments may be evaluated in either order, which is harmless because each helper clears the
    // port's frames itself.
    EXPECT_EQ(frames, Join(ReadAllFrames(), DesignedWriteFrames(model.WorkingSet)));
    EXPECT_EQ(sim.Register(reg::kActiveType), 3);
    EXPECT_EQ(model.WorkingSet.Type, 3) << "the pages kept what was written";

    // What the controller held is kept, with what the list tells of it.
    const std::vector<BackupEntry> backups = Backups().List();
    ASSERT_EQ(backups.size(), 1u);
    ASSERT_TRUE(backups[0].note);
    EXPECT_EQ(*backups[0].note,
              (BackupNote{.written = file, .edited = true, .changes = 4, .restored = ""}));
    // Reads the backup file back into a fresh model. It must equal `before`, the controller's
    // values from before the write, and not the edited pages.
    ParameterModel kept;
    kept.InitWorkingSet();
    ASSERT_TRUE(ReadSettingsFile(kept.WorkingSet, backups[0].path, nullptr));
    EXPECT_TRUE(CompareParameterSets(before, kept.WorkingSet).empty());
    const auto events = Events();
    // Guards the index size() - 2 below, which would wrap around on a shorter log. The backup is
    // logged before the write's result.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2],
              std::pair(std::string("backup"), fs::path(backups[0].path).filename().string()));
    EXPECT_EQ(events.back(), std::pair(std::string("all-write"), std::string("ok")));
}

TEST_F(WriteSafeguardsTest, APreviewOfNothingSaysSoAndTheWriteStillGoesOut) {
    ASSERT_NO_FATAL_FAILURE(ReadIntoPages());
    PreviewSeen seen;
    driver.steps = {Preview(seen, "write")};

    window->Ui().mnuBkCommAllWrite->trigger();

    // The pages were just read from the controller and not touched, so there is nothing to list,
    // yet the preview still asks. No settings file was saved or opened, hence the source text for
    // unsaved pages.
    EXPECT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.source, QStringLiteral("書き込む値: 保存されていないページ"));
    EXPECT_EQ(seen.count, QStringLiteral("変更はありません"));
    EXPECT_FALSE(seen.listShown);
    EXPECT_TRUE(seen.rows.empty());
    EXPECT_TRUE(AnyWriteFrame(TakeFrames()));
    EXPECT_EQ(window->StatusText(), kWriteDone);
    const std::vector<BackupEntry> backups = Backups().List();
    ASSERT_EQ(backups.size(), 1u);
    ASSERT_TRUE(backups[0].note);
    // A write that changes nothing is still backed up, with 0 changes and no file name in its
    // note.
    EXPECT_EQ(backups[0].note->changes, 0);
    EXPECT_TRUE(backups[0].note->written.empty());
}

TEST_F(WriteSafeguardsTest, ACancelledPreviewWritesNothingAndKeepsThePages) {
    ASSERT_NO_FATAL_FAILURE(ReadIntoPages());
    // Offline comes first because GoOnline leaves the console online for the rest of the test.
    for (const bool online : {false, true}) {
        if (online) {
            GoOnline();
        }
        for (const char* how : {"cancel", "escape", "close"}) {
            SCOPED_TRACE(std::string(online ? "online, " : "offline, ") + how);
            // The same two edits in each of the six runs. As no run writes, the controller still
            // holds the old values and the count stays at 2.
            model.WorkingSet.Type = 4;
            model.WorkingSet.PRate[5][0][0] = 80;
            ShowWorkingSet();
            // Copied after the edits, so the checks below show that cancelling neither drops the
            // operator's edits nor replaces them with what was read.
            const ParameterSet working = model.WorkingSet;
            const ParameterSet baseline = model.DeviceBaseline;
            // Drops the frames of the last run and of going online, so that the read stands at the
            // front of what is taken next.
            TakeFrames();
            PreviewSeen seen;
            driver.steps = {Preview(seen, how)};

            window->Ui().mnuBkCommAllWrite->trigger();

            EXPECT_EQ(seen.shown, 1);
            EXPECT_EQ(seen.count, QStringLiteral("2 件の変更"));
            const Frames frames = TakeFrames();
            EXPECT_FALSE(AnyWriteFrame(frames)) << "nothing written";
            const Frames read = ReadAllFrames();
            // Needed before std::equal, which is given no end for the second range and would run
            // past a shorter one. Only the front is compared, so further frames may follow the
            // read as long as none is a write.
            ASSERT_GE(frames.size(), read.size());
            EXPECT_TRUE(std::equal(read.begin(), read.end(), frames.begin())) << "the read first";
            EXPECT_EQ(sim.Register(reg::kActiveType), 0);
            EXPECT_FALSE(SetsDiffer(model.WorkingSet, working));
            // The read before the write goes into a set of its own; the baseline of the last real
            // transfer must not move because a preview was looked at.
            EXPECT_FALSE(SetsDiffer(model.DeviceBaseline, baseline));
            EXPECT_EQ(window->settingsPage()->Ui().cmbType->currentText(), QStringLiteral("4"));
            EXPECT_TRUE(Backups().List().empty());
            EXPECT_TRUE(window->StatusText().isEmpty());
            EXPECT_EQ(window->IsOnline(), online);
            // Offline the port was opened for this run alone and closes again; online it belongs
            // to the session and stays open.
            EXPECT_EQ(port.IsOpen(), online);
            EXPECT_EQ(Events().back(),
                      std::pair(std::string("all-write"), std::string("cancelled")));
        }
    }
}

TEST_F(WriteSafeguardsTest, AFailedReadWritesNothingAndSaysWhyAsTransfersDo) {
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        // The faults of the offline pass are still set on the port, and going online needs good
        // replies.
        port.Faults().Clear();
        if (online) {
            GoOnline();
        }
        model.WorkingSet.Type = 2;
        ShowWorkingSet();
        messages.clear();
        TakeFrames();
        // The TYPE, the general settings and two kinds of LED times are read; then refusals.
        port.Faults().Set(ReplyFault::NoDollar);
        // Four good replies and then faults, so the read breaks off in the middle, with part of
        // the settings already received.
        port.Faults().FailAfter(4);
        PreviewSeen seen;
        driver.steps = {Preview(seen, "write")};

        window->Ui().mnuBkCommAllWrite->trigger();

        EXPECT_EQ(seen.shown, 0) << "no preview of a read that failed";
        // The preview step was never used; it is dropped so that it cannot answer some later
        // window.
        driver.steps.clear();
        // The designed question comes first, then the error.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].text, kReadFailed);
        EXPECT_EQ(messages[1].icon, msg::kErrorIcon);
        EXPECT_FALSE(AnyWriteFrame(TakeFrames()));
        EXPECT_EQ(sim.Register(reg::kActiveType), 0);
        EXPECT_TRUE(Backups().List().empty());
        // The failed read takes an online console offline as well, so both passes end in the same
        // state.
        EXPECT_FALSE(window->IsOnline());
        EXPECT_FALSE(port.IsOpen());
        EXPECT_TRUE(window->StatusText().isEmpty());
        EXPECT_FALSE(window->Ui().lblReason->text().isEmpty()) << "why, in the status bar";
        const auto events = Events();
        const auto written =
            std::find(events.begin(), events.end(),
                      std::pair(std::string("all-write"), std::string("read-failed")));
        // The two end checks come before the iterator is followed: the failed write is logged
        // first and the communication failure behind it as the very next line.
        ASSERT_NE(written, events.end());
        ASSERT_NE(written + 1, events.end());
        EXPECT_EQ((written + 1)->first, "comm-failure");
    }
}

// ---- The backup
// ----------------------------------------------------------------------------------

TEST_F(WriteSafeguardsTest, TheBackupIsOnDiskBeforeTheFirstWriteFrameAndWritesTheSettingsBack) {
    ASSERT_NO_FATAL_FAILURE(ReadIntoPages());
    // The values the restore has to bring back, read over the test's own link rather than taken
    // from the pages.
    const ParameterSet original = ControllerSettings();
    // The operator's mistake: every pattern of TYPE 0 and TYPE 2 zero, another TYPE active.
    model.WorkingSet.Type = 6;
    for (int type : {0, 2}) {
        for (auto& steps : model.WorkingSet.PRate[type]) {
            steps.fill(0);
        }
        for (auto& steps : model.WorkingSet.PTime[type]) {
            steps.fill(0.0f);
        }
    }
    ShowWorkingSet();
    bool writeSeen = false;
    size_t backupsAtFirstWrite = 0;
    // The backups are counted inside the callback, at the moment the first write frame goes by.
    // Counted after the run, a backup made too late would look the same. `writeSeen` keeps later
    // write frames from overwriting the count.
    port.onFrame = [&](const std::string& frame) {
        if (!writeSeen && frame.find("#WDD") != std::string::npos) {
            writeSeen = true;
            backupsAtFirstWrite = Backups().List().size();
        }
    };
    PreviewSeen seen;
    driver.steps = {Preview(seen, "write")};
    window->Ui().mnuBkCommAllWrite->trigger();
    // Taken off before the restore below, which sends write frames too.
    port.onFrame = {};
    ASSERT_TRUE(writeSeen);
    EXPECT_EQ(backupsAtFirstWrite, 1u) << "the backup was there before the first write frame";
    ASSERT_EQ(sim.Register(reg::kActiveType), 6);
    const std::string written = Backups().List().at(0).path;
    // Taken from the note and not written as a number: a value that was zero already is no change,
    // so the count depends on the defaults. The next line checks it against the comparison itself.
    const size_t changes = static_cast<size_t>(Backups().List().at(0).note->changes);
    EXPECT_EQ(changes, CompareParameterSets(original, model.WorkingSet).size());

    // Undone through the list and the same preview.
    messages.clear();
    std::vector<QStringList> listed;
    PreviewSeen restore;
    // Two windows open in turn: first the list, where row 0 is the only backup, then the preview
    // of what the restore would write.
    driver.steps = {PickBackup(0, &listed), Preview(restore, "write")};
    window->Ui().mnuFileRestore->trigger();

    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0][1], QStringLiteral("保存されていないページ"));
    EXPECT_EQ(listed[0][2], QString::number(changes));
    EXPECT_EQ(restore.shown, 1);
    EXPECT_EQ(restore.source, QStringLiteral("書き込む値: バックアップ ") +
                                  QString::fromStdString(fs::path(written).filename().string()));
    EXPECT_EQ(restore.count, QStringLiteral("%1 件の変更").arg(changes));
    // The first change mirrors the mistake: the controller now holds TYPE 6 and the backup holds
    // 0.
    EXPECT_EQ(restore.rows.at(1), (QStringList{"", "TYPE", "", "6", QStringLiteral("→ 0")}));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, kWriteAllQuestion) << "the designed question first";
    EXPECT_EQ(window->StatusText(), kWriteDone);
    EXPECT_TRUE(CompareParameterSets(original, ControllerSettings()).empty())
        << "the controller holds its settings again";
    EXPECT_TRUE(CompareParameterSets(original, model.WorkingSet).empty()) << "so do the pages";
    EXPECT_EQ(window->settingsPage()->Ui().cmbType->currentText(), QStringLiteral("0"));

    // The restore kept what it wrote over, as every write does.
    const std::vector<BackupEntry> backups = Backups().List();
    // The newest backup stands first, so backups[0] is the one this restore made. Its note gives
    // the first backup's path both as the source written and as the backup restored.
    ASSERT_EQ(backups.size(), 2u);
    ASSERT_TRUE(backups[0].note);
    EXPECT_EQ(backups[0].note->restored, written);
    EXPECT_EQ(backups[0].note->written, written);
}

TEST_F(WriteSafeguardsTest, ADamagedBackupIsRefusedWithItsReasonBeforeThePortOpens) {
    // The name follows the pattern of real backups, so the list offers the file; only opening it
    // shows that the content is no settings file.
    const std::string damaged = folder.Write(
        "records/backups/BrivonKT70-20261201-080000-before-write.bk7", "not,a,settings,file\r\n");
    driver.steps = {PickBackup(0)};

    window->Ui().mnuFileRestore->trigger();

    // An empty list of steps shows that the restore list did open and the pick was made, so the
    // refusal came after it.
    EXPECT_TRUE(driver.steps.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kDamaged);
    EXPECT_EQ(messages[0].icon, msg::kErrorIcon);
    EXPECT_TRUE(window->Ui().lblReason->text().contains(
        QStringLiteral("BrivonKT70-20261201-080000-before-write.bk7")))
        << window->Ui().lblReason->text().toStdString();
    // The file is checked before any communication: the port was not even opened, and no question
    // was asked.
    EXPECT_TRUE(port.Opens().empty());
    EXPECT_TRUE(TakeFrames().empty());
}

TEST_F(WriteSafeguardsTest, ABackupThatCannotBeSavedStopsTheWriteWithItsReason) {
    struct Case {
        const char* what;
        // Puts the obstacle in place of the backups folder. It runs after the last case's obstacle
        // was removed.
        std::function<void()> arrange;
        const char* reasonHas;
    };
    const std::vector<Case> cases = {
        {"a file where the backups folder should be",
         [&] { folder.Write("records/backups", "a file"); }, "records/backups"},
        {"the backups folder a link to a drive that is gone",
         [&] {
             fs::create_directories(folder.Path("records"));
             // The target usb/backups is never created, so the link points at nothing, as it does
             // when a drive has been unplugged.
             fs::create_directory_symlink(folder.Path("usb/backups"),
                                          folder.Path("records/backups"));
         },
         "gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // On a link, remove_all takes away the link itself and does not follow it to the target.
        fs::remove_all(folder.Path("records/backups"));
        c.arrange();
        model.WorkingSet.Type = 7;
        ShowWorkingSet();
        messages.clear();
        TakeFrames();
        PreviewSeen seen;
        driver.steps = {Preview(seen, "write")};

        window->Ui().mnuBkCommAllWrite->trigger();

        // The preview is answered first and the backup is saved after it, so a failing backup
        // shows up only once the operator has agreed to write.
        EXPECT_EQ(seen.shown, 1);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].text, kBackupFailed);
        EXPECT_EQ(messages[1].icon, msg::kErrorIcon);
        EXPECT_TRUE(window->Ui().lblReason->text().contains(QString::fromLatin1(c.reasonHas)))
            << window->Ui().lblReason->text().toStdString();
        EXPECT_FALSE(AnyWriteFrame(TakeFrames()));
        EXPECT_EQ(sim.Register(reg::kActiveType), 0);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_TRUE(window->StatusText().isEmpty());
        // The missing drive's folder must not be created through the link; a backup there would
        // seem saved while the drive is away.
        EXPECT_FALSE(fs::exists(folder.Path("usb")));
        EXPECT_EQ(Events().back(),
                  std::pair(std::string("all-write"), std::string("backup-failed")));
    }
}

TEST_F(WriteSafeguardsTest, FiftyBackupsAreKeptTheOldestGoFirstButNeverTheOneRestored) {
    // The fifty backups lie one second apart from 24 hours ago on, the last one 49 seconds after
    // the first. All are older than the one the write makes, and the steps of a second keep their
    // times distinct.
    const WallClock::time_point past = WallClock::now() - 24h;
    ParameterModel defaults;
    defaults.InitWorkingSet();
    for (int i = 0; i < 50; ++i) {
        std::string reason;
        ASSERT_TRUE(Backups().Save(defaults.WorkingSet, {}, past + i * 1s, &reason)) << reason;
    }
    // Newest first: before[49] is the oldest and before[48] the next oldest.
    std::vector<BackupEntry> before = Backups().List();
    PreviewSeen seen;
    driver.steps = {Preview(seen, "write")};

    window->Ui().mnuBkCommAllWrite->trigger();

    std::vector<BackupEntry> after = Backups().List();
    // The write made a 51st backup, so exactly one had to go.
    ASSERT_EQ(after.size(), 50u);
    EXPECT_NE(after.front().path, before.front().path) << "the new one";
    EXPECT_EQ(after.back().path, before[48].path) << "the oldest went";
    EXPECT_FALSE(fs::exists(before[49].path));

    // Writing the oldest back keeps it, and the next oldest goes instead.
    const std::string oldest = after.back().path;
    // The list is full again, so the next write has to remove one. Index 48 is next in line once
    // the oldest is spared.
    const std::string nextOldest = after[48].path;
    // Restoring makes a backup of its own, the 51st again. By age alone the file being restored
    // would be removed, so it is kept and its neighbour goes instead.
    driver.steps = {PickBackup(-1), Preview(seen, "write")};
    window->Ui().mnuFileRestore->trigger();
    after = Backups().List();
    ASSERT_EQ(after.size(), 50u);
    EXPECT_EQ(after.back().path, oldest);
    EXPECT_FALSE(fs::exists(nextOldest));
    EXPECT_EQ(after.front().note->restored, oldest);
}

// ---- The frames
// ----------------------------------------------------------------------------------

TEST_F(WriteSafeguardsTest, TheFramesAreTheReadThenTheDesignedWriteOrTheDesignedWriteAlone) {
    struct Case {
        WriteSafeguards safeguards;
        // Counted over the whole table, since the folder is not emptied between cases: the first
        // two add none, the third makes it 1 and the fourth 2.
        size_t backupsAfter;
    };
    const Case cases[] = {
        {{.preview = false, .backup = false}, 0},
        {{.preview = true, .backup = false}, 0},
        {{.preview = false, .backup = true}, 1},
        {{.preview = true, .backup = true}, 2},
    };
    // Raised for each case, from 1 to 4, so that every write selects a TYPE the controller does
    // not hold yet and the register shows that this very write arrived.
    int16_t type = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "preview " << c.safeguards.preview << ", backup " << c.safeguards.backup);
        ASSERT_TRUE(config.WriteWriteSafeguards(c.safeguards));
        model.WorkingSet.Type = ++type;
        ShowWorkingSet();
        TakeFrames();
        messages.clear();
        PreviewSeen seen;
        if (c.safeguards.preview) {
            // Without a preview no step is set, as no window is expected to open.
            driver.steps = {Preview(seen, "write")};
        }

        window->Ui().mnuBkCommAllWrite->trigger();

        // Taken before the expected frames are made, because DesignedWriteFrames writes the same
        // set to the controller once more.
        const Frames frames = TakeFrames();
        const Frames designed = DesignedWriteFrames(model.WorkingSet);
        // Either setting needs the controller's present values. With both on there is still a
        // single read, which serves the preview and the backup alike; with both off the frames are
        // the designed write's alone.
        const bool read = c.safeguards.preview || c.safeguards.backup;
        EXPECT_EQ(frames, read ? Join(ReadAllFrames(), designed) : designed);
        EXPECT_EQ(seen.shown, c.safeguards.preview ? 1 : 0);
        EXPECT_EQ(Backups().List().size(), c.backupsAfter);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kWriteAllQuestion);
        EXPECT_EQ(sim.Register(reg::kActiveType), type);
    }
}

// ---- Two consoles
// --------------------------------------------------------------------------------

/// Another console of the same user on the same controller, through a port of its own.
struct OtherConsole {
    // Its INI and record folder lie under `folder`, so its settings and backups stay apart from
    // the first console's; the two share only the simulator and the language file.
    OtherConsole(SimController& sim, const std::string& folder, const LanguageFile& language)
        : port(sim, LoopbackPort::Options{.anyDevice = true}), config(folder + "/BrivonKT70.ini") {
        config.WriteRecordFolder(folder + "/records");
        ProgramPaths paths;
        paths.iniPath = folder + "/BrivonKT70.ini";
        services = std::make_unique<ConsoleServices>(
            ConsoleServices{link, controller, model, document, config, paths, language});
        window = std::make_unique<frmMain>(*services);
        // Answers every message box at once, OK where that is the only button and Yes otherwise,
        // so that no question holds up the test.
        window->SetMessageFunction([](const QString&, int buttons, int) {
            return buttons == msg::kOkOnly ? msg::kOk : msg::kYes;
        });
    }

    // The order of the members matters: each is built from ones above it, the link from the port
    // and the window from the services. They are destroyed in reverse, so the window goes while
    // everything it uses still exists.
    LoopbackPort port;
    SerialLink link{port};
    Controller controller{link};
    ParameterModel model;
    SettingsDocument document{model};
    AppConfig config;
    std::unique_ptr<ConsoleServices> services;
    std::unique_ptr<frmMain> window;
};

TEST_F(WriteSafeguardsTest, TwoConsolesWritingAtOnceEachPreviewWhatItRead) {
    OtherConsole other(sim, folder.Path("other"), language);
    // A driver of its own for the other console's preview, given its step only after the first
    // console has finished.
    ModalDriver otherDriver;
    model.WorkingSet.Type = 3;
    ShowWorkingSet();
    other.model.WorkingSet.Type = 5;
    // Only the TYPE was edited, so the settings page alone is refreshed.
    other.window->settingsPage()->SettingToCtl();
    PreviewSeen mine;
    // While this console's preview is open, another writer selects TYPE 6 on the controller (two
    // consoles are two programs: the other's frames reach the controller between ours).
    driver.steps = {[&](QWidget& modal) {
        // "look" records the rows and leaves the preview open, so the foreign write falls between
        // this console's read and its own write. The click at the end then lets the write go on.
        Preview(mine, "look")(modal);
        ASSERT_EQ(device.WriteTypeSelect(6), 0);
        ASSERT_EQ(device.ApplyTypeSelect(), 0);
        // Makes sure the other write has taken effect before this console goes on; otherwise the 3
        // found at the end would prove nothing about who wrote last.
        ASSERT_EQ(sim.Register(reg::kActiveType), 6);
        qobject_cast<frmWritePreview*>(&modal)->btnWrite->click();
    }};

    window->Ui().mnuBkCommAllWrite->trigger();

    ASSERT_EQ(mine.shown, 1);
    // The preview showed what this console read, not what the other wrote afterwards.
    EXPECT_EQ(mine.rows.at(1), (QStringList{"", "TYPE", "", "0", QStringLiteral("→ 3")}));
    EXPECT_EQ(sim.Register(reg::kActiveType), 3) << "this console wrote last";

    // The other console's preview reads anew: this console's write, not its own memory.
    PreviewSeen theirs;
    // Cancelled, so the register checked at the end still shows the first console's write.
    otherDriver.steps = {Preview(theirs, "cancel")};
    other.window->Ui().mnuBkCommAllWrite->trigger();
    ASSERT_EQ(theirs.shown, 1);
    // The old value is 3, what the first console wrote, and neither the 0 from the start nor the 6
    // written in between.
    EXPECT_EQ(theirs.rows.at(1), (QStringList{"", "TYPE", "", "3", QStringLiteral("→ 5")}));
    EXPECT_EQ(sim.Register(reg::kActiveType), 3) << "a cancelled preview writes nothing";
}

} // namespace
} // namespace kt70::test
