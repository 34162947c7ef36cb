// kt70-bench-records --config-dir DIR [--ticks N]
//
// What the production records and an open trend window cost. The console, built as the program
// entry builds it, goes online against the controller its INI maps COM1 to (for the benchmark:
// brivonkt70-sim unpaced) and runs N monitor ticks back to back (default 7200, an hour of ticks
// at 500 ms) twice: first plain, then recording into DIR/records with the trend window shown.
// For each pass it takes the CPU time of the whole process (every thread, from getrusage) per
// tick; the difference, at two ticks a second, is the share of a core the records add. Resident
// memory is taken before and after the second pass. An hour of ticks passes in seconds here, so
// the trend window fills its buffer but draws only a few times: what its drawing costs at the
// real pace is kt70-bench-trend's figure. Prints key=value lines; exit status 1 when the console
// did not stay online or a message appeared.

#include "ConsoleProgram.h"
#include "MonitorCycle.h"
#include "ProcStatus.h"
#include "ToolArguments.h"

#include <QAction>
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// CPU seconds per tick over `ticks` ticks; false when the console went offline.
bool RunTicks(kt70::frmMain& window, int ticks, double& perTick) {
    const double before = kt70::tools::CpuSeconds();
    for (int i = 0; i < ticks; ++i) {
        window.Cycle().Tick();
        window.Line().Settle();
        QCoreApplication::processEvents();
        if (!window.IsOnline()) {
            return false;
        }
    }
    perTick = (kt70::tools::CpuSeconds() - before) / ticks;
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kt70::PrepareConsoleApplication();
    const std::string folder = kt70::tools::ConfigDirArgument(argc, argv);
    int ticks = 7200;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--ticks") {
            ticks = std::atoi(argv[i + 1]);
        }
    }
    if (folder.empty() || ticks <= 0) {
        std::fprintf(stderr, "usage: %s --config-dir DIR [--ticks N]\n", argv[0]);
        return 2;
    }

    kt70::ConsoleProgram console(folder);
    kt70::frmMain& window = *console.window;
    int messages = 0;
    window.SetMessageFunction([&messages](const QString& text, int, int) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        ++messages;
        return 1;
    });
    window.show();
    window.Ui().mnuBkCommOnLine->trigger();
    double plain = 0;
    if (!window.IsOnline() || !RunTicks(window, ticks, plain)) {
        std::fprintf(stderr, "the console did not stay online\n");
        return 1;
    }

    const std::string records = folder + "/records";
    std::filesystem::remove_all(records);
    window.SetFolderFunction(
        [&records](const QString&) { return QString::fromStdString(records); });
    window.Ui().mnuBkCommRecordFolder->trigger();
    if (!window.Records().Recording()) {
        window.Ui().mnuBkCommRecord->trigger();
    }
    window.ShowTrend();
    const long residentBefore = kt70::tools::ResidentKiB();
    double recorded = 0;
    if (!RunTicks(window, ticks, recorded) || messages > 0 || !window.Records().Recording()) {
        std::fprintf(stderr, "the console did not stay online and recording\n");
        return 1;
    }
    const long residentAfter = kt70::tools::ResidentKiB();
    std::error_code error;
    const auto fileBytes =
        std::filesystem::file_size(window.Records().RowFile(kt70::WallClock::now()), error);

    std::printf("ticks=%d\n", ticks);
    std::printf("cpu_ms_per_tick_plain=%.3f\n", plain * 1000);
    std::printf("cpu_ms_per_tick_recording_trend=%.3f\n", recorded * 1000);
    std::printf("added_core_percent_at_2_ticks_per_s=%.3f\n", (recorded - plain) * 2 * 100);
    std::printf("resident_kib_before=%ld\n", residentBefore);
    std::printf("resident_kib_after=%ld\n", residentAfter);
    std::printf("resident_growth_kib=%ld\n", residentAfter - residentBefore);
    std::printf("record_file_bytes=%lld\n", error ? -1LL : static_cast<long long>(fileBytes));
    return 0;
}
