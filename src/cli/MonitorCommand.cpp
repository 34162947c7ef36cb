// monitor: the status read on a fixed schedule, one line per read.

#include "CliCommands.h"
#include "record/SnapshotText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace kt70 {
namespace {

using std::chrono::milliseconds;

milliseconds SteadyNow() {
    return std::chrono::duration_cast<milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

bool Sleep(milliseconds duration) {
    std::this_thread::sleep_for(duration);
    return true;
}

// After a failed write of the output: a reader that has gone (EPIPE) or a stop signal that broke
// off a blocked write (EINTR) ends the monitor as a stop does; anything else is reported.
int OutputFailed(CliSession& session, int error) {
    if (error == EPIPE || error == EINTR) {
        return kExitOk;
    }
    session.Error(std::string("cannot write the output: ") + std::strerror(error));
    return kExitCommFailure;
}

} // namespace

int RunMonitor(CliSession& session, const CliOptions& options) {
    const CliEnvironment& environment = session.Environment();
    const auto now = environment.now ? environment.now : SteadyNow;
    const auto pause = environment.pause ? environment.pause : Sleep;
    const milliseconds interval(options.intervalMs);

    if (environment.monitorStarting) {
        environment.monitorStarting();
    }
    if (!session.Open()) {
        return kExitCommFailure;
    }
    std::ostream& out = session.Out();
    const auto wallNow =
        environment.wallNow ? environment.wallNow : [] { return WallClock::now(); };
    if (options.csv) {
        out << (options.time ? TimedCsvHeader() : MonitorCsvHeader()) << '\n';
        if (!out.flush()) {
            return OutputFailed(session, errno);
        }
    }

    Controller& controller = session.Control();
    const milliseconds start = now();
    milliseconds next = start;
    for (uint64_t reads = 0; !options.count || reads < *options.count; ++reads) {
        if (reads > 0) {
            // A read slower than the interval delays the next one instead of bunching reads up
            // to catch up; the wait still runs, so a stop request is seen even then.
            next = std::max(next + interval, now());
            if (!pause(std::max(next - now(), milliseconds(0)))) {
                break;
            }
        }
        const int64_t stamp = (now() - start).count();
        const WallClock::time_point wall = wallNow();
        if (controller.ReadMonitor() != 0) {
            return session.CommFailure("reading the status");
        }
        const MonitorSnapshot& snapshot = controller.Snapshot();
        if (options.csv) {
            out << (options.time ? TimedCsvRow(wall, snapshot, stamp)
                                 : MonitorCsvRow(snapshot, stamp));
        } else {
            out << (options.time ? IsoLocalTime(wall) + ' ' : std::string())
                << MonitorLine(snapshot, stamp);
        }
        out << '\n';
        if (!out.flush()) {
            return OutputFailed(session, errno);
        }
    }
    return kExitOk;
}

} // namespace kt70
