// The File menu: the questions about unsaved changes, opening, closing, saving and saving under
// a new name through the real file dialogs, and what the pages show afterwards.

#include "ConsoleFixture.h"
#include "FileDialogs.h"
#include "PatternPage.h"
#include "SettingsPage.h"
#include "SpecialFiles.h"
#include "UiKit.h"
#include "UvCheckPage.h"
#include "model/SettingsFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace kt70::test {
namespace {

// The message texts, compared in full. kDiscard guards Open, Close and Exit while there are
// unsaved changes, and kEnd is what Exit asks without any. kNeverRead comes before a save of
// defaults that were never read from the controller.
const QString kDiscard = QStringLiteral("変更を破棄しますか？");
const QString kOverwrite = QStringLiteral("ファイルが存在します。上書きしますか？");
const QString kOpenFailed = QStringLiteral("ファイルのオープンに失敗しました。");
const QString kSaveFailed = QStringLiteral("ファイルの保存に失敗しました。");
const QString kEnd = QStringLiteral("終了しますか？");
const QString kNeverRead =
    QStringLiteral("コントローラから読み出していない値（初期値）です。保存しますか？");

// The base fixture supplies the window, the model, the document and the temp folder. A test puts
// its replies into answers before it acts and reads the boxes that were shown from messages, in
// their order.
class FileMenuTest : public ConsoleFixture {
protected:
    // The file dialogs start in the current folder while no file is current.
    FileMenuTest() : previousFolder_(QDir::currentPath()) {
        // The base class is complete when this body runs, so its temp folder can already be
        // entered.
        QDir::setCurrent(QString::fromStdString(folder.Path()));
    }
    // Runs before the base class is destroyed, so the process has left the temp folder by the time
    // the fixture gives it up.
    ~FileMenuTest() override { QDir::setCurrent(previousFolder_); }

    SettingsPage& Settings() const { return *window->settingsPage(); }
    PatternPage& Patterns() const { return *window->patternPage(); }
    UvCheckPage& UvCheck() const { return *window->uvCheckPage(); }

