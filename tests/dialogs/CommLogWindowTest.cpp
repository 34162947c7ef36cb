// The communication log window: rows from exchange records, the bound, the failures filter, the
// pause, copying and saving.

#include "CommLogWindow.h"
#include "SpecialFiles.h"
#include "TempFolder.h"
#include "model/Language.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kt70 {
namespace {

namespace fs = std::filesystem;

// Lists only the names directly inside the folder, not those in its subfolders. A set makes the
// comparison independent of the order in which the directory is read, so a leftover temporary file
// shows up as one name too many.
std::set<std::string> Entries(const test::TempFolder& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

const LanguageFile kEnglish{KT70_SOURCE_DIR "/lang/BrivonKT70.en.lng"};
const LanguageFile kJapanese{KT70_SOURCE_DIR "/lang/BrivonKT70.lng"};

// Built from a local date and time, so the time column reads 12:34:56.789 in whatever time zone
// the tests run. The odd milliseconds show that they are neither dropped nor rounded.
const int64_t kNoon = QDateTime(QDate(2026, 3, 4), QTime(12, 34, 56, 789)).toMSecsSinceEpoch();

// The reply stays the same good frame whatever outcome is given, so a failed record still fills
// its Reply column unless the test passes another. The refusal code keeps its default here; a test
// that needs one sets it afterwards.
ExchangeRecord Record(std::string request, ExchangeOutcome outcome = ExchangeOutcome::Ok,
                      std::string reply = "<02$WD7A\r") {
    ExchangeRecord record;
    record.startedMs = kNoon;
    record.request = std::move(request);
    record.reply = std::move(reply);
    record.attempts = 1;
    record.latencyMs = 12;
    record.outcome = outcome;
    return record;
}

// Records named "A", "B", ... as their requests.
std::vector<ExchangeRecord> Named(const std::string& names,
                                  ExchangeOutcome outcome = ExchangeOutcome::Ok) {
    // All letters come back in one vector, so Named("AB") handed to AddRecords is a single batch
    // of two. Tests that care about batches call it once for each.
    std::vector<ExchangeRecord> records;
    for (const char name : names) {
        records.push_back(Record(std::string(1, name), outcome));
    }
    return records;
}

class CommLogWindowTest : public ::testing::Test {
protected:
    explicit CommLogWindowTest(size_t capacity = frmCommLog::kDefaultCapacity)
        : window(nullptr, kEnglish, capacity) {
        window.show();
        // Messages are collected instead of being put on the screen, so a test can count them and
        // read their text without anyone having to answer. The returned 1 stands in for the user's
        // answer.
        window.SetMessageFunction([this](const QString& text, int, int) {
            messages.push_back(text);
            return 1;
        });
    }

    // Rows are counted in the model of shown rows, after the failures filter, so row 0 is the
    // first row visible and not necessarily the oldest record held.
    QString Cell(int row, int column) const {
        return window.shown->index(row, column).data().toString();
    }
    // The requests of the rows shown, one letter each for the named records.
    QString Requests() const {
        // Joining the letters checks content, order and count in one comparison: after A has been
        // dropped from ABCD the result is "BCD".
        QString requests;
        for (int row = 0; row < window.shown->rowCount(); ++row) {
            requests += Cell(row, CommLogModel::Request);
        }
        return requests;
    }

    frmCommLog window;
    std::vector<QString> messages;
};

TEST_F(CommLogWindowTest, ARowShowsEveryColumnWithTheLineBytesVisible) {
    ExchangeRecord record = Record("<02#WDD0851008510000172\r");
    // The length must be given because the text ends in a zero byte, which would otherwise be
    // taken for the terminator and lost. The 13 bytes are one control byte, the nine of the frame
    // with its carriage return, then line feed, 0xFF and zero.
    record.reply = std::string("\x02<02$WD7A\r\n\xFF\0", 13);
    // Both values differ from the defaults of 1 and 12 that Record sets, so a cell filled from a
    // constant or from the wrong field would fail.
    record.attempts = 2;
    record.latencyMs = 117;
    window.AddRecords({record});

    ASSERT_EQ(window.shown->rowCount(), 1);
    EXPECT_EQ(Cell(0, CommLogModel::Time), QStringLiteral("12:34:56.789"));
    EXPECT_EQ(Cell(0, CommLogModel::Request), QStringLiteral("<02#WDD0851008510000172\\r"));
    // Carriage return and line feed appear as \r and \n, the other unprintable bytes as \x with
    // two upper-case hex digits. The doubled backslashes are C++ escapes; the cell holds single
    // ones.
    EXPECT_EQ(Cell(0, CommLogModel::Reply), QStringLiteral("\\x02<02$WD7A\\r\\n\\xFF\\x00"));
    EXPECT_EQ(Cell(0, CommLogModel::Attempts), QStringLiteral("2"));
    EXPECT_EQ(Cell(0, CommLogModel::Latency), QStringLiteral("117"));
    EXPECT_EQ(Cell(0, CommLogModel::Outcome), QStringLiteral("OK"));
}

TEST_F(CommLogWindowTest, EveryOutcomeHasItsWordAndOnlyFailuresAreColoured) {
    struct Case {
        ExchangeOutcome outcome;
        // Only the refused case carries a code, the others have -1. The 5 must come out as "05",
        // which checks the padding to two digits.
        int refusalCode;
        const char* text;
    };
    const Case cases[] = {
        {ExchangeOutcome::Ok, -1, "OK"},
        {ExchangeOutcome::NoReply, -1, "No reply"},
        {ExchangeOutcome::NoMarker, -1, "No $"},
        {ExchangeOutcome::Refused, 5, "Refused 05"},
        {ExchangeOutcome::WrongReply, -1, "Wrong reply"},
        {ExchangeOutcome::PortError, -1, "Port error"},
    };
    for (const Case& c : cases) {
        ExchangeRecord record = Record("x", c.outcome);
        record.refusalCode = c.refusalCode;
        window.AddRecords({record});
    }
    // Stops the test here if a row is missing or extra, since the loop below uses the row number
    // as an index into the cases.
    ASSERT_EQ(window.shown->rowCount(), static_cast<int>(std::size(cases)));
    for (int row = 0; row < window.shown->rowCount(); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Cell(row, CommLogModel::Outcome), QString::fromUtf8(c.text));
        const QVariant background =
            window.shown->index(row, CommLogModel::Reply).data(Qt::BackgroundRole);
        // A good row must supply no background at all, so an invalid variant is expected and not
        // merely some neutral colour. The Reply column is asked, not Outcome, which shows that the
        // colour is not confined to the outcome cell.
        if (c.outcome == ExchangeOutcome::Ok) {
            EXPECT_FALSE(background.isValid());
        } else {
            EXPECT_EQ(background.value<QColor>(), CommLogModel::kFailedBackground);
        }
    }
}

TEST(CommLogWindowTexts, TitleHeadingsAndControlsComeFromTheLanguageFile) {
    struct Case {
        const LanguageFile& language;
        const char* title;
        const char* firstHeading;
        const char* lastHeading;
        const char* failures;
        const char* pause;
        const char* copy;
        const char* save;
        const char* noReply;
    };
    const Case cases[] = {
        {kEnglish, "Communication Log", "Time", "Outcome", "Failures only", "Pause", "Copy",
         "Save as Text...", "No reply"},
        {kJapanese, "通信ログ", "時刻", "結果", "失敗のみ", "一時停止", "コピー",
         "テキストで保存...", "応答なし"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        frmCommLog window(nullptr, c.language);
        // A failed exchange is added because the outcome word is translated too, and it can only
        // be read from a row.
        window.AddRecords({Record("x", ExchangeOutcome::NoReply)});
        EXPECT_EQ(window.objectName(), QStringLiteral("frmCommLog"));
        EXPECT_FALSE(window.isModal());
        EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.title));
        // Taken from the table itself, so the headings and the outcome word are checked as the
        // view receives them.
        const QAbstractItemModel* rows = window.grdLog->model();
        EXPECT_EQ(rows->headerData(CommLogModel::Time, Qt::Horizontal).toString(),
                  QString::fromUtf8(c.firstHeading));
        EXPECT_EQ(rows->headerData(CommLogModel::Outcome, Qt::Horizontal).toString(),
                  QString::fromUtf8(c.lastHeading));
        EXPECT_EQ(window.chkFailures->text(), QString::fromUtf8(c.failures));
        EXPECT_EQ(window.btnPause->text(), QString::fromUtf8(c.pause));
        EXPECT_EQ(window.btnCopy->text(), QString::fromUtf8(c.copy));
        EXPECT_EQ(window.btnSave->text(), QString::fromUtf8(c.save));
        EXPECT_EQ(rows->index(0, CommLogModel::Outcome).data().toString(),
                  QString::fromUtf8(c.noReply));
    }
}

