#pragma once

// The measuring point of the start-up harnesses: an application that notices when the first
// window has been exposed and its expose event handled (for a widget window that handling paints
// the whole window into its backing store and flushes it), prints the monotonic clock, the
// resident memory and the CPU time used at that moment on one line, and quits. Both harnesses, the
// console and the bare window, use this same class, so their figures are taken the same way.

#include "ProcStatus.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace kt70::tools {

class StartupProbeApplication : public QApplication {
public:
    StartupProbeApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override {
        const bool expose = !reported_ && event->type() == QEvent::Expose;
        const bool result = QApplication::notify(receiver, event);
        if (expose) {
            auto* window = qobject_cast<QWindow*>(receiver);
            if (window != nullptr && window->isExposed()) {
                Report();
            }
        }
        return result;
    }

private:
    void Report() {
        reported_ = true;
        // steady_clock is CLOCK_MONOTONIC, the clock the driver read just before it started us.
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
        // The CPU time spent so far says how much work starting took, whatever else the machine
        // was doing; the wall time above is what the operator waits.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long cpuUs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L +
                           usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
        std::printf("exposed_ns=%lld rss_kib=%ld cpu_us=%ld\n", ns, ResidentKiB(), cpuUs);
        std::fflush(stdout);
        // Tearing the window down is not part of starting; the driver waits only for the line.
        QCoreApplication::exit(0);
    }

    bool reported_ = false;
};

} // namespace kt70::tools