    // Triggers a menu item that must not open any dialog.
    void WithoutDialog(QAction* item) {
        // Must be queued before the trigger. If the item opens a modal dialog, trigger() does not
        // return until it closes, but the dialog's own event loop runs this timer, which records
        // the failure and rejects the dialog instead of letting the test hang.
        QTimer::singleShot(0, qApp, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << modal->objectName().toStdString() << " opened";
                static_cast<QDialog*>(modal)->reject();
            }
        });
        item->trigger();
        // Runs the timer when no dialog came up. Left in the queue, it would fire inside the next
        // dialog that a test opens on purpose and reject that one.
        QCoreApplication::processEvents();
    }

    // Types the name and confirms. The dialog adds .bk7 where it is missing: "b" is saved as
    // b.bk7, while "old.bk7" stays as it is. Replies to questions that the save raises must be in
    // answers before the call.
    void SaveAs(QAction* item, const QString& name) {
        WithDialog<frmFileSave>(item, [&name](frmFileSave& dialog) {
            dialog.txtFileName->setText(name);
            dialog.OKButton->click();
        });
    }

    // Opens the file `name` of the current folder; an empty name confirms without a selection.
    void Open(const QString& name) {
        WithDialog<frmFileOpen>(window->Ui().mnuFileOpen, [&name](frmFileOpen& dialog) {
            // Drops whatever the dialog selected by itself, so that an empty name really confirms
            // with nothing chosen.
            dialog.filOpen->clearSelection();
            if (!name.isEmpty()) {
                const QList<QListWidgetItem*> items =
                    dialog.filOpen->findItems(name, Qt::MatchExactly);
                ASSERT_EQ(items.size(), 1) << name.toStdString();
                dialog.filOpen->setCurrentItem(items.front());
            }
            dialog.OKButton->click();
        });
    }

    // Edits on the pages the way the operator does, all of them unsaved changes.
    void EditSettings() {
        // Call this on default settings only: the click on chkBZ[4] toggles, so a second call
        // would switch it off again. The rate is merely typed into its box; the tests check later
        // that the menu item itself carries it into PRate[0][0][0].
        Settings().Ui().optTemp[1]->click();
        Settings().Ui().chkBZ[4]->click();
        Patterns().Ui().txtPRate[0]->setText(QStringLiteral("50"));
        ASSERT_TRUE(model.FileChanged());
    }

    std::string Title() const { return window->windowTitle().toStdString(); }

    std::vector<QLabel*> GroupLabels() const {
        return {Settings().Ui().lblType,      Settings().Ui().lblTempUnit,
                Settings().Ui().lblOutput,    Settings().Ui().lblBZ,
                Settings().Ui().lblTimeSet,   Settings().Ui().lblAllTimeSet,
                Patterns().Ui().lblPatternSet};
    }

    void ExpectNoGroupMarked() const {
        // A group counts as marked when its label's background is not the plain button colour.
        // kBlue is the mark for a value that differs from the controller's baseline.
        for (QLabel* label : GroupLabels()) {
            EXPECT_EQ(ui::Background(label), ui::ButtonFace()) << label->objectName().toStdString();
        }
    }

    // The defaults in the WorkingSet, both baselines and on every page.
    void ExpectDefaults() const {
        // The model and the pages are checked separately, because a reset could reach one and
        // leave old values standing in the other.
        const ParameterSet& set = model.WorkingSet;
        EXPECT_EQ(set.Type, 0);
        EXPECT_EQ(set.Temp, 0);
        EXPECT_EQ(set.Output, 1);
        // The tables have 16 x 4 x 10 = 640 cells each. ASSERT stops at the first wrong one, where
        // EXPECT could report hundreds.
        for (int t = 0; t < 16; ++t) {
            for (int c = 0; c < 4; ++c) {
                for (int s = 0; s < 10; ++s) {
                    ASSERT_EQ(set.PRate[t][c][s], 0) << t << " " << c << " " << s;
                    ASSERT_EQ(set.PTime[t][c][s], 0.0f) << t << " " << c << " " << s;
                }
            }
        }
        // Equal to the file baseline means nothing unsaved, and equal to the device baseline means
        // no group to mark. A reset has to move both along with the set.
        EXPECT_FALSE(SetsDiffer(set, model.FileBaseline));
        EXPECT_FALSE(SetsDiffer(set, model.DeviceBaseline));
        EXPECT_FALSE(model.FileChanged());

        EXPECT_EQ(Settings().Ui().cmbType->currentText(), QStringLiteral("0"));
        EXPECT_TRUE(Settings().Ui().optTemp[0]->isChecked()) << "℃";
        EXPECT_TRUE(Settings().Ui().optOutput[1]->isChecked()) << "BUSY";
        for (QCheckBox* box : Settings().Ui().chkBZ) {
            EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Settings().Ui().txtWarnSet[i]->text(), QStringLiteral("200"));
            EXPECT_EQ(Settings().Ui().txtAllTime[i]->text(), QStringLiteral("0.00"));
            EXPECT_EQ(UvCheck().Ui().txtChkRate[i]->text(), QStringLiteral("1"));
            // Looked at directly, because a changed check intensity is no unsaved change and
            // FileChanged() would not show it.
            EXPECT_EQ(set.ChkRate[i], 1);
        }
        for (QLineEdit* box : UvCheck().Ui().txtTuningPwr) {
            EXPECT_EQ(box->text(), QStringLiteral("0.00"));
        }
        EXPECT_EQ(Patterns().Ui().cmbTypeSet->currentText(), QStringLiteral("0"));
        EXPECT_EQ(Patterns().Ui().cmbCHSet->currentText(), QStringLiteral("1"));
        EXPECT_EQ(Patterns().Ui().txtPRate[0]->text(), QStringLiteral("0"));
        ExpectNoGroupMarked();
    }

    // Everything in the folder, hidden files included.
    std::vector<std::string> FolderEntries(const std::string& path) const {
        // Tests compare this list before and after a failed save, so a leftover temporary file
        // shows up. A directory is read in no fixed order, hence the sort.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    QString previousFolder_;
};