class CommLogBoundTest : public CommLogWindowTest {
protected:
    // Room for three rows is small enough to overflow with a handful of one-letter records.
    CommLogBoundTest() : CommLogWindowTest(3) {}
};

// Covers both ways over the bound of three: AB and then CD makes four, so A goes; EFGHI alone is
// five, so every earlier row goes and so do E and F. An empty batch must push nothing out.
TEST_F(CommLogBoundTest, TheOldestRowsGoFirst) {
    window.AddRecords(Named("AB"));
    window.AddRecords(Named("CD"));
    EXPECT_EQ(Requests(), QStringLiteral("BCD"));
    window.AddRecords(Named("EFGHI"));
    EXPECT_EQ(Requests(), QStringLiteral("GHI")) << "more at once than the table holds";
    window.AddRecords({});
    EXPECT_EQ(Requests(), QStringLiteral("GHI"));
}

// Four records wait during the pause, more than the table holds. On resuming, A and BCDE make five
// and the last three stay, so the row that was visible throughout the pause goes as well. F then
// pushes out C, which shows that normal adding has resumed.
TEST_F(CommLogBoundTest, WhatArrivesDuringAPauseIsShownAfterItUpToTheBound) {
    window.AddRecords(Named("A"));
    QTest::mouseClick(window.btnPause, Qt::LeftButton);
    ASSERT_TRUE(window.Paused());
    window.AddRecords(Named("BC"));
    window.AddRecords(Named("DE"));
    EXPECT_EQ(Requests(), QStringLiteral("A")) << "the table holds still while paused";

    QTest::mouseClick(window.btnPause, Qt::LeftButton);
    EXPECT_FALSE(window.Paused());
    EXPECT_EQ(Requests(), QStringLiteral("CDE"));
    window.AddRecords(Named("F"));
    EXPECT_EQ(Requests(), QStringLiteral("DEF"));
}

