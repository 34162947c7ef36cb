// The preview of a bulk write and the list of backups, in Japanese and English: what each row
// says, in the words and units the pages use, and which way each window closes.

#include "RestoreBackupWindow.h"
#include "WritePreviewWindow.h"
#include "model/Language.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace kt70 {
namespace {

// Builds the two dialogs around a bulk write from made-up data and compares their table cells,
// labels and results with what the operator should read. For the preview, a list of parameter
// changes becomes a two-level tree of headings and changes, and the dialog's result tells whether
// to write. For the backup list, entries with optional notes become rows, and the chosen path
// stays empty unless Restore is pressed. The dialogs are run without an event loop of their own:
// the tests click, send keys or close them directly.
const LanguageFile kJapanese{KT70_SOURCE_DIR "/lang/BrivonKT70.lng"};
const LanguageFile kEnglish{KT70_SOURCE_DIR "/lang/BrivonKT70.en.lng"};

// The values come first because every change has them; the positions default to 0, and which of
// them count depends on the kind. The strings are taken by value and moved into the result.
ParameterChange Change(SettingKind kind, std::string before, std::string after, int index = 0,
                       int type = 0, int channel = 0, int step = 0) {
    return ParameterChange{.kind = kind,
                           .index = index,
                           .type = type,
                           .channel = channel,
                           .step = step,
                           .before = std::move(before),
                           .after = std::move(after)};
}

// One change of every kind, in the order All Write sends them.
const std::vector<ParameterChange> kChanges = {
    Change(SettingKind::ActiveType, "0", "4"),
    Change(SettingKind::TemperatureUnit, "°C", "°F"),
    Change(SettingKind::OutputMode, "BUSY", "READY"),
    Change(SettingKind::BuzzerOff, "unchecked", "checked", 6),
    Change(SettingKind::ReplaceTime, "200", "12.3", 1),
    Change(SettingKind::UvPower, "100", "0", 0, 0, 0, 0),
    Change(SettingKind::StepTime, "CON", "0.0", 0, 0, 0, 0),
    Change(SettingKind::StepTime, "1.5", "2.0", 0, 2, 3, 9),
};

// Every row of a tree, a heading as one cell, a change as all of its cells.
std::vector<QStringList> Rows(const QTreeWidget* tree) {
    std::vector<QStringList> rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* group = tree->topLevelItem(i);
        // Exactly two levels are read. A heading gives one cell and a change gives a cell for
        // every column, so a change in the wrong group shows up as a difference in order.
        rows.push_back({group->text(0)});
        for (int j = 0; j < group->childCount(); ++j) {
            QStringList cells;
            for (int column = 0; column < tree->columnCount(); ++column) {
                cells << group->child(j)->text(column);
            }
            rows.push_back(cells);
        }
    }
    return rows;
}