TEST_F(FileMenuTest, UnsavedChangesAreQuestionedAndNoKeepsEverything) {
    struct Case {
        const char* item;
        // A pointer to the member, so that the table can name the menu item and the loop looks it
        // up in the window's controls.
        QAction* MainControls::*action;
    };
    for (const Case& c :
         {Case{"Open", &MainControls::mnuFileOpen}, Case{"Close", &MainControls::mnuFileClose},
          Case{"Exit", &MainControls::mnuFileExit}}) {
        SCOPED_TRACE(c.item);
        // The answer No keeps the edits of the round before, so each round needs the defaults
        // back. Otherwise the click on chkBZ[4] would clear the box instead of checking it.
        window->ResetSetting();
        EditSettings();
        messages.clear();
        answers = {msg::kNo};
        // With No as the answer even Open must stop before its file dialog, which is why all three
        // items go through WithoutDialog.
        WithoutDialog(window->Ui().*c.action);

        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kDiscard);
        EXPECT_EQ(messages[0].buttons, msg::kYesNo);
        EXPECT_EQ(messages[0].icon, msg::kWarningIcon);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(model.FileChanged());
        EXPECT_EQ(model.WorkingSet.Temp, 1);
        EXPECT_EQ(model.WorkingSet.BZ[4], 1);
        EXPECT_EQ(model.WorkingSet.PRate[0][0][0], 50) << "the box was committed, and kept";
        EXPECT_TRUE(Settings().Ui().optTemp[1]->isChecked());
        EXPECT_EQ(Patterns().Ui().txtPRate[0]->text(), QStringLiteral("50"));
        EXPECT_EQ(ui::Background(Settings().Ui().lblTempUnit), ui::kBlue);
    }
}

TEST_F(FileMenuTest, UnchangedSettingsAreNotQuestioned) {
    // The dialog comes up straight away, with no question before it. Cancel then leaves the
    // settings unchanged, so the Close below has nothing to ask about either.
    WithDialog<frmFileOpen>(window->Ui().mnuFileOpen,
                            [](frmFileOpen& dialog) { dialog.CancelButton->click(); });
    WithoutDialog(window->Ui().mnuFileClose);
    EXPECT_TRUE(messages.empty());

    // Exit asks its own question instead.
    answers = {msg::kNo};
    window->Ui().mnuFileExit->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kEnd);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(FileMenuTest, DisplayOptionAndUvCheckValuesAreNoUnsavedChange) {
    // Online from the start, so that the last line can show that Close resets the settings without
    // dropping the connection.
    GoOnline();
    Settings().Ui().optDisp[2]->click();
    for (QLineEdit* box : UvCheck().Ui().txtChkRate) {
        box->setText(QStringLiteral("55"));
    }
    UvCheck().Ui().txtTuningPwr[3]->setText(QStringLiteral("3.5"));

    // The dialog is cancelled, yet 55 and 3.5 have reached the WorkingSet: the boxes are committed
    // before the dialog, whatever comes of it.
    WithDialog<frmFileOpen>(window->Ui().mnuFileOpen,
                            [](frmFileOpen& dialog) { dialog.CancelButton->click(); });
    EXPECT_EQ(model.WorkingSet.ChkRate[0], 55) << "committed by the Open";
    EXPECT_EQ(model.WorkingSet.TuningPwr[3], 3.5f);
    EXPECT_EQ(model.WorkingSet.Disp, 2);
    WithoutDialog(window->Ui().mnuFileClose);
    EXPECT_TRUE(messages.empty());

    // The Close started over: the check intensities are back at 1.
    ExpectDefaults();
    EXPECT_EQ(model.WorkingSet.Disp, 0);
    EXPECT_TRUE(window->IsOnline());
}