// The filter hides rows without removing them: A, C and E are back in their places of arrival once
// it is switched off, even E, which came while it was on.
TEST_F(CommLogWindowTest, FailuresOnlyHidesTheGoodExchangesAlsoThoseStillToCome) {
    window.AddRecords(Named("A"));
    window.AddRecords(Named("B", ExchangeOutcome::NoReply));
    window.AddRecords(Named("C"));
    window.AddRecords(Named("D", ExchangeOutcome::Refused));

    QTest::mouseClick(window.chkFailures, Qt::LeftButton);
    ASSERT_TRUE(window.chkFailures->isChecked());
    EXPECT_EQ(Requests(), QStringLiteral("BD"));
    window.AddRecords(Named("E"));
    window.AddRecords(Named("F", ExchangeOutcome::PortError));
    EXPECT_EQ(Requests(), QStringLiteral("BDF"));

    QTest::mouseClick(window.chkFailures, Qt::LeftButton);
    EXPECT_EQ(Requests(), QStringLiteral("ABCDEF"));
}

TEST_F(CommLogWindowTest, CopyPutsTheSelectedRowsOrAllShownOnTheClipboard) {
    window.AddRecords(Named("AB"));
    window.AddRecords(Named("C", ExchangeOutcome::NoReply));
    const QString headings =
        QStringLiteral("Time\tRequest\tReply\tAttempts\tLatency (ms)\tOutcome\n");
    // Builds the expected text of one row from the fixed values of Record. The carriage return of
    // the reply must be copied as a backslash and an r, otherwise it would break the line inside a
    // row.
    const auto line = [](const char* request, const char* outcome) {
        return QStringLiteral("12:34:56.789\t%1\t<02$WD7A\\r\t1\t12\t%2\n")
            .arg(QLatin1String(request), QLatin1String(outcome));
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);

    // Nothing is selected yet, so all rows are expected, under one line of headings.
    window.CopyRows();
    EXPECT_EQ(clipboard->text(),
              headings + line("A", "OK") + line("B", "OK") + line("C", "No reply"));

    // Selected out of order, copied in the table's order.
    QItemSelectionModel* selection = window.grdLog->selectionModel();
    // Select adds to the selection and Rows widens the one index to its whole row. The second call
    // therefore leaves the third row selected, and B between them stays out.
    selection->select(window.shown->index(2, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(window.shown->index(0, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::mouseClick(window.btnCopy, Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), headings + line("A", "OK") + line("C", "No reply"));

    // Under the filter, "all" is the rows shown.
    selection->clearSelection();
    // The selection was cleared first, because selected rows would take the place of "all" in the
    // copy.
    window.SetFailuresOnly(true);
    window.CopyRows();
    EXPECT_EQ(clipboard->text(), headings + line("C", "No reply"));
}

TEST_F(CommLogWindowTest, SaveReplacesTheFileWithTheRowsShownKeepingItsMode) {
    test::TempFolder folder;
    window.AddRecords(Named("A"));
    window.AddRecords(Named("B", ExchangeOutcome::NoReply));
    const std::string file = folder.Write("log.txt", "an older log that is replaced");
    // The mode is set explicitly because that of a newly written file depends on the umask. A
    // saved file that merely got default permissions would then differ from 0640.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const QString path = QString::fromStdString(file);
    window.SetSavePathFunction([&path] { return path; });

    QTest::mouseClick(window.btnSave, Qt::LeftButton);
    EXPECT_EQ(QString::fromUtf8(folder.Read("log.txt")), window.RowsText(false));
    // The comparison above uses the window's own text and would also pass if that text were wrong,
    // so one full row is checked against a literal as well.
    EXPECT_NE(folder.Read("log.txt").find("\tB\t<02$WD7A\\r\t1\t12\tNo reply\n"), std::string::npos)
        << folder.Read("log.txt");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"log.txt"})) << "no temporary file left";

    // A cancelled file dialog saves nothing and says nothing.
    window.SetSavePathFunction([] { return QString(); });
    // C is added after the save, so its absence from the file proves that the cancelled dialog
    // wrote nothing.
    window.AddRecords(Named("C"));
    EXPECT_FALSE(window.SaveAsText());
    EXPECT_EQ(folder.Read("log.txt").find("\tC\t"), std::string::npos);
    EXPECT_TRUE(messages.empty());
}

