// The file open and save dialogs: their windows, where they open, what the three lists show and
// how they follow each other, and the path OK gives.

#include "FileDialogs.h"
#include "FileLists.h"
#include "TempFolder.h"
#include "UiKit.h"
#include "model/Language.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/fsuid.h>

#include <filesystem>
#include <functional>
#include <ostream>

// Paths in failure messages as text, not as bytes.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kt70 {
namespace {

namespace fs = std::filesystem;

// Kept for the whole run, since the table of language cases below holds the addresses of both
// objects.
const LanguageFile kJapanese{KT70_SOURCE_DIR "/lang/BrivonKT70.lng"};
const LanguageFile kEnglish{KT70_SOURCE_DIR "/lang/BrivonKT70.en.lng"};

QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts.append(list->item(i)->text());
    }
    return texts;
}

// For lists whose order is not under test. QString sorts by code unit, so Japanese names come
// after ASCII ones; the expected list has to be written in that order.
QStringList SortedTexts(const QListWidget* list) {
    QStringList texts = Texts(list);
    texts.sort();
    return texts;
}

// The full paths the folder list offers, top to bottom.
QStringList FolderPaths(const QListWidget* list) {
    QStringList paths;
    for (int i = 0; i < list->count(); ++i) {
        // The path is kept in the item's Qt::UserRole data, apart from the text shown. An item
        // without one gives an empty string and so fails the comparison.
        paths.append(list->item(i)->data(Qt::UserRole).toString());
    }
    return paths;
}

// Gives null when the name is not listed. Click and DoubleClick turn that into a failure, while
// other checks use it to show that a file is absent.
QListWidgetItem* FileItem(const QListWidget* list, const QString& name) {
    const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

// Finds a folder by its full path and gives null if it is not offered. Look the item up again
// after each step: items belong to the list and are deleted when it is cleared.
QListWidgetItem* FolderItem(const QListWidget* list, const QString& path) {
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole).toString() == path) {
            return list->item(i);
        }
    }
    return nullptr;
}

// Item views take mouse events on their viewport, and visualItemRect() is in viewport coordinates,
// so both must go together. A failed ASSERT leaves only this helper; the caller carries on.
void Click(QListWidget* list, QListWidgetItem* item) {
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// What the window system delivers for a double-click: press, release, double-click, release.
void DoubleClick(QListWidget* list, QListWidgetItem* item) {
    ASSERT_NE(item, nullptr);
    // The point is worked out before the first press, because a handler of the first click may
    // refill the list and delete the item. The later events go by position and never touch the
    // item again.
    const QPoint at = list->visualItemRect(item).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
}

// Shows the dialog modally, as the file menu does, and lets act work the open window; act must
// answer it. Returns what exec() returns.
int RunModal(QDialog& dialog, const std::function<void()>& act) {
    // The timer is set before exec() blocks and fires once the dialog's own event loop runs.
    // Capturing by reference is sound because dialog and act both outlive that call.
    QTimer::singleShot(0, &dialog, [&dialog, &act] {
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        // Focus moves need an active window, which the offscreen platform does not give.
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
        act();
        // A failed ASSERT inside act returns early without answering, and exec() would then wait
        // for ever. The -1 is neither Accepted (1) nor Rejected (0), so a caller that checks the
        // answer fails too.
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the dialog was left open";
            dialog.done(-1);
        }
    });
    return dialog.exec();
}