TEST_F(FileMenuTest, OpenShowsTheFileAndMarksNoGroup) {
    // Starts from a copy of the defaults, so that only the fields set below differ from them.
    ParameterSet file = model.WorkingSet;
    file.Type = 3;
    file.Temp = 1;
    file.Output = 0;
    file.BZ[2] = 1;
    file.WarnSet[0] = 12.345f; // more decimals than the field keeps
    file.AllTime[1] = 5.5f;
    file.PRate[0][0][0] = 40;
    file.PTime[0][0][0] = 1.5f;
    // Far from the cell that txtPRate[0] shows, [0][0][0], so the checks cover a part of the table
    // beyond the first box.
    file.PRate[9][3][7] = 100;
    const std::string path = folder.Path("a.bk7");
    ASSERT_TRUE(WriteSettingsFile(file, path, nullptr));

    // An unsaved edit, marked against the controller; the operator lets it go.
    Settings().Ui().optOutput[0]->click();
    ASSERT_EQ(ui::Background(Settings().Ui().lblOutput), ui::kBlue);
    answers = {msg::kYes};
    Open(QStringLiteral("a.bk7"));

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kDiscard);
    EXPECT_EQ(document.CurrentFile(), path);
    EXPECT_EQ(Title(), "a.bk7 - BrivonKT70");
    const ParameterSet& set = model.WorkingSet;
    EXPECT_EQ(set.Type, 3);
    EXPECT_EQ(set.WarnSet[0], 12.3f) << "normalised after the load";
    EXPECT_EQ(set.PRate[9][3][7], 100);
    EXPECT_FALSE(model.FileChanged()) << "the file baseline holds the normalised values";
    // The load moves the device baseline as well, which is why the blue mark on the output group
    // is gone afterwards.
    EXPECT_FALSE(SetsDiffer(set, model.DeviceBaseline));
    EXPECT_EQ(Settings().Ui().cmbType->currentText(), QStringLiteral("3"));
    EXPECT_TRUE(Settings().Ui().optTemp[1]->isChecked());
    EXPECT_TRUE(Settings().Ui().optOutput[0]->isChecked());
    EXPECT_TRUE(Settings().Ui().chkBZ[2]->isChecked());
    EXPECT_EQ(Settings().Ui().txtWarnSet[0]->text(), QStringLiteral("12.3"));
    EXPECT_EQ(Patterns().Ui().txtPRate[0]->text(), QStringLiteral("40"));
    ExpectNoGroupMarked();
}

