// kt70-soak-console --config-dir DIR [--retry-ms MS] [--status-s S]
//
// The console, built as the program entry builds it, kept online for as long as it runs: every
// MS milliseconds (1000) it looks whether the window is offline and, if so, goes online again
// through the menu, as an operator would after a communication error. Every message box is
// answered at once (Yes to a question, OK to a message) and written to standard output. Every S
// seconds (5) one "alive" line reports what happened so far. scripts/soak.sh runs it against the
// simulator while injecting faults, and reads the resident memory from /proc from outside.

#include "ConsoleProgram.h"
#include "ProcStatus.h"
#include "ToolArguments.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kt70::PrepareConsoleApplication();
    const std::string folder = kt70::tools::ConfigDirArgument(argc, argv);
    int retryMs = 1000;
    int statusS = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--retry-ms") {
            retryMs = std::atoi(argv[i + 1]);
        } else if (option == "--status-s") {
            statusS = std::atoi(argv[i + 1]);
        }
    }
    if (folder.empty() || retryMs <= 0 || statusS <= 0) {
        std::fprintf(stderr, "usage: %s --config-dir DIR [--retry-ms MS] [--status-s S]\n",
                     argv[0]);
        return 2;
    }

    kt70::ConsoleProgram console(folder);
    kt70::frmMain& window = *console.window;
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };

    long messages = 0;
    window.SetMessageFunction([&](const QString& text, int buttons, int icon) {
        ++messages;
        std::printf("%.1f message icon=%d %s\n", elapsed(), icon, qPrintable(text));
        std::fflush(stdout);
        return buttons == kt70::msg::kYesNo ? kt70::msg::kYes : kt70::msg::kOk;
    });
    long replies = 0;
    long abandoned = 0;
    console.link.SetTraceHook([&](kt70::SerialLink::TraceEvent event, std::string_view) {
        if (event == kt70::SerialLink::TraceEvent::Received) {
            ++replies;
        } else if (event == kt70::SerialLink::TraceEvent::Abandoned) {
            ++abandoned;
        }
    });
    window.show();

    long attempts = 0;
    long wentOnline = 0;
    long wentOffline = 0;
    bool wasOnline = false;
    const auto keepOnline = [&] {
        if (wasOnline && !window.IsOnline()) {
            ++wentOffline;
            std::printf("%.1f offline\n", elapsed());
        }
        if (!window.IsOnline()) {
            ++attempts;
            window.Ui().mnuBkCommOnLine->trigger();
            if (window.IsOnline()) {
                ++wentOnline;
                std::printf("%.1f online\n", elapsed());
            }
        }
        wasOnline = window.IsOnline();
        std::fflush(stdout);
    };
    QTimer retry;
    QObject::connect(&retry, &QTimer::timeout, &app, keepOnline);
    retry.start(retryMs);

    QTimer report;
    QObject::connect(&report, &QTimer::timeout, &app, [&] {
        std::printf("%.1f alive online=%d replies=%ld abandoned=%ld attempts=%ld went_online=%ld "
                    "went_offline=%ld messages=%ld rss_kib=%ld\n",
                    elapsed(), window.IsOnline() ? 1 : 0, replies, abandoned, attempts, wentOnline,
                    wentOffline, messages, kt70::tools::ResidentKiB());
        std::fflush(stdout);
    });
    report.start(statusS * 1000);

    keepOnline();
    return app.exec();
}