// The process's current folder as the lists spell it.
QString CurrentFolder() {
    // Paths are compared as text, so the expected one has to be normalised. cleanPath() works on
    // the text alone and does not resolve symbolic links.
    return QDir::cleanPath(QDir::currentPath());
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own tree and
// may add, remove or lock folders without disturbing the next one.
class FileDialogTest : public ::testing::Test {
protected:
    FileDialogTest() {
        // Seven files lie directly in data/, and only four of them count as settings files.
        // notes.txt, upper.BK7 and a.bk7.txt are there to be left out: wrong ending, wrong case,
        // and the ending not at the end.
        for (const char* name : {"data/a.bk7", "data/b.bk7", "data/with space.bk7",
                                 "data/日本語.bk7", "data/notes.txt", "data/upper.BK7",
                                 "data/a.bk7.txt", "data/sub/s.bk7", "data/設定 フォルダ/t.bk7"}) {
            folder.Write(name, "x");
        }
        fs::create_directories(folder.Path("data/sub/deeper"));
        // decodeName() turns the path's bytes into text the way Qt does for file names. The folder
        // member is already built here, since members are initialised before the constructor's
        // body runs.
        data = QFile::decodeName(QByteArray::fromStdString(folder.Path("data")));
    }

    // The settings files of data/, and nothing with another ending or another case.
    const QStringList dataFiles = {QStringLiteral("a.bk7"), QStringLiteral("b.bk7"),
                                   QStringLiteral("with space.bk7"), QStringLiteral("日本語.bk7")};

    test::TempFolder folder;
    QString data;
};

// Needs no files, so it does without the fixture. Expected sizes go through the same ui::Px and
// ui::TwipsRect conversions as the numbers of the design, so the checks are not tied to one pixel
// scale.
TEST(FileDialogWindows, AreBuiltAsDesignedWithTextsFromTheLanguageFile) {
    struct Case {
        const LanguageFile* language;
        const char* openTitle;
        const char* saveTitle;
        const char* cancel;
        const char* fileName;
        const char* fileKind;
    };
    const Case cases[] = {
        {&kJapanese, "ファイル開く", "ファイル保存", "ｷｬﾝｾﾙ", "ファイル名：", "ファイルの種類："},
        {&kEnglish, "Open File", "Save File", "Cancel", "File name:", "File type:"},
    };
    // Equal minimum and maximum sizes are what stop the user from resizing the window. The close
    // button has to stay, as closing the window is one of the ways to give up.
    const auto fixedFrame = [](const QDialog& dialog) {
        const Qt::WindowFlags flags = dialog.windowFlags();
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openTitle);
        frmFileOpen open(nullptr, *c.language, "");
        EXPECT_EQ(open.windowTitle(), QString::fromUtf8(c.openTitle));
        EXPECT_EQ(open.size(), QSize(ui::Px(5790), ui::Px(4440)));
        fixedFrame(open);
        EXPECT_EQ(open.drvOpen->geometry(), ui::TwipsRect(120, 120, 4155, 300));
        EXPECT_EQ(open.dirOpen->geometry(), ui::TwipsRect(120, 480, 4155, 1770));
        EXPECT_EQ(open.filOpen->geometry(), ui::TwipsRect(120, 2280, 4155, 1350));
        EXPECT_EQ(open.OKButton->geometry(), ui::TwipsRect(4440, 120, 1215, 375));
        EXPECT_EQ(open.CancelButton->geometry(), ui::TwipsRect(4440, 660, 1215, 375));
        EXPECT_EQ(open.OKButton->text(), QStringLiteral("OK"));
        EXPECT_EQ(open.CancelButton->text(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(open.lblFileKindName->text(), QString::fromUtf8(c.fileKind));
        EXPECT_EQ(open.lblFileKindName->pos(), QPoint(ui::Px(180), ui::Px(4140)));
        EXPECT_EQ(open.lblFileKind->text(), QStringLiteral("BrivonKT70 File (*.bk7)"));
        EXPECT_EQ(open.lblFileKind->geometry(), ui::TwipsRect(1680, 4080, 2595, 315));
        EXPECT_NE(open.lblFileKind->frameShape(), QFrame::NoFrame);
        // A push button in a QDialog is autoDefault unless told otherwise, and Enter would then
        // press it. EnterEscapeAndAnEmptyNameLeaveTheDialogOpen relies on this being off for both
        // buttons.
        EXPECT_FALSE(open.OKButton->autoDefault() || open.CancelButton->autoDefault());

        frmFileSave save(nullptr, *c.language, "");
        EXPECT_EQ(save.windowTitle(), QString::fromUtf8(c.saveTitle));
        // The save window is 435 units taller than the open one (4875 against 4440), which makes
        // room for the name row. The file type row moves down by 360, its label from 4140 to 4500.
        EXPECT_EQ(save.size(), QSize(ui::Px(5790), ui::Px(4875)));
        fixedFrame(save);
        EXPECT_EQ(save.dirSave->geometry(), ui::TwipsRect(120, 480, 4155, 1770));
        EXPECT_EQ(save.CancelButton->text(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(save.lblFileName->text(), QString::fromUtf8(c.fileName));
        EXPECT_EQ(save.lblFileName->pos(), QPoint(ui::Px(180), ui::Px(4140)));
        EXPECT_EQ(save.txtFileName->geometry(), ui::TwipsRect(1680, 4080, 2595, 315));
        EXPECT_EQ(save.lblFileKindName->pos(), QPoint(ui::Px(180), ui::Px(4500)));
        EXPECT_EQ(save.lblFileKind->geometry(), ui::TwipsRect(1680, 4440, 2595, 315));
        EXPECT_EQ(save.lblFileKind->text(), QStringLiteral("BrivonKT70 File (*.bk7)"));
    }
}

TEST_F(FileDialogTest, BothOpenInTheFolderOfAnAbsoluteCurrentFile) {
    struct Case {
        std::string currentFile;
        QString folder;
        QString name;
    };
    // Blanks after the name are dropped, a path ending in a slash gives a folder and no name, and
    // a file in the root gives "/" rather than an empty folder. Only the folder has to exist:
    // nothing here creates /x.bk7.
    const Case cases[] = {
        {folder.Path("data/a.bk7"), data, QStringLiteral("a.bk7")},
        {folder.Path("data/日本語.bk7  "), data, QStringLiteral("日本語.bk7")},
        {folder.Path("data/sub/"), data + QStringLiteral("/sub"), QString()},
        {"/x.bk7", QStringLiteral("/"), QStringLiteral("x.bk7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currentFile);
        // The mount point is asked for at run time, because the temporary folder may lie on a file
        // system of its own and not on the root one.
        const QString drive = QStorageInfo(c.folder).rootPath();
        frmFileOpen open(nullptr, kJapanese, c.currentFile);
        EXPECT_EQ(open.lists->Path(), c.folder);
        EXPECT_EQ(open.drvOpen->currentData().toString(), drive);
        // currentItem() is null when no row is current, and the next line reads through it.
        ASSERT_NE(open.dirOpen->currentItem(), nullptr);
        EXPECT_EQ(open.dirOpen->currentItem()->data(Qt::UserRole).toString(), c.folder);

        frmFileSave save(nullptr, kJapanese, c.currentFile);
        EXPECT_EQ(save.lists->Path(), c.folder);
        EXPECT_EQ(save.drvSave->currentData().toString(), drive);
        EXPECT_EQ(save.txtFileName->text(), c.name);
    }
}

TEST_F(FileDialogTest, TheListsShowTheWayDownTheSubfoldersAndOnlyTheSettingsFiles) {
    frmFileOpen open(nullptr, kJapanese, folder.Path("data/a.bk7"));
    EXPECT_EQ(SortedTexts(open.filOpen), dataFiles);

    // From the root down to data/, then its subfolders.
    QStringList expected{QStringLiteral("/")};
    QString path;
    // Builds each step of the way: for /tmp/x/data the list becomes "/", "/tmp", "/tmp/x" and
    // "/tmp/x/data". SkipEmptyParts drops the empty piece before the leading slash, which would
    // otherwise add a stray entry.
    for (const QString& part : data.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        expected.append(path);
    }
    QStringList subfolders{data + QStringLiteral("/sub"), data + QStringLiteral("/設定 フォルダ")};
    QStringList shown = FolderPaths(open.dirOpen);
    // The count also proves that only direct subfolders are offered: sub/deeper exists but is not
    // expected. Stopping here keeps the slices below from being compared against a list of the
    // wrong length.
    ASSERT_EQ(shown.size(), expected.size() + subfolders.size()) << shown.join(u'|').toStdString();
    EXPECT_EQ(shown.mid(0, expected.size()), expected);
    // The way down must come in exact order, but the subfolders are sorted on both sides, so their
    // order in the list is left open.
    QStringList shownSubfolders = shown.mid(expected.size());
    shownSubfolders.sort();
    subfolders.sort();
    EXPECT_EQ(shownSubfolders, subfolders);

    // The drives: the root first, every one a folder.
    ASSERT_GT(open.drvOpen->count(), 0);
    EXPECT_EQ(open.drvOpen->itemData(0).toString(), QStringLiteral("/"));
    for (int i = 0; i < open.drvOpen->count(); ++i) {
        EXPECT_TRUE(QFileInfo(open.drvOpen->itemData(i).toString()).isDir()) << i;
    }
}

TEST_F(FileDialogTest, WithoutAnAbsoluteCurrentFileBothStayInTheCurrentFolder) {
    // Empty, blank, a bare name, a relative path, and an absolute path whose folder is gone.
    const std::string cases[] = {"", "   ", "a.bk7", "data/a.bk7", folder.Path("gone/a.bk7")};
    // The relative data/a.bk7 does exist below the temporary folder, yet nothing leads there: a
    // relative path is not looked up, it is ignored.
    for (const std::string& currentFile : cases) {
        SCOPED_TRACE(currentFile);
        frmFileOpen open(nullptr, kJapanese, currentFile);
        EXPECT_EQ(open.lists->Path(), CurrentFolder());
        frmFileSave save(nullptr, kJapanese, currentFile);
        EXPECT_EQ(save.lists->Path(), CurrentFolder());
        // A current file that is ignored gives no name either, not even when it is a bare "a.bk7".
        EXPECT_EQ(save.txtFileName->text(), QString());
    }
}

TEST_F(FileDialogTest, TheFileMenusProposedNameStandsAndIsSaved) {
    frmFileSave save(nullptr, kJapanese, "");
    // The name is set before the dialog is shown, so the first check inside RunModal proves that
    // showing the window does not overwrite it.
    save.txtFileName->setText(QStringLiteral("temp"));
    const int answer = RunModal(save, [&save] {
        EXPECT_EQ(save.txtFileName->text(), QStringLiteral("temp"));
        save.OKButton->click();
    });
    EXPECT_EQ(answer, QDialog::Accepted);
    // filePath() puts in a slash only where one is needed, so the expected path is right even if
    // the tests run in the root folder.
    EXPECT_EQ(save.SaveDialogResult, QDir(CurrentFolder()).filePath(QStringLiteral("temp.bk7")));
}

TEST_F(FileDialogTest, OpenGivesTheFolderAndTheSelectedFile) {
    struct Case {
        std::string currentFile;
        QString select; ///< empty: no file selected
        QString result;
    };
    // The current file is not preselected: with b.bk7 as current file and no click, OK is still
    // accepted and gives the folder with a slash at its end. In the root that is "/" and not "//".
    const Case cases[] = {
        {folder.Path("data/b.bk7"), QStringLiteral("a.bk7"), data + QStringLiteral("/a.bk7")},
        {folder.Path("data/b.bk7"), QStringLiteral("with space.bk7"),
         data + QStringLiteral("/with space.bk7")},
        {folder.Path("data/b.bk7"), QStringLiteral("日本語.bk7"),
         data + QStringLiteral("/日本語.bk7")},
        {folder.Path("data/b.bk7"), QString(), data + QStringLiteral("/")},
        {"/x.bk7", QString(), QStringLiteral("/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select.toStdString());
        frmFileOpen open(nullptr, kJapanese, c.currentFile);
        const int answer = RunModal(open, [&open, &c] {
            // With an empty select the file list is left untouched, which is the case of pressing
            // OK straight away.
            if (!c.select.isEmpty()) {
                Click(open.filOpen, FileItem(open.filOpen, c.select));
            }
            open.OKButton->click();
        });
        EXPECT_EQ(answer, QDialog::Accepted);
        EXPECT_EQ(open.OpenDialogResult, c.result);
    }
}

TEST_F(FileDialogTest, SaveAddsTheEndingUnlessTheNameEndsInItExactly) {
    struct Case {
        std::string currentFile;
        QString name;
        QString result;
    };
    // The comparison of the ending respects case: "test.bk7" stays as it is, but "test.BK7"
    // becomes "test.BK7.bk7". The folder comes from the current file, while its name is replaced
    // by the one typed.
    const Case cases[] = {
        {folder.Path("data/a.bk7"), QStringLiteral("test"), data + QStringLiteral("/test.bk7")},
        {folder.Path("data/a.bk7"), QStringLiteral("test.bk7"), data + QStringLiteral("/test.bk7")},
        {folder.Path("data/a.bk7"), QStringLiteral("test.BK7"),
         data + QStringLiteral("/test.BK7.bk7")},
        {folder.Path("data/a.bk7"), QStringLiteral("設定 1"), data + QStringLiteral("/設定 1.bk7")},
        {"/x.bk7", QStringLiteral("test"), QStringLiteral("/test.bk7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        frmFileSave save(nullptr, kJapanese, c.currentFile);
        const int answer = RunModal(save, [&save, &c] {
            save.txtFileName->setText(c.name);
            save.OKButton->click();
        });
        EXPECT_EQ(answer, QDialog::Accepted);
        EXPECT_EQ(save.SaveDialogResult, c.result);
    }
}

TEST_F(FileDialogTest, CancelAndTheCloseBoxGiveTheEmptyResult) {
    // Both dialogs are answered through their common base QDialog. The button is therefore found
    // by its object name, which both windows must keep as "CancelButton".
    const std::function<void(QDialog&)> ways[] = {
        [](QDialog& dialog) {
            dialog.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
        },
        [](QDialog& dialog) { dialog.close(); },
    };
    for (const auto& answer : ways) {
        frmFileOpen open(nullptr, kJapanese, folder.Path("data/a.bk7"));
        EXPECT_EQ(RunModal(open,
                           [&] {
                               // A file is selected first, so the empty result shows that a
                               // selection does not slip through when the dialog is given up.
                               Click(open.filOpen, FileItem(open.filOpen, QStringLiteral("a.bk7")));
                               answer(open);
                           }),
                  QDialog::Rejected);
        EXPECT_EQ(open.OpenDialogResult, QString());

        frmFileSave save(nullptr, kJapanese, folder.Path("data/a.bk7"));
        // The save dialog starts with a.bk7 in its name field. Without a name there, an empty
        // result would prove little.
        ASSERT_FALSE(save.txtFileName->text().isEmpty());
        EXPECT_EQ(RunModal(save, [&] { answer(save); }), QDialog::Rejected);
        EXPECT_EQ(save.SaveDialogResult, QString());
    }
}

TEST_F(FileDialogTest, EnterEscapeAndAnEmptyNameLeaveTheDialogOpen) {
    frmFileOpen open(nullptr, kJapanese, folder.Path("data/a.bk7"));
    // The answer is not checked, because the point is that the window survives every key. The
    // click on Cancel at the end is what lets exec() return.
    RunModal(open, [&open] {
        Click(open.filOpen, FileItem(open.filOpen, QStringLiteral("a.bk7")));
        // Escape anywhere, Enter on the buttons: no answer. (Enter on a selected file is OK.)
        struct Press {
            QWidget* target;
            Qt::Key key;
        };
        // A plain QDialog closes on Escape and presses its default button on Enter, so both habits
        // have to be held back. Enter on the Cancel button must not cancel either.
        for (const Press press :
             {Press{open.filOpen, Qt::Key_Escape}, Press{open.OKButton, Qt::Key_Return},
              Press{open.OKButton, Qt::Key_Enter}, Press{open.OKButton, Qt::Key_Escape},
              Press{open.CancelButton, Qt::Key_Return}}) {
            press.target->setFocus();
            QTest::keyClick(press.target, press.key);
            EXPECT_TRUE(open.isVisible())
                << press.target->objectName().toStdString() << " " << press.key;
        }
        // Enter on the file list with nothing selected chooses nothing.
        open.filOpen->clearSelection();
        // clearSelection() keeps the current row, so the list still has a current item here. Enter
        // has to go by the selection, not by that row.
        open.filOpen->setFocus();
        QTest::keyClick(open.filOpen, Qt::Key_Return);
        EXPECT_TRUE(open.isVisible()) << "Enter without a file";
        open.CancelButton->click();
    });
    EXPECT_EQ(open.OpenDialogResult, QString());

    frmFileSave save(nullptr, kJapanese, "");
    RunModal(save, [&save] {
        ASSERT_TRUE(save.txtFileName->text().isEmpty());
        save.OKButton->click();
        EXPECT_TRUE(save.isVisible()) << "OK without a name";
        // With "x" in the field OK would be accepted, so if Enter leaves the window open now, it
        // is not for want of a name.
        QTest::keyClicks(save.txtFileName, QStringLiteral("x"));
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            QTest::keyClick(save.txtFileName, key);
            EXPECT_TRUE(save.isVisible()) << key;
        }
        save.CancelButton->click();
    });
    // The typed "x" is still in the field when Cancel is pressed and must not reach the result.
    EXPECT_EQ(save.SaveDialogResult, QString());
}

TEST_F(FileDialogTest, EnterOrADoubleClickOnAFileActsAsOk) {
    const QString file = QStringLiteral("with space.bk7");
    const QString chosen = data + QLatin1Char('/') + file;
    // Each way gets new dialogs, so the double-click pass cannot profit from a selection left by
    // the Enter pass.
    for (const bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "double-click");
        frmFileOpen open(nullptr, kJapanese, folder.Path("data/a.bk7"));
        EXPECT_EQ(RunModal(open,
                           [&] {
                               QListWidgetItem* item = FileItem(open.filOpen, file);
                               if (enter) {
                                   Click(open.filOpen, item);
                                   open.filOpen->setFocus();
                                   QTest::keyClick(open.filOpen, Qt::Key_Return);
                               } else {
                                   DoubleClick(open.filOpen, item);
                               }
                           }),
                  QDialog::Accepted);
        EXPECT_EQ(open.OpenDialogResult, chosen);

        // The save dialog takes the file's name, as OK after a click on it does.
        frmFileSave save(nullptr, kJapanese, folder.Path("data/a.bk7"));
        EXPECT_EQ(RunModal(save,
                           [&] {
                               QListWidgetItem* item = FileItem(save.filSave, file);
                               if (enter) {
                                   Click(save.filSave, item);
                                   save.filSave->setFocus();
                                   // Key_Enter is the key on the number pad and Key_Return the
                                   // main one. The open dialog is tried with Return and the save
                                   // dialog with Enter, so the lists have to take both.
                                   QTest::keyClick(save.filSave, Qt::Key_Enter);
                               } else {
                                   DoubleClick(save.filSave, item);
                               }
                           }),
                  QDialog::Accepted);
        // The name field began as a.bk7, so this path also proves that the activated file replaced
        // the proposed name before the dialog closed.
        EXPECT_EQ(save.SaveDialogResult, chosen);
    }
}

TEST_F(FileDialogTest, AClickOnAFileInTheSaveDialogProposesItsNameSelected) {
    frmFileSave save(nullptr, kJapanese, folder.Path("data/a.bk7"));
    RunModal(save, [&save] {
        // A click on a file moves the focus on to the name field with the whole name selected, so
        // that typing replaces it at once.
        Click(save.filSave, FileItem(save.filSave, QStringLiteral("with space.bk7")));
        EXPECT_EQ(save.txtFileName->text(), QStringLiteral("with space.bk7"));
        EXPECT_TRUE(save.txtFileName->hasFocus());
        EXPECT_EQ(save.txtFileName->selectedText(), save.txtFileName->text());

        // Taking the focus again by a click selects the whole name again.
        save.filSave->setFocus();
        // A mouse press in a line edit normally places the cursor and drops the selection. The
        // name therefore has to be selected after the press is handled; selecting it only on
        // focus-in would be undone.
        QTest::mouseClick(save.txtFileName, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(save.txtFileName->hasFocus());
        EXPECT_EQ(save.txtFileName->selectedText(), QStringLiteral("with space.bk7"));
        save.OKButton->click();
    });
    EXPECT_EQ(save.SaveDialogResult, data + QStringLiteral("/with space.bk7"));
}

TEST_F(FileDialogTest, ADoubleClickOpensAFolderAndAClickRereadsTheFiles) {
    const QString sub = data + QStringLiteral("/設定 フォルダ");
    frmFileOpen open(nullptr, kJapanese, folder.Path("data/a.bk7"));
    RunModal(open, [&] {
        DoubleClick(open.dirOpen, FolderItem(open.dirOpen, sub));
        EXPECT_EQ(open.lists->Path(), sub);
        // The list holds the opened folder's files alone; nothing of data/ is left over.
        EXPECT_EQ(Texts(open.filOpen), QStringList{QStringLiteral("t.bk7")});
        EXPECT_EQ(open.dirOpen->currentItem()->data(Qt::UserRole).toString(), sub);

        // Back up through the way down; a click alone opens nothing but re-reads the files.
        DoubleClick(open.dirOpen, FolderItem(open.dirOpen, data));
        ASSERT_EQ(open.lists->Path(), data);
        folder.Write("data/new.bk7", "x");
        // The file is on disk but not in the list: the list shows what was there when it was last
        // read and does not watch the folder.
        EXPECT_EQ(FileItem(open.filOpen, QStringLiteral("new.bk7")), nullptr);
        // The click lands on sub, but the files read again are those of data, the folder that is
        // open. That is why new.bk7 appears and the path does not change.
        Click(open.dirOpen, FolderItem(open.dirOpen, data + QStringLiteral("/sub")));
        EXPECT_EQ(open.lists->Path(), data);
        EXPECT_NE(FileItem(open.filOpen, QStringLiteral("new.bk7")), nullptr);

        Click(open.filOpen, FileItem(open.filOpen, QStringLiteral("new.bk7")));
        open.OKButton->click();
    });
    // The result is built from the open folder, data, even though sub was the folder clicked last.
    EXPECT_EQ(open.OpenDialogResult, data + QStringLiteral("/new.bk7"));
}

TEST_F(FileDialogTest, AVanishedFolderMovesTheListsUpToTheNearestFolderLeft) {
    // d.bk7 is never created. Only its folder has to exist for the dialogs to open there.
    const std::string deeper = folder.Path("data/sub/deeper/d.bk7");
    const QString deeperFolder = data + QStringLiteral("/sub/deeper");

    frmFileOpen open(nullptr, kJapanese, deeper);
    RunModal(open, [&] {
        ASSERT_EQ(open.lists->Path(), deeperFolder);
        // Takes the open folder and its parent away while the lists still show both.
        fs::remove_all(folder.Path("data/sub"));
        // data is still listed as part of the way down. The click makes the dialog read again,
        // find its folder gone and climb from sub/deeper past sub to data, the first one left.
        Click(open.dirOpen, FolderItem(open.dirOpen, data));
        EXPECT_EQ(open.lists->Path(), data);
        EXPECT_EQ(FolderItem(open.dirOpen, data + QStringLiteral("/sub")), nullptr);
        EXPECT_EQ(SortedTexts(open.filOpen), dataFiles);
        open.OKButton->click();
    });
    EXPECT_EQ(open.OpenDialogResult, data + QStringLiteral("/"));

    // The first half removed this branch, and without it the save dialog would not open in deeper
    // at all.
    fs::create_directories(folder.Path("data/sub/deeper"));
    frmFileSave save(nullptr, kJapanese, deeper);
    RunModal(save, [&] {
        ASSERT_EQ(save.lists->Path(), deeperFolder);
        fs::remove_all(folder.Path("data/sub"));
        // Here the row clicked is the vanished folder itself, so there is nothing to open and the
        // lists must climb instead.
        DoubleClick(save.dirSave, FolderItem(save.dirSave, deeperFolder));
        EXPECT_EQ(save.lists->Path(), data);
        EXPECT_EQ(SortedTexts(save.filSave), dataFiles);
        save.OKButton->click();
    });
    // Only the folder moves up; the name d.bk7, taken from the current file, stays in the field.
    EXPECT_EQ(save.SaveDialogResult, data + QStringLiteral("/d.bk7"));
}

// Reads the file system as the user "nobody" for as long as it lives, so a folder without read
// permission stays unreadable when the tests run as root. Without the right to switch (not root)
// nothing changes, and the permission bits alone do the job.
class ReadAsNobody {
public:
    // setfsuid() returns the previous id whether or not the switch worked, so its result tells
    // nothing about success. When root switches to another id, Linux also drops the rights that
    // let it pass over file permissions.
    ReadAsNobody() : previous_(setfsuid(65534)) {}
    ~ReadAsNobody() { setfsuid(previous_); }
    // A copy would restore the old id in its own destructor, while the first object still counts
    // on the switch.
    ReadAsNobody(const ReadAsNobody&) = delete;
    ReadAsNobody& operator=(const ReadAsNobody&) = delete;

private:
    int previous_;
};

// Tries to open the folder instead of looking at permission bits or the user id, so the answer
// holds for whatever rights the process has at that moment.
bool CanList(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return false;
    }
    ::closedir(dir);
    return true;
}

TEST_F(FileDialogTest, AnUnreadableFolderShowsNoSubfoldersAndNoFiles) {
    folder.Write("data/locked/l.bk7", "x");
    fs::create_directories(folder.Path("data/locked/inner"));
    // Everyone may pass through the tree down to data/; locked/ lets no one read it.
    for (const std::string& path : {folder.Path(), folder.Path("data")}) {
        // As another user the process needs read and execute rights on these folders, or it would
        // not even reach data/ and the test would fail for the wrong reason.
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    const std::string locked = folder.Path("data/locked");
    // No bits at all, not even for the owner: in a run without root the process owns the folder,
    // and only this keeps it out.
    fs::permissions(locked, fs::perms::none);
    const QString lockedPath = data + QStringLiteral("/locked");

    // Declared outside the block so that the decision to skip is taken after the user id and the
    // permissions are back to normal.
    bool readable = false;
    {
        ReadAsNobody nobody;
        readable = CanList(locked);
        if (!readable) {
            frmFileOpen open(nullptr, kJapanese, folder.Path("data/a.bk7"));
            RunModal(open, [&] {
                DoubleClick(open.dirOpen, FolderItem(open.dirOpen, lockedPath));
                EXPECT_EQ(open.lists->Path(), lockedPath);
                // The way down ends at the current row, so a count of that row plus one means no
                // subfolder follows. inner exists but cannot be seen.
                EXPECT_EQ(open.dirOpen->count(), open.dirOpen->currentRow() + 1)
                    << "nothing below the folder itself";
                EXPECT_EQ(open.filOpen->count(), 0);
                // An unreadable folder is not a vanished one: reading again must stay in locked
                // and not climb to data, as the result below confirms.
                Click(open.dirOpen, FolderItem(open.dirOpen, lockedPath));
                EXPECT_EQ(open.filOpen->count(), 0);
                open.OKButton->click();
            });
            EXPECT_EQ(open.OpenDialogResult, lockedPath + QStringLiteral("/"));
        }
    }
    // Runs once the old user id is back, so that the folder can be emptied and removed again. It
    // has to come before GTEST_SKIP, which returns from the test at once.
    fs::permissions(locked, fs::perms::owner_all);
    if (readable) {
        GTEST_SKIP() << "this process reads folders without read permission";
    }
}

TEST_F(FileDialogTest, AnotherDriveShowsWhereTheListsLastWereOnIt) {
    // A folder added to the drive list stands in for a second mounted file system.
    folder.Write("mnt/inner/m.bk7", "x");
    const QString mount = QFile::decodeName(QByteArray::fromStdString(folder.Path("mnt")));

    frmFileOpen open(nullptr, kJapanese, folder.Path("data/a.bk7"));
    RunModal(open, [&] {
        const int home = open.drvOpen->currentIndex();
        // The second argument is the item's data, which is where the dialog keeps a drive's path.
        // Adding to a box that already has entries leaves the current one as it is.
        open.drvOpen->addItem(mount, mount);
        const int other = open.drvOpen->count() - 1;

        // Setting the index from code emits currentIndexChanged but not activated, which Qt sends
        // only for a choice by the user. The lists must follow the former for this test to work.
        open.drvOpen->setCurrentIndex(other);
        EXPECT_EQ(open.lists->Path(), mount) << "first visit: the mount point";
        // m.bk7 lies one level down in inner, so the mount point itself has no settings file to
        // show.
        EXPECT_EQ(open.filOpen->count(), 0);
        DoubleClick(open.dirOpen, FolderItem(open.dirOpen, mount + QStringLiteral("/inner")));
        EXPECT_EQ(Texts(open.filOpen), QStringList{QStringLiteral("m.bk7")});

        // Going back leads to data and not to the drive's root: the folder the dialog opened in
        // counts as the last place on that drive.
        open.drvOpen->setCurrentIndex(home);
        EXPECT_EQ(open.lists->Path(), data);
        EXPECT_EQ(SortedTexts(open.filOpen), dataFiles);

        open.drvOpen->setCurrentIndex(other);
        // Each drive keeps its own last folder, so the visit to the home drive in between has not
        // replaced inner.
        EXPECT_EQ(open.lists->Path(), mount + QStringLiteral("/inner"));
        open.CancelButton->click();
    });
}

} // namespace
} // namespace kt70