TEST_F(FileMenuTest, CloseAndAFailedOpenStartOverFromTheDefaults) {
    folder.Write("broken.bk7", "\"FILE\",\"brivonkt70\",0,0,0,0,0,0,0,0,0,0,0,0,0\r\n");
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<QString> shown;
    };
    // Three ways to the same end state. The last column lists the boxes in their order: the
    // discard question, then for a failed open the error.
    const std::vector<Case> cases = {
        {"Close", [this] { WithoutDialog(window->Ui().mnuFileClose); }, {kDiscard}},
        {"Open of a file that is not a settings file",
         [this] { Open(QStringLiteral("broken.bk7")); },
         {kDiscard, kOpenFailed}},
        {"Open without a file chosen", [this] { Open(QString()); }, {kDiscard, kOpenFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->ResetSetting();
        // Gives the round a current file and a title. Afterwards the path must be empty again
        // while the title still names kept.bk7.
        SaveAs(window->Ui().mnuFileSaveAs, QStringLiteral("kept"));
        ASSERT_EQ(Title(), "kept.bk7 - BrivonKT70");
        EditSettings();
        model.WorkingSet.ChkRate = {5, 6, 7, 8};
        model.WorkingSet.TuningPwr[0] = 9.5f;
        // Shows the values just put into the model in the boxes of the page. Without it the boxes
        // would still hold the defaults, and ExpectDefaults could not tell whether the reset
        // refreshed them.
        window->uvCheckPage()->UvChkToCtl();
        // Moves the pattern page away from its first type and channel, so that their return to "0"
        // and "1" can be seen.
        Patterns().Ui().cmbTypeSet->setCurrentIndex(2);
        Patterns().Ui().cmbCHSet->setCurrentIndex(3);
        messages.clear();
        // One reply is enough: the error box that may follow has only an OK button.
        answers = {msg::kYes};

        c.act();

        ASSERT_EQ(messages.size(), c.shown.size());
        for (size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ(messages[i].text, c.shown[i]);
        }
        if (c.shown.size() > 1) {
            EXPECT_EQ(messages[1].buttons, msg::kOkOnly);
            EXPECT_EQ(messages[1].icon, msg::kErrorIcon);
        }
        ExpectDefaults();
        EXPECT_TRUE(document.CurrentFile().empty());
        EXPECT_EQ(Title(), "kept.bk7 - BrivonKT70") << "the title stays";
    }
}

TEST_F(FileMenuTest, SaveWithoutAFileProposesTemp) {
    QString proposed;
    // No reply is queued for the question about unread values; the fixture then answers so that
    // the save goes on.
    WithDialog<frmFileSave>(window->Ui().mnuFileSave, [&proposed](frmFileSave& dialog) {
        proposed = dialog.txtFileName->text();
        dialog.OKButton->click();
    });
    EXPECT_EQ(proposed, QStringLiteral("temp"));
    const std::string path = folder.Path("temp.bk7");
    EXPECT_EQ(document.CurrentFile(), path);
    EXPECT_EQ(Title(), "temp.bk7 - BrivonKT70");
    // The defaults were never read: asked first, and Yes saved them.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kNeverRead);
    ParameterSet saved;
    // Reads the file back, so that what is compared is what reached the disk and not what the
    // model believes was saved.
    ASSERT_TRUE(ReadSettingsFile(saved, path, nullptr));
    EXPECT_FALSE(SetsDiffer(saved, model.WorkingSet));
}

TEST_F(FileMenuTest, SaveAfterSaveAsWritesToTheSamePathWithoutAsking) {
    SaveAs(window->Ui().mnuFileSaveAs, QStringLiteral("b"));
    const std::string path = folder.Path("b.bk7");
    ASSERT_EQ(document.CurrentFile(), path);
    EditSettings();
    messages.clear(); // what was saved is the file's: no more question about the defaults

    // Must not open the save dialog, since a current file is known. The path is checked below to
    // be still b.bk7.
    WithoutDialog(window->Ui().mnuFileSave);

    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(model.FileChanged());
    EXPECT_EQ(document.CurrentFile(), path);
    ParameterSet saved;
    ASSERT_TRUE(ReadSettingsFile(saved, path, nullptr));
    EXPECT_EQ(saved.Temp, 1);
    EXPECT_EQ(saved.PRate[0][0][0], 50) << "the box being edited was saved";
}

TEST_F(FileMenuTest, SaveAsOntoAnExistingFileAsksAndNoLeavesItAlone) {
    struct Case {
        const char* name;
        mode_t mode;
    };
    // A read-only file and a name with a leading dot exist as much as a plain one, so each must
    // raise the question. All three modes let the owner read, which the comparison of the bytes
    // below needs.
    for (const Case& c : {Case{"old", 0644}, Case{"locked", 0444}, Case{".hidden", 0600}}) {
        SCOPED_TRACE(c.name);
        const std::string existing = std::string(c.name) + ".bk7";
        const std::string path = folder.Write(existing, "bytes that stay\r\n");
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        window->ResetSetting();
        // From the second round on first.bk7 is already there, so this save asks about overwriting
        // too. The messages are therefore cleared after it and not before.
        SaveAs(window->Ui().mnuFileSaveAs, QStringLiteral("first"));
        EditSettings();
        messages.clear();
        answers = {msg::kNo};

        SaveAs(window->Ui().mnuFileSaveAs, QString::fromLatin1(c.name));

        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kOverwrite);
        EXPECT_EQ(messages[0].buttons, msg::kYesNo);
        EXPECT_EQ(messages[0].icon, msg::kWarningIcon);
        // The old bytes show that nothing was written before the answer; a file emptied first and
        // questioned later would fail here.
        EXPECT_EQ(folder.Read(existing), "bytes that stay\r\n");
        EXPECT_EQ(document.CurrentFile(), folder.Path("first.bk7"));
        EXPECT_EQ(Title(), "first.bk7 - BrivonKT70");
        EXPECT_TRUE(model.FileChanged());
    }
}

