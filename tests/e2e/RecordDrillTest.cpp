// A minute of production records: the console as its entry builds it, recording on from its INI,
// online against brivonkt70-sim on a pseudo-terminal with its own monitor timer; then the tool's
// monitor --csv --time against the same simulator, whose columns must line up with the file.

#include "ConsoleProgram.h"
#include "MonitorCycle.h"
#include "SimProcess.h"
#include "TempFolder.h"
#include "TextLines.h"
#include "record/DailyCsvFile.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kt70::e2e {
namespace {

TEST(RecordDrill, AMinuteOnlineIsAMinuteOfRowsInTheDaysFile) {
    test::TempFolder folder;
    SimProcess sim(folder.Path("tty"));
    ASSERT_TRUE(sim.WaitReady());
    const std::string records = folder.Path("records");
    folder.Write("BrivonKT70.ini", "[BaudRate]\nComNum=1\n[Ports]\nCOM1=" + sim.Link() +
                                       "\n[Record]\nEnabled=1\nFolder=" + records + "\n");
    {
        std::ifstream in(KT70_SOURCE_DIR "/lang/BrivonKT70.lng", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        folder.Write("BrivonKT70.lng", bytes.str());
    }

    ConsoleProgram console(folder.Path());
    console.window->SetMessageFunction([](const QString& text, int, int) {
        ADD_FAILURE() << text.toStdString();
        return 1;
    });
    ASSERT_TRUE(console.window->Ui().mnuBkCommRecord->isChecked()) << "switched on by the INI";
    int shown = 0;
    QObject::connect(console.window.get(), &frmMain::SnapshotRead, [&shown] { ++shown; });

    const WallClock::time_point began = WallClock::now();
    console.window->Ui().mnuBkCommOnLine->trigger();
    ASSERT_TRUE(console.window->IsOnline());
    QTest::qWait(60'000);
    console.window->Ui().mnuBkCommOffLine->trigger();
    const WallClock::time_point ended = WallClock::now();
    ASSERT_FALSE(console.window->IsOnline());

    const std::vector<std::string> rows = test::FileLines(console.window->Records().RowFile(began));
    ASSERT_FALSE(rows.empty());
    // Every status read shown is a row, in order; the timer ran on its own, so how many there
    // were is only roughly two a second.
    EXPECT_EQ(static_cast<int>(rows.size()) - 1, shown);
    EXPECT_GT(shown, 60);
    const size_t columns = SplitCsvLine(rows[0]).size();
    const std::string first = IsoLocalTime(began);
    const std::string last = IsoLocalTime(ended);
    std::string previous;
    long previousMs = -1;
    for (size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> fields = SplitCsvLine(rows[i]);
        ASSERT_EQ(fields.size(), columns) << rows[i];
        // The same offset all along (the drill does not cross a change of summer time), so the
        // stamps compare as text.
        EXPECT_GE(fields[0], first);
        EXPECT_LE(fields[0], last);
        EXPECT_GT(fields[0], previous);
        EXPECT_GT(std::stol(fields[1]), previousMs);
        previous = fields[0];
        previousMs = std::stol(fields[1]);
    }

    const std::vector<std::string> events =
        test::FileLines(console.window->Records().EventFile(began));
    ASSERT_EQ(events.size(), 3u) << "the header, online, offline";
    EXPECT_NE(events[1].find(",,online,COM1 (" + sim.Link() + ")"), std::string::npos) << events[1];
    EXPECT_NE(events[2].find(",,offline,"), std::string::npos) << events[2];

    // The tool's timed CSV has the same columns.
    test::ChildProcess tool(KT70_CTL_EXECUTABLE, {"--port", sim.Link(), "monitor", "--csv",
                                                  "--time", "--count", "2", "--interval", "100"});
    const test::ChildProcess::Result result = tool.Finish();
    ASSERT_EQ(result.exit, std::optional<int>(0)) << result.err;
    const std::vector<std::string> toolLines = test::TextLines(result.out);
    ASSERT_EQ(toolLines.size(), 3u) << result.out;
    EXPECT_EQ(toolLines[0], rows[0]);
    EXPECT_EQ(SplitCsvLine(toolLines[1]).size(), columns);
}

} // namespace
} // namespace kt70::e2e
