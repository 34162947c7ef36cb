// kt70-bench-responsive --config-dir DIR [--seconds S] [--transfers N]
// kt70-bench-responsive --bare [--seconds S]
//
// How long the event loop makes an input wait. A probe thread posts an event to the GUI thread
// every 2 ms, whatever the GUI thread is doing, as keys and clicks arrive at random moments; each
// event's answer time is from its posting to its handling. The console (built as the program
// entry builds it) goes online against the controller its INI maps COM1 to and is measured while
// online for S seconds, then during N All Reads and N All Writes (the probes posted while a
// transfer ran), with the median time of a transfer from its menu item to its end. --bare
// measures a bare Qt window the same way, as the yardstick. Prints one line of key=value fields
// per phase; exit status 1 when the console could not go online or a transfer failed.

#include "ConsoleProgram.h"
#include "ToolArguments.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProbeInterval = std::chrono::milliseconds(2);

struct Answer {
    Clock::time_point posted;
    double ms = 0;
};

/// Posts a probe event to the GUI thread every 2 ms from a thread of its own; the GUI thread
/// records each answer. Create it on the GUI thread.
class Probe {
public:
    Probe() : thread_([this] { Run(); }) {}
    ~Probe() {
        stop_ = true;
        thread_.join();
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    /// GUI thread: the answers of the probes posted in [from, to).
    std::vector<double> AnswersBetween(Clock::time_point from, Clock::time_point to) const {
        std::vector<double> ms;
        for (const Answer& answer : answers_) {
            if (answer.posted >= from && answer.posted < to) {
                ms.push_back(answer.ms);
            }
        }
        return ms;
    }

private:
    void Run() {
        auto next = Clock::now();
        while (!stop_) {
            next += kProbeInterval;
            std::this_thread::sleep_until(next);
            const Clock::time_point posted = Clock::now();
            QMetaObject::invokeMethod(
                &receiver_, // its pending probes go with it
                [this, posted] {
                    const double ms =
                        std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                    answers_.push_back({posted, ms});
                },
                Qt::QueuedConnection);
        }
    }

    QObject receiver_;
    std::vector<Answer> answers_; ///< GUI thread only
    std::atomic<bool> stop_{false};
    std::thread thread_; ///< last: it starts once everything above is ready
};

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

/// `transferMs`: how long each transfer took from its menu item to its end, for the transfer
/// phases.
void Report(const char* phase, std::vector<double> ms, const std::vector<double>& transferMs = {}) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&ms](double q) {
        return ms.empty() ? 0.0 : ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))];
    };
    // The share of inputs that would wait longer than a frame (16 ms).
    const auto late = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 16.0; });
    std::printf("responsive phase=%s platform=%s probes=%zu median_ms=%.2f p99_ms=%.2f "
                "max_ms=%.2f late_percent=%.1f transfer_ms=%.1f\n",
                phase, qPrintable(QGuiApplication::platformName()), ms.size(), at(0.5), at(0.99),
                ms.empty() ? 0.0 : ms.back(),
                ms.empty() ? 0.0
                           : 100.0 * static_cast<double>(late) / static_cast<double>(ms.size()),
                Median(transferMs));
    std::fflush(stdout);
}

/// Lets the event loop run for `ms` milliseconds.
void Idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double Option(int argc, char** argv, const std::string& name, double fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] == name) {
            return std::atof(argv[i + 1]);
        }
    }
    return fallback;
}

bool Flag(int argc, char** argv, const std::string& name) {
    return std::any_of(argv + 1, argv + argc, [&name](const char* arg) { return arg == name; });
}

int MeasureBare(double seconds) {
    QWidget window;
    window.resize(640, 480);
    window.show();
    Probe probe;
    Idle(500);
    const Clock::time_point from = Clock::now();
    Idle(static_cast<int>(seconds * 1000));
    Report("bare", probe.AnswersBetween(from, Clock::now()));
    return 0;
}

int MeasureConsole(const std::string& folder, double seconds, int transfers) {
    kt70::ConsoleProgram console(folder);
    kt70::frmMain& window = *console.window;
    // The designed All Write is measured: no read for a preview or a backup before it.
    if (!console.config.WriteWriteSafeguards({.preview = false, .backup = false})) {
        std::fprintf(stderr, "cannot switch the write's preview and backup off\n");
        return 1;
    }
    int failures = 0;
    window.SetMessageFunction([&failures](const QString& text, int buttons, int icon) {
        // The transfers ask first (Yes); any other message is a failure.
        if (buttons == kt70::msg::kYesNo) {
            return kt70::msg::kYes;
        }
        if (icon == kt70::msg::kErrorIcon) {
            ++failures;
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
        }
        return kt70::msg::kOk;
    });
    window.show();
    Probe probe;

    window.Ui().mnuBkCommOnLine->trigger();
    if (!window.IsOnline()) {
        std::fprintf(stderr, "the console did not go online\n");
        return 1;
    }
    Idle(1000);
    Clock::time_point from = Clock::now();
    Idle(static_cast<int>(seconds * 1000));
    Report("online", probe.AnswersBetween(from, Clock::now()));

    const auto measureTransfers = [&](const char* phase, QAction* menu) {
        std::vector<double> answers;
        std::vector<double> durations;
        for (int i = 0; i < transfers; ++i) {
            from = Clock::now();
            menu->trigger(); // returns when the transfer has ended
            const Clock::time_point to = Clock::now();
            durations.push_back(std::chrono::duration<double, std::milli>(to - from).count());
            // The probes posted during the transfer are answered by now or in a moment.
            Idle(300);
            const std::vector<double> during = probe.AnswersBetween(from, to);
            answers.insert(answers.end(), during.begin(), during.end());
        }
        Report(phase, answers, durations);
    };
    measureTransfers("allread", window.Ui().mnuBkCommAllRead);
    measureTransfers("allwrite", window.Ui().mnuBkCommAllWrite);

    const bool online = window.IsOnline();
    window.GoOffline();
    if (!online || failures != 0) {
        std::fprintf(stderr, "the console went offline or a transfer failed\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const double seconds = Option(argc, argv, "--seconds", 10);
    const int transfers = static_cast<int>(Option(argc, argv, "--transfers", 5));
    if (Flag(argc, argv, "--bare")) {
        return MeasureBare(seconds);
    }
    kt70::PrepareConsoleApplication();
    const std::string folder = kt70::tools::ConfigDirArgument(argc, argv);
    if (folder.empty() || seconds <= 0 || transfers <= 0) {
        std::fprintf(stderr,
                     "usage: %s --config-dir DIR [--seconds S] [--transfers N] | --bare "
                     "[--seconds S]\n",
                     argv[0]);
        return 2;
    }
    return MeasureConsole(folder, seconds, transfers);
}