TEST_F(FileMenuTest, SaveAsOntoAnExistingFileWithYesOverwritesIt) {
    const std::string path = folder.Write("old.bk7", "bytes to replace\r\n");
    EditSettings();
    // Two replies, because nothing has been saved yet: the first lets the unread defaults go to
    // the dialog, the second allows the overwriting.
    answers = {msg::kYes, msg::kYes};

    // Typed with its extension, which must not be added again to make old.bk7.bk7.
    SaveAs(window->Ui().mnuFileSaveAs, QStringLiteral("old.bk7"));

    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, kNeverRead) << "asked before the dialog";
    EXPECT_EQ(messages[1].text, kOverwrite);
    EXPECT_EQ(document.CurrentFile(), path);
    EXPECT_EQ(Title(), "old.bk7 - BrivonKT70");
    EXPECT_FALSE(model.FileChanged());
    ParameterSet saved;
    ASSERT_TRUE(ReadSettingsFile(saved, path, nullptr));
    EXPECT_FALSE(SetsDiffer(saved, model.WorkingSet));
}

TEST_F(FileMenuTest, SaveAsOntoAFolderFailsWithoutAskingAndChangesNothing) {
    SaveAs(window->Ui().mnuFileSaveAs, QStringLiteral("first"));
    // The dialog turns "sub" into sub.bk7, which is the name of this folder. It is made after the
    // first save, so that a current file exists for the failed one to leave alone.
    std::filesystem::create_directory(folder.Path("sub.bk7"));
    EditSettings();
    messages.clear();
    const std::vector<std::string> before = FolderEntries(folder.Path());

    SaveAs(window->Ui().mnuFileSaveAs, QStringLiteral("sub"));

    ASSERT_EQ(messages.size(), 1u) << "a folder is no file to overwrite";
    EXPECT_EQ(messages[0].text, kSaveFailed);
    EXPECT_EQ(messages[0].buttons, msg::kOkOnly);
    EXPECT_EQ(messages[0].icon, msg::kErrorIcon);
    EXPECT_EQ(document.CurrentFile(), folder.Path("first.bk7"));
    EXPECT_EQ(Title(), "first.bk7 - BrivonKT70");
    EXPECT_TRUE(model.FileChanged());
    EXPECT_EQ(FolderEntries(folder.Path()), before) << "no file left behind";
    // Nothing was put inside the folder either, which the listing of its parent would not show.
    EXPECT_TRUE(FolderEntries(folder.Path("sub.bk7")).empty());
}

