// The production records from the communication menu: the status reads recorded tick by tick
// in files of the port's own, the event log and its window, a record write that fails while the
// monitor goes on and what the message says, and the event log of a failure online.

#include "ConsoleFixture.h"
#include "EventLogWindow.h"
#include "MonitorCycle.h"
#include "PortDialog.h"
#include "TextLines.h"
#include "model/IniFile.h"
#include "record/DailyCsvFile.h"
#include "record/RecordTime.h"
#include "record/SnapshotText.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

namespace kt70::test {
namespace {

// Works the main window through its menu actions against the simulated controller and then reads
// back the CSV files it left, so a test checks what an operator would find in the folder.
// StartRecording has to come before the ticks whose rows a test counts; GoOnline, Tick and the
// offline action then produce the rows and events. Rows and Events ask the window for the file
// name at the moment of reading, so after a change of folder or port they follow to the new files.
// What the window tells the operator gathers in `messages`, which is counted to show that a
// failure is told once.
class RecordMenuTest : public ConsoleFixture {
protected:
    // Chooses `records` in the folder dialog and switches recording on from the menu.
    void StartRecording() {
        // The function answers in place of the folder dialog, so it has to be set before the
        // folder action is triggered. The folder is chosen before recording is switched on, so
        // that the first file is made in `records`.
        window->SetFolderFunction(
            [this](const QString&) { return QString::fromStdString(records); });
        window->Ui().mnuBkCommRecordFolder->trigger();
        window->Ui().mnuBkCommRecord->trigger();
    }

    // Runs one monitor cycle by hand, so a test decides exactly how many status reads there are.
    // Settle comes after the cycle so that its outcome can be checked straight after the call.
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
    // The event words of the day's log, without the header.
    std::vector<std::string> EventWords() const {
        std::vector<std::string> words;
        const std::vector<std::string> lines = Events();
        for (size_t i = 1; i < lines.size(); ++i) {
            words.push_back(SplitCsvLine(lines[i]).at(2));
        }
        return words;
    }
    // The name of a file of the records without its folder.
    static std::string FileName(const std::string& path) {
        return std::filesystem::path(path).filename().string();
    }

    // Built from the fixture's `folder`, which the base class has ready before this member is
    // initialised. The space in the name lets the INI check below cover a path with a blank in it.
    const std::string records = folder.Path("line 1/records");
};

// Ticks four times, the last time offline, with the start requested after the first read. The rows
// show each read, while the event log gets a line just when something changes.
TEST_F(RecordMenuTest, RecordsEveryTickAndLogsWhatChanged) {
    EXPECT_FALSE(window->Ui().mnuBkCommRecord->isChecked());
    StartRecording();
    EXPECT_TRUE(window->Ui().mnuBkCommRecord->isChecked());
    EXPECT_FALSE(window->Ui().lblRecording->isHidden());
    // The choice is in the INI at once and does not wait for the program to close.
    EXPECT_EQ(ReadIniValue(config.IniPath(), "Record", "Enabled", 10), "1");
    EXPECT_EQ(ReadIniValue(config.IniPath(), "Record", "Folder", 300), records);
    const std::string day = LocalDayStamp(WallClock::now());
    EXPECT_EQ(FileName(window->Records().RowFile(WallClock::now())),
              "BrivonKT70-COM1-" + day + ".csv");
    EXPECT_EQ(FileName(window->Records().EventFile(WallClock::now())),
              "BrivonKT70-COM1-events-" + day + ".csv");

    GoOnline();
    Tick();
    window->Request({.StartRequest = 1});
    Tick();
    Tick();
    window->Ui().mnuBkCommOffLine->trigger();
    Tick(); // offline: no row

    const std::vector<std::string> rows = Rows();
    // The header and the three ticks made online.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "time," + MonitorCsvHeader());
    const std::vector<std::string> header = SplitCsvLine(rows[0]);
    // Looks a column up by its header name, so the check does not depend on where the column
    // stands among the others.
    const auto column = [&](const std::string& name) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    std::vector<std::string> states;
    for (size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> fields = SplitCsvLine(rows[i]);
        // Stops the test before a field is picked by its index from a row that does not match the
        // header.
        ASSERT_EQ(fields.size(), header.size()) << rows[i];
        states.push_back(fields[column("CH1_State")]);
    }
    EXPECT_EQ(states, (std::vector<std::string>{"idle", "irradiating", "irradiating"}));

    const std::vector<std::string> events = Events();
    // The header, online, start and offline. The third tick finds CH1 still irradiating and adds
    // no second start.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], "time,channel,event,detail");
    // The channel field between the two commas is empty, because going online concerns the whole
    // line and not one channel.
    EXPECT_NE(events[1].find(",,online,COM1 ("), std::string::npos) << events[1];
    EXPECT_NE(events[2].find(",CH1,start,irradiating"), std::string::npos) << events[2];
    EXPECT_NE(events[3].find(",,offline,"), std::string::npos) << events[3];

    // The window shows the day's log and what comes after it.
    window->Ui().mnuBkCommEvents->trigger();
    frmEvents* shown = window->Events();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    // Done with the window already open, so the fourth row has to arrive by itself after the three
    // that were loaded from the file.
    GoOnline();
    const QTableWidget* table = shown->Table();
    ASSERT_EQ(table->rowCount(), 4);
    const QString expected[][3] = {
        {QString(), QStringLiteral("オンライン"), QString()},
        {QStringLiteral("CH1"), QStringLiteral("開始"), QStringLiteral("irradiating")},
        {QString(), QStringLiteral("オフライン"), QString()},
        {QString(), QStringLiteral("オンライン"), QString()}};
    // Column 0 is the time and is checked apart, so expected[row][0] belongs to table column 1. An
    // empty expected detail means that the detail is not compared.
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
    // The header, the four events shown above and the offline event that closing wrote.
    ASSERT_EQ(Events().size(), 6u);
    EXPECT_NE(Events().back().find(",,offline,"), std::string::npos) << Events().back();
}

// Takes the names in order, so each case starts from the folder the one before it left. The
// trailing space and the trailing tab have to survive the way through the INI, and the line break
// has to be refused.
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
        // An accepted folder is created straight away, and a refused one leaves nothing on the
        // disk.
        EXPECT_EQ(std::filesystem::is_directory(c.chosen), c.message.empty());
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text.toStdString(), c.message);
        }
    }
}