// The log is saved by the rules of settings files: only a regular file is replaced, a read-only
// one is kept, and the folder is not made. Whatever is refused stays as it was, the message says
// why, and nothing is left beside it.
TEST_F(CommLogWindowTest, WhatIsNoWritableRegularFileIsRefusedWithItsReason) {
    test::TempFolder folder;
    const test::SpecialFiles special(folder);
    std::vector<test::SpecialFile> files = special.All();
    files.push_back(test::SpecialFiles::DanglingLink(folder));
    const std::string readOnly = folder.Write("kept.txt", "kept");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    // The fields are a label, the path, the file type that must still be there afterwards, and a
    // piece of text the message must contain.
    files.push_back({"read-only file", readOnly, S_IFREG, "it is read-only"});
    // Type 0 stands for nothing at the path, before and after. The expected reason names the
    // missing folder itself, followed by a colon, not the file inside it.
    files.push_back(
        {"missing folder", folder.Path("missing/log.txt"), 0, folder.Path("missing") + ":"});
    window.AddRecords(Named("A"));
    // Taken after all the files are in place, so any difference at the end comes from the attempts
    // to save.
    const std::set<std::string> before = Entries(folder);

    for (const test::SpecialFile& file : files) {
        SCOPED_TRACE(file.label);
        messages.clear();
        // Looks at the link itself and not at its target, and gives false for a path that does not
        // exist. A save that replaced a link with a regular file would change the answer.
        const bool wasLink = fs::is_symlink(file.path);
        const QString path = QString::fromStdString(file.path);
        window.SetSavePathFunction([&path] { return path; });

        EXPECT_FALSE(window.SaveAsText());
        // Exactly one message for each refusal; the list is cleared on each round, and the lines
        // below need its first entry.
        ASSERT_EQ(messages.size(), 1u);
        const std::string shown = messages[0].toStdString();
        EXPECT_TRUE(messages[0].startsWith(
            QStringLiteral("The communication log could not be saved. ") + path + ": "))
            << shown;
        EXPECT_NE(shown.find(file.kind), std::string::npos) << shown;
        EXPECT_EQ(test::SpecialFiles::TypeAt(file.path), file.type);
        EXPECT_EQ(fs::is_symlink(file.path), wasLink);
    }
    EXPECT_EQ(Entries(folder), before) << "nothing put in place, no temporary file";
    EXPECT_EQ(folder.Read("kept.txt"), "kept");
    EXPECT_EQ(fs::status(readOnly).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Entries does not look into subfolders, so a file left inside this one has to be checked for
    // separately.
    EXPECT_TRUE(fs::is_empty(folder.Path("folder.bk7")));
}

} // namespace
} // namespace kt70