TEST_F(FileMenuTest, SpecialFilesAreNeitherReplacedNorWaitedFor) {
    SaveAs(window->Ui().mnuFileSaveAs, QStringLiteral("first"));
    const SpecialFiles special(folder);
    // Without this an empty list would let the loop pass with nothing checked.
    ASSERT_FALSE(special.All().empty());
    EditSettings();
    for (const SpecialFile& file : special.All()) {
        SCOPED_TRACE(file.label);
        messages.clear();
        // Cuts the folder and its slash off the path, then the four characters of .bk7, which the
        // dialog adds again. With the folder /tmp/d, /tmp/d/pipe.bk7 becomes "pipe.bk7" and then
        // "pipe".
        const std::string name = file.path.substr(folder.Path().size() + 1);
        SaveAs(window->Ui().mnuFileSaveAs, QString::fromStdString(name.substr(0, name.size() - 4)));

        ASSERT_EQ(messages.size(), 1u) << "no question about overwriting what is never replaced";
        EXPECT_EQ(messages[0].text, kSaveFailed);
        EXPECT_EQ(messages[0].icon, msg::kErrorIcon);
        // The kind of file is looked up again, because a save that writes a new file and renames
        // it over the old one would leave a regular file here.
        EXPECT_EQ(SpecialFiles::TypeAt(file.path), file.type);
        EXPECT_EQ(document.CurrentFile(), folder.Path("first.bk7"));
        EXPECT_EQ(Title(), "first.bk7 - BrivonKT70");
        EXPECT_TRUE(model.FileChanged());

        // A FIFO without a writer must fail the load at once, not freeze the window.
        messages.clear();
        // Called on the document itself, where a failed load keeps the current file. The menu's
        // Open goes further and starts over from the defaults.
        EXPECT_FALSE(document.LoadSettingsFile(file.path));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kOpenFailed);
        EXPECT_EQ(document.CurrentFile(), folder.Path("first.bk7"));
    }
}

TEST_F(FileMenuTest, SaveToAPathThatCannotBeWrittenChangesNothing) {
    // The current file's folder is replaced by a regular file: nothing can be written there.
    const std::string path = folder.Path("data/a.bk7");
    std::filesystem::create_directory(folder.Path("data"));
    // Saves without the menu, so the file baseline is set by hand on the next line. The path
    // becomes the current file, and the Save further down therefore needs no dialog.
    ASSERT_TRUE(document.SaveSettingsFile(path));
    model.SetFileBaseline();
    std::filesystem::remove_all(folder.Path("data"));
    // A regular file in the folder's place stops the save even for root, whom missing write
    // permission would not stop.
    folder.Write("data", "a plain file\n");
    EditSettings();
    const std::vector<std::string> before = FolderEntries(folder.Path());

    WithoutDialog(window->Ui().mnuFileSave);

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kSaveFailed);
    EXPECT_EQ(document.CurrentFile(), path);
    EXPECT_EQ(Title(), "a.bk7 - BrivonKT70");
    EXPECT_TRUE(model.FileChanged());
    EXPECT_EQ(folder.Read("data"), "a plain file\n");
    EXPECT_EQ(FolderEntries(folder.Path()), before);
}

TEST_F(FileMenuTest, NamesWithSpacesAndJapaneseSaveAndLoad) {
    // Holds spaces, kanji and half-width kana. The name must reach the disk unchanged, since the
    // path below is compared with it as it stands.
    const QString name = QStringLiteral("設定 ﾃｽﾄ 1");
    EditSettings();
    SaveAs(window->Ui().mnuFileSaveAs, name);
    messages.clear();
    const std::string path = folder.Path("設定 ﾃｽﾄ 1.bk7");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(document.CurrentFile(), path);
    EXPECT_EQ(Title(), "設定 ﾃｽﾄ 1.bk7 - BrivonKT70");

    // Puts the defaults back, so that the values seen after the Open can only have come from the
    // file.
    WithoutDialog(window->Ui().mnuFileClose);
    ASSERT_EQ(model.WorkingSet.Temp, 0);
    Open(name + QStringLiteral(".bk7"));

    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(document.CurrentFile(), path);
    EXPECT_EQ(model.WorkingSet.Temp, 1);
    EXPECT_EQ(model.WorkingSet.BZ[4], 1);
    EXPECT_EQ(model.WorkingSet.PRate[0][0][0], 50);
    EXPECT_TRUE(Settings().Ui().optTemp[1]->isChecked());
    EXPECT_FALSE(model.FileChanged());
}

