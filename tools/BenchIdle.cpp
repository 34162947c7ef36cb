// kt70-bench-idle --config-dir DIR [--seconds S] [--warmup S]
//
// The console, built as the program entry builds it, goes online through its menu against the
// controller its INI maps COM1 to, and is left alone with its monitor timer ticking. After the
// warm-up, the CPU time of the whole process (every thread, user and system, from getrusage) is
// taken over S seconds of wall time. Prints one line of key=value fields; exit status 1 when the
// console did not stay online (a message appeared or the exchanges stopped).

#include "ConsoleProgram.h"
#include "ProcStatus.h"
#include "ToolArguments.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Usage {
    Clock::time_point wall;
    double user = 0;
    double system = 0;
    long voluntarySwitches = 0;
    long involuntarySwitches = 0;
    long replies = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kt70::PrepareConsoleApplication();
    const std::string folder = kt70::tools::ConfigDirArgument(argc, argv);
    double seconds = 30;
    double warmup = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--seconds") {
            seconds = std::atof(argv[i + 1]);
        } else if (option == "--warmup") {
            warmup = std::atof(argv[i + 1]);
        }
    }
    if (folder.empty() || seconds <= 0) {
        std::fprintf(stderr, "usage: %s --config-dir DIR [--seconds S] [--warmup S]\n", argv[0]);
        return 2;
    }

    kt70::ConsoleProgram console(folder);
    kt70::frmMain& window = *console.window;
    int messages = 0;
    window.SetMessageFunction([&messages](const QString& text, int buttons, int) {
        ++messages;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return buttons == kt70::msg::kYesNo ? kt70::msg::kYes : kt70::msg::kOk;
    });
    long replies = 0;
    console.link.SetTraceHook([&replies](kt70::SerialLink::TraceEvent event, std::string_view) {
        if (event == kt70::SerialLink::TraceEvent::Received) {
            ++replies;
        }
    });
    window.show();

    window.Ui().mnuBkCommOnLine->trigger();
    if (!window.IsOnline()) {
        std::fprintf(stderr, "the console did not go online\n");
        return 1;
    }

    const auto sample = [&] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return Usage{Clock::now(),
                     kt70::tools::Seconds(usage.ru_utime),
                     kt70::tools::Seconds(usage.ru_stime),
                     usage.ru_nvcsw,
                     usage.ru_nivcsw,
                     replies};
    };
    Usage begin;
    int status = 0;
    // Precise timers: a coarse one may end a long interval up to 5 % early.
    QTimer::singleShot(static_cast<int>(warmup * 1000), Qt::PreciseTimer, &app, [&] {
        begin = sample();
        QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &app, [&] {
            const Usage end = sample();
            const double wall = std::chrono::duration<double>(end.wall - begin.wall).count();
            const double user = end.user - begin.user;
            const double system = end.system - begin.system;
            const long exchanges = end.replies - begin.replies;
            std::printf("idle platform=%s wall_s=%.2f user_s=%.3f system_s=%.3f cpu_percent=%.3f "
                        "exchanges=%ld ticks_per_s=%.2f voluntary_switches=%ld "
                        "involuntary_switches=%ld online=%d messages=%d rss_kib=%ld\n",
                        qPrintable(QGuiApplication::platformName()), wall, user, system,
                        100.0 * (user + system) / wall, exchanges,
                        static_cast<double>(exchanges) / 2.0 / wall,
                        end.voluntarySwitches - begin.voluntarySwitches,
                        end.involuntarySwitches - begin.involuntarySwitches,
                        window.IsOnline() ? 1 : 0, messages, kt70::tools::ResidentKiB());
            std::fflush(stdout);
            status = window.IsOnline() && messages == 0 && exchanges > 0 ? 0 : 1;
            window.GoOffline();
            // exit(), not quit(): quit() closes the windows, and the console would ask whether
            // to end.
            QCoreApplication::exit(status);
        });
    });
    return app.exec();
}
