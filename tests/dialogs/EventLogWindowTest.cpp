// The event log window: the day's file as it stands, the events after it, the day change and
// the bound.

#include "EventLogWindow.h"
#include "LocalClock.h"
#include "TempFolder.h"
#include "model/Language.h"

#include <QTableWidget>

#include <gtest/gtest.h>

namespace kt70 {
namespace {

// The path is fixed at compile time through KT70_SOURCE_DIR, so finding the file does not depend
// on the folder the tests are started from.
const LanguageFile kEnglish{KT70_SOURCE_DIR "/lang/BrivonKT70.en.lng"};
// 09:00 local time on 2026-12-13.
const WallClock::time_point kNine = test::LocalTimeOf(2026, 12, 13, 9);

// Copies the table's text row by row, so a whole log can be compared at once. Every cell must hold
// an item: item() gives null for a cell that was never set.
std::vector<std::vector<QString>> Cells(const frmEvents& window) {
    std::vector<std::vector<QString>> rows;
    const QTableWidget* table = window.Table();
    for (int row = 0; row < table->rowCount(); ++row) {
        rows.emplace_back();
        for (int column = 0; column < table->columnCount(); ++column) {
            rows.back().push_back(table->item(row, column)->text());
        }
    }
    return rows;
}

TEST(EventLogWindow, ShowsTheFileThenWhatIsAddedInTheOperatorsWords) {
    test::TempFolder folder;
    // Of these seven lines only four become rows. The header, the line without commas and the last
    // line, which has three fields instead of four, must not appear.
    const std::string path =
        folder.Write("events.csv", "time,channel,event,detail\n"
                                   "2026-12-13T08:00:00.125+09:00,,online,\"COM1 (/dev/a,b)\"\n"
                                   "broken line\n"
                                   "2026-12-13T08:00:01.000+09:00,CH2,error,E10\n"
                                   "2026-12-13T08:00:01.500+09:00,,comm-failure,"
                                   "late-reply /dev/pts/3\n"
                                   "2026-12-13T08:00:02.000+09:00,CH2,from-a-newer-console,x\n"
                                   "2026-12-13T08:00:03.000+09:00,CH2,short\n");
    frmEvents window(nullptr, kEnglish);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Event Log"));
    window.Load(path);
    using Row = std::vector<QString>;
    // The quoted detail keeps its comma, and a name without words of its own is shown as the file
    // has it.
    const std::vector<Row> fromFile = {
        {"08:00:00.125", "", "Online", "COM1 (/dev/a,b)"},
        {"08:00:01.000", "CH2", "Error raised", "E10"},
        {"08:00:01.500", "", "Communication failure",
         "the controller's reply came too late (it did not end within an attempt) — /dev/pts/3"},
        {"08:00:02.000", "CH2", "from-a-newer-console", "x"},
    };
    EXPECT_EQ(Cells(window), fromFile);

    // An event of the same day is added below.
    const WallClock::time_point nine = kNine;
    window.Add(nine, {3, "warning", "temp"});
    // Four rows from the file and one added. A wrong count ends the test here, because back()
    // needs a row.
    ASSERT_EQ(Cells(window).size(), 5u);
    EXPECT_EQ(Cells(window).back(), (Row{"09:00:00.000", "CH3", "Warning raised", "temp"}));

    // Channel 0 shows as an empty cell, where channel 3 showed as CH3 above.
    window.Add(nine + std::chrono::hours(24), {0, "offline", ""});
    EXPECT_EQ(Cells(window), (std::vector<Row>{{"09:00:00.000", "", "Offline", ""}}))
        << "a new day starts a new log";

    // A file that is not there shows nothing.
    window.Load(folder.Path("missing.csv"));
    EXPECT_TRUE(Cells(window).empty());
}

TEST(EventLogWindow, KeepsTheNewestRowsUpToItsBound) {
    frmEvents window(nullptr, kEnglish, 3);
    const WallClock::time_point start = kNine;
    for (int i = 0; i < 5; ++i) {
        // The events lie 1 ms apart on one day, so only the bound of 3 can remove rows.
        window.Add(start + std::chrono::milliseconds(i), {i % 4 + 1, "stop", std::to_string(i)});
    }
    const auto cells = Cells(window);
    ASSERT_EQ(cells.size(), 3u);
    // Details 0 to 4 went in; 0 and 1 have dropped out, and 2 to 4 remain, oldest first.
    EXPECT_EQ(cells[0][3], QStringLiteral("2"));
    EXPECT_EQ(cells[2][3], QStringLiteral("4"));
}

} // namespace
} // namespace kt70