TEST(WritePreviewWindow, GroupsTheChangesByGroupAndTypeInThePagesWords) {
    struct Case {
        const LanguageFile* language;
        QString source;
        QString count;
        std::vector<QStringList> rows;
        QString title;
    };
    // Indexes count from zero and are shown from one: index 1 is LED2, channel 3 is CH4, step 9 is
    // STEP10. TYPE keeps its number. Units are added for display, "100" becoming "100 %" and "1.5"
    // becoming "1.5 S", but CON is a word and gets none. The eight changes fall under five
    // headings, thirteen rows in all.
    const Case cases[] = {
        {&kJapanese,
         QStringLiteral("書き込む値: line3.bk7"),
         QStringLiteral("8 件の変更"),
         {{QStringLiteral("TYPE 切替")},
          {"", "TYPE", "", "0", "→ 4"},
          {QStringLiteral("TEMP・OUTPUT・ブザーOFF")},
          {"", "TEMP", "", QStringLiteral("℃"), QStringLiteral("→ ﾟF")},
          {"", "OUTPUT", "", "BUSY", QStringLiteral("→ READY")},
          {"", QStringLiteral("ﾌﾞｻﾞｰOFF: 通信ｽﾀｰﾄ/ｽﾄｯﾌﾟ"), "", QStringLiteral("チェックなし"),
           QStringLiteral("→ チェックあり")},
          {QStringLiteral("交換時間")},
          {"", "LED2", "", "200", QStringLiteral("→ 12.3")},
          {QStringLiteral("TYPE 0")},
          {"CH1", "UV.PWR", "STEP1", "100 %", QStringLiteral("→ 0 %")},
          {"CH1", "TIME", "STEP1", "CON", QStringLiteral("→ 0.0 S")},
          {QStringLiteral("TYPE 2")},
          {"CH4", "TIME", "STEP10", "1.5 S", QStringLiteral("→ 2.0 S")}},
         QStringLiteral("書き込み内容の確認")},
        {&kEnglish,
         QStringLiteral("Values to write: line3.bk7"),
         QStringLiteral("8 changes"),
         {{"TYPE Select"},
          {"", "TYPE", "", "0", QStringLiteral("→ 4")},
          {"TEMP, OUTPUT, Buzzer OFF"},
          {"", "TEMP", "", QStringLiteral("°C"), QStringLiteral("→ °F")},
          {"", "OUTPUT", "", "BUSY", QStringLiteral("→ READY")},
          {"", "Buzzer OFF: Serial start/stop", "", "unchecked", QStringLiteral("→ checked")},
          {"LED life"},
          {"", "LED2", "", "200", QStringLiteral("→ 12.3")},
          {"TYPE 0"},
          {"CH1", "UV.PWR", "STEP1", "100 %", QStringLiteral("→ 0 %")},
          {"CH1", "TIME", "STEP1", "CON", QStringLiteral("→ 0.0 S")},
          {"TYPE 2"},
          {"CH4", "TIME", "STEP10", "1.5 S", QStringLiteral("→ 2.0 S")}},
         QStringLiteral("Check What Will Be Written")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        frmWritePreview preview(nullptr, *c.language, QStringLiteral("line3.bk7"), kChanges);
        EXPECT_EQ(preview.windowTitle(), c.title);
        EXPECT_EQ(preview.lblSource->text(), c.source);
        EXPECT_EQ(preview.lblCount->text(), c.count);
        EXPECT_EQ(Rows(preview.tvwChanges), c.rows);
    }
}

TEST(WritePreviewWindow, CountsOneChangeOrNone) {
    // A single change needs the singular in English.
    frmWritePreview one(nullptr, kEnglish, QStringLiteral("x"), {kChanges[0]});
    EXPECT_EQ(one.lblCount->text(), QStringLiteral("1 change"));
    frmWritePreview none(nullptr, kJapanese, QStringLiteral("x"), {});
    // Shown first, because in a hidden window the table would report itself invisible whatever the
    // dialog had done with it.
    none.show();
    EXPECT_EQ(none.lblCount->text(), QStringLiteral("変更はありません"));
    EXPECT_FALSE(none.tvwChanges->isVisible()) << "no empty table";
    EXPECT_TRUE(none.btnWrite->isEnabled()) << "writing the same values is the operator's call";
}

TEST(WritePreviewWindow, OnlyWriteAcceptsAndEnterDoesNotWrite) {
    struct Case {
        const char* how;
        int result;
    };
    for (const Case& c : {Case{"write", QDialog::Accepted}, Case{"cancel", QDialog::Rejected},
                          Case{"escape", QDialog::Rejected}, Case{"enter", QDialog::Rejected},
                          Case{"close", QDialog::Rejected}}) {
        SCOPED_TRACE(c.how);
        // A new dialog for each case, since the one before has been closed and holds its result.
        frmWritePreview preview(nullptr, kJapanese, QStringLiteral("x"), kChanges);
        preview.show();
        const std::string how = c.how;
        if (how == "write") {
            preview.btnWrite->click();
        } else if (how == "cancel") {
            preview.btnCancel->click();
        } else if (how == "escape") {
            QTest::keyClick(&preview, Qt::Key_Escape);
        } else if (how == "enter") {
            // The key goes to the dialog itself, as when no button handles it, and must not
            // trigger Write.
            QTest::keyClick(&preview, Qt::Key_Return);
        } else {
            preview.close();
        }
        // This check shows that the action took effect: a dialog that ignored the key would still
        // be open, yet its result could already read Rejected, which is also the initial value.
        EXPECT_FALSE(preview.isVisible());
        EXPECT_EQ(preview.result(), c.result);
    }
}

TEST(RestoreBackupWindow, ListsEachBackupWithWhatWasWrittenAndChoosesOne) {
    // Newest first, with one entry for each form of note: a backup written back, a file edited
    // after saving, pages without a file, and no note at all.
    const std::vector<BackupEntry> backups = {
        {"/r/backups/c.bk7", "2026-12-14 09:00:02",
         BackupNote{.written = "/r/backups/a.bk7",
                    .edited = false,
                    .changes = 3,
                    .restored = "/r/backups/a.bk7"}},
        {"/r/backups/b.bk7", "2026-12-14 09:00:01",
         BackupNote{.written = "/srv/line3.bk7", .edited = true, .changes = 12, .restored = ""}},
        {"/r/backups/a.bk7", "2026-12-13 17:45:00",
         BackupNote{.written = "", .edited = false, .changes = 0, .restored = ""}},
        {"/r/backups/lost.bk7", "2026-12-13 08:00:00", std::nullopt},
    };
    frmRestoreBackup list(nullptr, kJapanese, QStringLiteral("/r/backups"), backups);
    EXPECT_EQ(list.lblFolder->text(), QStringLiteral("保存先: /r/backups"));
    // Only the file name is shown, not its folder. A filled `restored` marks the source as a
    // backup, an empty `written` means unsaved pages, and a missing note gives question marks in
    // place of a guess or a zero.
    const std::vector<QStringList> expected = {
        {"2026-12-14 09:00:02", QStringLiteral("バックアップ a.bk7"), "3"},
        {"2026-12-14 09:00:01", QStringLiteral("line3.bk7（保存後に編集あり）"), "12"},
        {"2026-12-13 17:45:00", QStringLiteral("保存されていないページ"), "0"},
        {"2026-12-13 08:00:00", "?", "?"},
    };
    ASSERT_EQ(list.tvwBackups->topLevelItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QStringList cells;
        for (int column = 0; column < 3; ++column) {
            cells << list.tvwBackups->topLevelItem(i)->text(column);
        }
        EXPECT_EQ(cells, expected[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(list.tvwBackups->currentItem(), list.tvwBackups->topLevelItem(0)) << "newest chosen";
    EXPECT_TRUE(list.ChosenBackup().isEmpty()) << "nothing chosen before Restore";

    list.show();
    // Moves away from the preselected row, so the path returned has to follow the selection.
    list.tvwBackups->setCurrentItem(list.tvwBackups->topLevelItem(2));
    list.btnRestore->click();
    // The whole path comes back, though the list shows no more than a date and the source of what
    // was written.
    EXPECT_EQ(list.ChosenBackup(), QStringLiteral("/r/backups/a.bk7"));

    frmRestoreBackup cancelled(nullptr, kEnglish, QStringLiteral("/r"), backups);
    cancelled.show();
    // The newest entry was preselected here too, yet leaving with Escape must not hand it out as a
    // choice.
    QTest::keyClick(&cancelled, Qt::Key_Escape);
    EXPECT_TRUE(cancelled.ChosenBackup().isEmpty());
}

TEST(RestoreBackupWindow, WithoutBackupsThereIsNothingToRestore) {
    frmRestoreBackup list(nullptr, kEnglish, QStringLiteral("/r/backups"), {});
    // The one row is a message, not an entry, so code that takes a row's number as an index into
    // the backups must allow for it.
    ASSERT_EQ(list.tvwBackups->topLevelItemCount(), 1);
    EXPECT_EQ(list.tvwBackups->topLevelItem(0)->text(0), QStringLiteral("No backups"));
    EXPECT_FALSE(list.btnRestore->isEnabled());
    list.show();
    // The signal is emitted by hand, so the double click arrives even though Restore is disabled;
    // it must neither close the dialog nor choose anything.
    list.tvwBackups->itemDoubleClicked(list.tvwBackups->topLevelItem(0), 0);
    EXPECT_TRUE(list.isVisible()) << "the line that says so is no backup";
    EXPECT_TRUE(list.ChosenBackup().isEmpty());
}

} // namespace
} // namespace kt70