// Removing the folder between two ticks makes the next write fail. The tick after that has to stay
// silent, so two ticks without a folder still give one message.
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
    // Drops the frames sent so far, so what is found below can come from the next tick alone.
    port.ClearFrames();
    Tick();
    EXPECT_FALSE(TakeFrames().empty()) << "the monitor still reads";
    // With recording off, a tick does not bring the folder back.
    EXPECT_FALSE(std::filesystem::exists(records));

    // Switched on again, the folder is made anew and the rows go on.
    window->Ui().mnuBkCommRecord->trigger();
    Tick();
    // The header and one row: the earlier rows went away with the folder, so the file starts
    // afresh.
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(RecordMenuTest, AFolderThatCannotBeUsedIsToldAndRecordingStaysOff) {
    // A regular file already has this name, so no folder can be made in its place.
    const std::string blocked = folder.Write("blocked", "a file where the folder should be");
    window->SetFolderFunction([&](const QString&) { return QString::fromStdString(blocked); });
    window->Ui().mnuBkCommRecordFolder->trigger();
    window->Ui().mnuBkCommRecord->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(QString::fromStdString(blocked)));
    EXPECT_FALSE(window->Ui().mnuBkCommRecord->isChecked());
    // The file in the way is left as it was, neither replaced nor written to.
    EXPECT_EQ(folder.Read("blocked"), "a file where the folder should be");
    GoOnline(); // the event log rests: no second message
    Tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(window->IsOnline());
}

