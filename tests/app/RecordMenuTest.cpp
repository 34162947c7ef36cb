// The production records from the communication menu: the status reads recorded tick by tick,
// the event log and its window, and a record write that fails while the monitor goes on.

#include "ConsoleFixture.h"
#include "EventLogWindow.h"
#include "MonitorCycle.h"
#include "TextLines.h"
#include "model/IniFile.h"
#include "record/DailyCsvFile.h"
#include "record/SnapshotText.h"

#include <QAction>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kt70::test {
namespace {

class RecordMenuTest : public ConsoleFixture {
protected:
    // Chooses `records` in the folder dialog and switches recording on from the menu.
    void StartRecording() {
        window->SetFolderFunction(
            [this](const QString&) { return QString::fromStdString(records); });
        window->Ui().mnuBkCommRecordFolder->trigger();
        window->Ui().mnuBkCommRecord->trigger();
    }

    void Tick() {
        window->Cycle().Tick();
        window->Line().Settle();
    }

    std::vector<std::string> Rows() const {
        return FileLines(window->Records().RowFile(WallClock::now()));
    }
    std::vector<std::string> Events() const {
        return FileLines(window->Records().EventFile(WallClock::now()));
    }

    const std::string records = folder.Path("line 1/records");
};

TEST_F(RecordMenuTest, RecordsEveryTickAndLogsWhatChanged) {
    EXPECT_FALSE(window->Ui().mnuBkCommRecord->isChecked());
    StartRecording();
    EXPECT_TRUE(window->Ui().mnuBkCommRecord->isChecked());
    EXPECT_FALSE(window->Ui().lblRecording->isHidden());
    EXPECT_EQ(ReadIniValue(config.IniPath(), "Record", "Enabled", 10), "1");
    EXPECT_EQ(ReadIniValue(config.IniPath(), "Record", "Folder", 300), records);

    GoOnline();
    Tick();
    window->Request({.StartRequest = 1});
    Tick();
    Tick();
    window->Ui().mnuBkCommOffLine->trigger();
    Tick(); // offline: no row

    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "time," + MonitorCsvHeader());
    const std::vector<std::string> header = SplitCsvLine(rows[0]);
    const auto column = [&](const std::string& name) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    std::vector<std::string> states;
    for (size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> fields = SplitCsvLine(rows[i]);
        ASSERT_EQ(fields.size(), header.size()) << rows[i];
        states.push_back(fields[column("CH1_State")]);
    }
    EXPECT_EQ(states, (std::vector<std::string>{"idle", "irradiating", "irradiating"}));

    const std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], "time,channel,event,detail");
    EXPECT_NE(events[1].find(",,online,COM1 ("), std::string::npos) << events[1];
    EXPECT_NE(events[2].find(",CH1,start,irradiating"), std::string::npos) << events[2];
    EXPECT_NE(events[3].find(",,offline,"), std::string::npos) << events[3];

    // The window shows the day's log and what comes after it.
    window->Ui().mnuBkCommEvents->trigger();
    frmEvents* shown = window->Events();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    GoOnline();
    const QTableWidget* table = shown->Table();
    ASSERT_EQ(table->rowCount(), 4);
    const QString expected[][3] = {
        {QString(), QStringLiteral("オンライン"), QString()},
        {QStringLiteral("CH1"), QStringLiteral("開始"), QStringLiteral("irradiating")},
        {QString(), QStringLiteral("オフライン"), QString()},
        {QString(), QStringLiteral("オンライン"), QString()}};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(table->item(row, 1)->text(), expected[row][0]) << row;
        EXPECT_EQ(table->item(row, 2)->text(), expected[row][1]) << row;
        if (!expected[row][2].isEmpty()) {
            EXPECT_EQ(table->item(row, 3)->text(), expected[row][2]) << row;
        }
    }
    EXPECT_EQ(table->item(0, 0)->text().size(), 12) << "hh:mm:ss.zzz";

    // Closing the program online ends its session in the log as well.
    window->close();
    ASSERT_EQ(Events().size(), 6u);
    EXPECT_NE(Events().back().find(",,offline,"), std::string::npos) << Events().back();
}

TEST_F(RecordMenuTest, AFolderNameIsKeptExactlyOrRefusedWithTheReason) {
    StartRecording();
    struct Case {
        std::string chosen;
        std::string message; // empty: taken, recording moves there
    };
    const Case cases[] = {
        {folder.Path("line 2/records "), ""},
        {folder.Path("line\n3"),
         "記録の設定を保存できません。\n"
         "フォルダ名に改行が含まれているため、INIファイルに保存できません。"},
        {folder.Path("line 4\t"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        messages.clear();
        const std::string before = window->Records().Folder();
        window->SetFolderFunction(
            [&c](const QString&) { return QString::fromStdString(c.chosen); });
        window->Ui().mnuBkCommRecordFolder->trigger();
        QCoreApplication::processEvents();
        const std::string expected = c.message.empty() ? c.chosen : before;
        EXPECT_EQ(window->Records().Folder(), expected);
        EXPECT_EQ(config.ReadRecordFolder(), expected) << "what the next start records in";
        EXPECT_TRUE(window->Ui().mnuBkCommRecord->isChecked());
        EXPECT_EQ(std::filesystem::is_directory(c.chosen), c.message.empty());
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text.toStdString(), c.message);
        }
    }
}

TEST_F(RecordMenuTest, AFailedWriteStopsRecordingOnceAndTheMonitorGoesOn) {
    StartRecording();
    GoOnline();
    Tick();
    std::filesystem::remove_all(records);
    Tick();
    Tick();
    QCoreApplication::processEvents(); // the message comes after the status read is shown
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(
        QStringLiteral("記録ファイルに書き込めないため、記録を止めました。\n")))
        << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("no such file or directory")));
    EXPECT_FALSE(window->Ui().mnuBkCommRecord->isChecked());
    EXPECT_TRUE(window->Ui().lblRecording->isHidden());
    EXPECT_TRUE(window->IsOnline());
    port.ClearFrames();
    Tick();
    EXPECT_FALSE(TakeFrames().empty()) << "the monitor still reads";
    EXPECT_FALSE(std::filesystem::exists(records));

    // Switched on again, the folder is made anew and the rows go on.
    window->Ui().mnuBkCommRecord->trigger();
    Tick();
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(RecordMenuTest, AFolderThatCannotBeUsedIsToldAndRecordingStaysOff) {
    const std::string blocked = folder.Write("blocked", "a file where the folder should be");
    window->SetFolderFunction([&](const QString&) { return QString::fromStdString(blocked); });
    window->Ui().mnuBkCommRecordFolder->trigger();
    window->Ui().mnuBkCommRecord->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(QString::fromStdString(blocked)));
    EXPECT_FALSE(window->Ui().mnuBkCommRecord->isChecked());
    EXPECT_EQ(folder.Read("blocked"), "a file where the folder should be");
    GoOnline(); // the event log rests: no second message
    Tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(window->IsOnline());
}

} // namespace
} // namespace kt70::test