TEST_F(FileMenuTest, RecentFilesOpenAsFileOpenDoesAndAGoneOneIsGreyed) {
    // The keys are shortcuts of the items; their captions stay the designed texts.
    struct Key {
        QAction* item;
        QKeySequence key;
    };
    for (const Key& k :
         {Key{window->Ui().mnuFileOpen, QKeySequence(Qt::CTRL | Qt::Key_O)},
          Key{window->Ui().mnuFileSave, QKeySequence(Qt::CTRL | Qt::Key_S)},
          Key{window->Ui().mnuFileSaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}}) {
        // An item may have several shortcuts, so the key only has to be among them.
        EXPECT_TRUE(k.item->shortcuts().contains(k.key)) << k.item->text().toStdString();
        EXPECT_FALSE(k.item->text().contains(QLatin1String("Ctrl")))
            << k.item->text().toStdString();
    }

    // The submenu is brought up to date when the File menu is about to show, so the signal is sent
    // by hand without opening the menu. Each entry gives the path kept in the action's data and
    // whether it can be chosen.
    auto shownFiles = [this] {
        emit window->Ui().mnuFile->aboutToShow();
        std::vector<std::pair<QString, bool>> files;
        for (const QAction* action : window->Ui().mnuFileRecent->actions()) {
            files.emplace_back(action->data().toString(), action->isEnabled());
        }
        return files;
    };
    const QString one = QString::fromStdString(folder.Path("one.bk7"));
    const QString two = QString::fromStdString(folder.Path("two & more.bk7"));
    ASSERT_EQ(shownFiles().size(), 1u) << "an empty list shows one greyed line";
    EXPECT_FALSE(shownFiles()[0].second);

    // Saved and opened files come first, newest first.
    SaveAs(window->Ui().mnuFileSaveAs, QStringLiteral("one"));
    SaveAs(window->Ui().mnuFileSaveAs, QStringLiteral("two & more"));
    using Shown = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(shownFiles(), (Shown{{two, true}, {one, true}}));
    Open(QStringLiteral("one.bk7"));
    // Opening a listed file moves it to the front. It is not added a second time, so the list
    // still has two lines.
    EXPECT_EQ(shownFiles(), (Shown{{one, true}, {two, true}}));
    // The line starts with its number as the access key. Qt reads a single & as the mark of such a
    // key, so the one in the name is doubled: "two & more.bk7" appears in the text as "two &&
    // more.bk7". replace() changes the string in place, hence the copy of two.
    EXPECT_EQ(window->Ui().mnuFileRecent->actions()[1]->text(),
              QStringLiteral("&2 ") + QString(two).replace(QLatin1String("&"), QLatin1String("&&")))
        << "a file name is shown as it is";
    // The configuration holds the same paths in the same order as the menu.
    EXPECT_EQ(config.ReadRecentFiles(),
              (std::vector<std::string>{folder.Path("one.bk7"), folder.Path("two & more.bk7")}));

    // A file gone since stays in the list, greyed.
    std::filesystem::remove(folder.Path("two & more.bk7"));
    // Whether a file exists is looked up anew when the menu shows, since nothing told the console
    // about the removal.
    EXPECT_EQ(shownFiles(), (Shown{{one, true}, {two, false}}));

    // Opening one from the list asks about unsaved changes as File > Open does: No keeps them.
    ASSERT_TRUE(WriteSettingsFile(model.WorkingSet, folder.Path("one.bk7"), nullptr));
    EditSettings();
    messages.clear();
    answers = {msg::kNo};
    // The first action is one.bk7, the newest. After No it must still load nothing, so the edits
    // stay and the same action can be tried again with Yes.
    window->Ui().mnuFileRecent->actions()[0]->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kDiscard);
    EXPECT_TRUE(model.FileChanged());
    answers = {msg::kYes};
    window->Ui().mnuFileRecent->actions()[0]->trigger();
    EXPECT_FALSE(model.FileChanged()) << "the file was loaded";
    EXPECT_EQ(document.CurrentFile(), folder.Path("one.bk7"));
    EXPECT_EQ(Title(), "one.bk7 - BrivonKT70");
}

} // namespace
} // namespace kt70::test