TEST_F(RecordMenuTest, AnotherPortWritesItsOwnFiles) {
    StartRecording();
    GoOnline();
    Tick();
    window->Ui().mnuBkCommOffLine->trigger();
    // Both paths are taken while COM1 is still chosen, because RowFile and EventFile answer for
    // the port in force when they are called.
    const std::string com1Rows = window->Records().RowFile(WallClock::now());
    const std::string com1Events = window->Records().EventFile(WallClock::now());

    // The operator chooses COM2 (the loopback port takes any device): the next rows and events
    // go to its files, and the event log window shows its day.
    window->Ui().mnuBkCommEvents->trigger();
    // The callback works the dialog that the menu action opens. COM2 is picked by its text, so its
    // position in the list does not matter.
    WithDialog<frmSetting>(window->Ui().mnuBkCommSetting, [](frmSetting& dialog) {
        dialog.cmbComPort->setCurrentIndex(dialog.cmbComPort->findText(QStringLiteral("COM2")));
        dialog.OKButton->click();
    });
    const std::string day = LocalDayStamp(WallClock::now());
    EXPECT_EQ(FileName(window->Records().RowFile(WallClock::now())),
              "BrivonKT70-COM2-" + day + ".csv");
    // The window was opened on COM1's events, so an empty table shows that an open window changes
    // over to the new port's file.
    EXPECT_EQ(window->Events()->Table()->rowCount(), 0);
    GoOnline();
    Tick();
    Tick();
    window->Ui().mnuBkCommOffLine->trigger();

    EXPECT_EQ(FileLines(com1Rows).size(), 2u) << "COM1's rows stay as they were";
    // The header, online and offline of the COM1 session; the COM2 session below it added nothing
    // here.
    EXPECT_EQ(FileLines(com1Events).size(), 3u);
    EXPECT_EQ(Rows().size(), 3u);
    const std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NE(events[1].find(",,online,COM2 ("), std::string::npos) << events[1];
    EXPECT_EQ(window->Events()->Table()->rowCount(), 2);
}

// A second console of the same user, with an INI of its own, on another controller.
struct SecondConsole {
    // The INI is filled in before the window is built, because the window takes its port, folder
    // and recording switch from it at start-up.
    SecondConsole(const std::string& iniPath, const std::string& records,
                  const LanguageFile& language)
        : config(iniPath) {
        config.WritePortNumber("2");
        config.WriteRecordFolder(records);
        config.WriteRecordEnabled(true);
        ProgramPaths paths;
        paths.iniPath = iniPath;
        services = std::make_unique<ConsoleServices>(
            ConsoleServices{link, controller, model, document, config, paths, language});
        window = std::make_unique<frmMain>(*services);
        // This console is expected to stay silent, so a message fails the running test. It is
        // still answered with OK, so the window can go on.
        window->SetMessageFunction([](const QString& text, int, int) {
            ADD_FAILURE() << text.toStdString();
            return msg::kOk;
        });
    }

    // The order of the members matters: the port is built on the simulator, the link on the port
    // and the controller on the link. Destruction runs the other way round, so the window goes
    // before what it works with.
    SimController sim{SimOptions{.noisePercent = 0}};
    LoopbackPort port{sim, LoopbackPort::Options{.anyDevice = true}};
    SerialLink link{port};
    Controller controller{link};
    ParameterModel model;
    SettingsDocument document{model};
    AppConfig config;
    std::unique_ptr<ConsoleServices> services;
    std::unique_ptr<frmMain> window;
};

// Both consoles record in the same folder, and the port in the file name is what keeps them apart.
TEST_F(RecordMenuTest, TwoConsolesOnTwoControllersKeepTheirRowsApart) {
    StartRecording();
    SecondConsole second(folder.Path("second/BrivonKT70.ini"), records, language);
    ASSERT_TRUE(second.window->Ui().mnuBkCommRecord->isChecked()) << "switched on by its INI";
    GoOnline();
    second.window->Ui().mnuBkCommOnLine->trigger();
    ASSERT_TRUE(second.window->IsOnline());
    // Only the first console's controller irradiates on CH1.
    window->Request({.StartRequest = 1});
    // The two consoles take turns, so rows written to a shared file would be mixed and both the
    // counts and the states below would fail.
    for (int i = 0; i < 3; ++i) {
        Tick();
        second.window->Cycle().Tick();
        second.window->Line().Settle();
    }
    window->Ui().mnuBkCommOffLine->trigger();
    second.window->Ui().mnuBkCommOffLine->trigger();

    const std::string mine = window->Records().RowFile(WallClock::now());
    const std::string theirs = second.window->Records().RowFile(WallClock::now());
    EXPECT_EQ(FileName(theirs), "BrivonKT70-COM2-" + LocalDayStamp(WallClock::now()) + ".csv");
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(records)) {
        found.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(found.size(), 4u) << "the rows and events of each port";
    for (const auto& [file, state] :
         {std::pair{mine, std::string("irradiating")}, std::pair{theirs, std::string("idle")}}) {
        const std::vector<std::string> rows = FileLines(file);
        // The header and one row for each of the three rounds.
        ASSERT_EQ(rows.size(), 4u) << file;
        const std::vector<std::string> header = SplitCsvLine(rows[0]);
        const auto column = static_cast<size_t>(
            std::find(header.begin(), header.end(), "CH1_State") - header.begin());
        // The first console's first read comes before its start.
        for (size_t i = state == "idle" ? 1 : 2; i < rows.size(); ++i) {
            EXPECT_EQ(SplitCsvLine(rows[i]).at(column), state) << file << ": " << rows[i];
        }
    }
    const std::vector<std::string> theirEvents =
        FileLines(second.window->Records().EventFile(WallClock::now()));
    // The header, online and offline. There is no start event, since the start was requested from
    // the other controller.
    ASSERT_EQ(theirEvents.size(), 3u);
    EXPECT_NE(theirEvents[1].find(",,online,COM2 ("), std::string::npos) << theirEvents[1];
    EXPECT_NE(theirEvents[2].find(",,offline,"), std::string::npos) << theirEvents[2];
    EXPECT_EQ(EventWords(), (std::vector<std::string>{"online", "start", "offline"}));
}

// The same failure is told in two ways: as a log that cannot be written while recording is off,
// and as a stopped recording while it is on.
TEST_F(RecordMenuTest, AnUnwritableEventLogIsToldAsWhatStopped) {
    struct Case {
        bool recording;
        QString message;
    };
    const Case cases[] = {
        {false, QStringLiteral("イベントログに書き込めません。\n")},
        {true, QStringLiteral("記録ファイルに書き込めないため、記録を止めました。\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recording ? "recording" : "not recording");
        messages.clear();
        // A FIFO in the event log's place, in a folder chosen afresh.
        const std::string chosen = folder.Path(c.recording ? "on" : "off");
        std::filesystem::create_directories(chosen);
        window->SetFolderFunction([&](const QString&) { return QString::fromStdString(chosen); });
        window->Ui().mnuBkCommRecordFolder->trigger();
        // The FIFO has to be in place before the first event is written. Opening a FIFO for
        // writing normally waits for a reader, so a program that did not check the kind of file
        // would hang here.
        ASSERT_EQ(::mkfifo(window->Records().EventFile(WallClock::now()).c_str(), 0600), 0);
        if (c.recording) {
            window->Ui().mnuBkCommRecord->trigger();
        }
        // Going online is the first event of the case, so this is where the write meets the FIFO.
        GoOnline();
        QCoreApplication::processEvents();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].text.startsWith(c.message)) << messages[0].text.toStdString();
        EXPECT_TRUE(messages[0].text.contains(QStringLiteral("not a regular file")))
            << messages[0].text.toStdString();
        EXPECT_FALSE(window->Ui().mnuBkCommRecord->isChecked());
        EXPECT_TRUE(window->IsOnline());
        // Ends the session, so the next case can choose its folder and go online anew.
        window->Ui().mnuBkCommOffLine->trigger();
    }
}

TEST_F(RecordMenuTest, AFailureOnlineLogsWhyBeforeGoingOffline) {
    // Every way an exchange fails while online ends the log as a failed transfer does.
    struct Case {
        // Names the case in a failure and also its folder, so the log of one case holds no events
        // of another.
        const char* name;
        std::function<void()> fail;
    };
    const Case cases[] = {
        {"the monitor tick", [this] { Tick(); }},
        {"going offline", [this] { window->Ui().mnuBkCommOffLine->trigger(); }},
        {"the UV check page", [this] { window->Ui().tbsMenu[0]->setCurrentIndex(2); }},
        {"All Read", [this] { window->Ui().mnuBkCommAllRead->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case's log.
        const std::string chosen = folder.Path(c.name);
        window->SetFolderFunction([&](const QString&) { return QString::fromStdString(chosen); });
        window->Ui().mnuBkCommRecordFolder->trigger();
        GoOnline();
        // Moves to another page while the replies are still good. The UV check case needs this,
        // since a tab bar reports a change only when the index differs.
        window->Ui().tbsMenu[0]->setCurrentIndex(3);
        port.Faults().Set(ReplyFault::NoDollar);
        c.fail();
        // Lifted before the next case, whose GoOnline needs proper replies again.
        port.Faults().Clear();
        EXPECT_FALSE(window->IsOnline());
        std::vector<std::string> words = EventWords();
        // All Read logs its own outcome as well.
        words.erase(std::remove(words.begin(), words.end(), "all-read"), words.end());
        // The reason stands before the offline event, and each appears once, even where going
        // offline was itself the action that failed.
        EXPECT_EQ(words, (std::vector<std::string>{"online", "comm-failure", "offline"}));
    }
}

} // namespace
} // namespace kt70::test
