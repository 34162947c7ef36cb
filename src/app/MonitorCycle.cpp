#include "MonitorCycle.h"

#include "LogCategories.h"
#include "MainWindow.h"
#include "SnapshotDisplay.h"
#include "StartReport.h"
#include "comm/Controller.h"
#include "comm/RegisterMap.h"

#include <QTimer>

#include <algorithm>

namespace kt70 {
namespace {

constexpr int16_t kAll = 0;
constexpr int16_t kLastChannel = 4;
constexpr int16_t kMonitorStop = 0;
constexpr int16_t kLastStop = 2;
constexpr int16_t kMonitorReset = 0;
constexpr int16_t kUvCheckReset = 1;

bool InRange(int16_t value, int16_t first, int16_t last) {
    return value >= first && value <= last;
}

} // namespace

void NormalizeSnapshot(MonitorSnapshot& s) {
    s.ActiveType = static_cast<int16_t>(std::clamp<int>(s.ActiveType, 0, limits::kTypeCount - 1));
}

MonitorCycle::MonitorCycle(frmMain& host, CheckStartHooks hooks)
    : QObject(&host), host_(host), hooks_(std::move(hooks)) {
    // A tick that came due while the operator's transfer had the line runs once it is over, as
    // a timer event that came due during a long reaction would.
    auto runDue = [this] {
        if (due_ && !host_.Line().Waiting() && host_.Line().Outstanding() == 0) {
            QTimer::singleShot(0, this, &MonitorCycle::Tick);
        }
    };
    connect(&host_.Line(), &CommWorker::WaitEnded, this, runDue);
    connect(this, &MonitorCycle::TickEnded, this, runDue);
}

void MonitorCycle::Tick() {
    if (!host_.IsOnline()) {
        due_ = false;
        return;
    }
    CommWorker& line = host_.Line();
    if (line.Waiting() || line.Outstanding() > 0) {
        due_ = true;
        return;
    }
    // The tick's own failure message is waiting and the timer keeps firing: that tick passes.
    if (ticking_) {
        return;
    }
    due_ = false;
    ticking_ = true;
    host_.BeginTickRequests();
    const PendingRequest taken = host_.PendingRequests();
    host_.PostOnLine(
        [this, taken](Controller& controller) {
            return Guarded([&] { return RunCommands(controller, taken); });
        },
        [this, taken](const Progress& progress) { Apply(progress, taken); });
}

void MonitorCycle::Apply(const Progress& progress, const PendingRequest& taken) {
    if (!progress.ok) {
        Finish(false);
        return;
    }
    if (progress.hook != nullptr) {
        try {
            (*progress
                  .hook)(); // reports its own failure; the rest of the tick finds the link closed
        } catch (...) {
            LogCaught(lcUi, "Sending a page's values for the monitor tick");
        }
        host_.PostOnLine(
            [taken](Controller& controller) {
                return Guarded([&] { return RunAfterHook(controller, taken); });
            },
            [this, taken](const Progress& rest) { Apply(rest, taken); });
        return;
    }
    bool shown = false;
    try {
        host_.ApplySnapshot(*progress.snapshot);
        shown = true;
        if (progress.startedFrom) {
            TellIdleStarts(host_, taken.StartRequest, *progress.startedFrom, *progress.snapshot);
        }
    } catch (...) {
        LogCaught(lcUi, "Showing the status read");
    }
    Finish(shown);
}

void MonitorCycle::Finish(bool ok) {
    host_.EndTickRequests(ok);
    if (!ok) {
        // Offline before the message waits for its answer, so the timer is stopped. The slots
        // keep their values; going online again empties them.
        try {
            host_.FailOnline();
        } catch (...) {
            // The window is offline either way.
            LogCaught(lcUi, "Reporting the failed monitor tick");
        }
    }
    ticking_ = false;
    emit TickEnded();
}

// ---- On the line's thread --------------------------------------------------------------------

MonitorCycle::Progress MonitorCycle::Guarded(const std::function<Progress()>& part) {
    try {
        return part();
    } catch (...) {
        // A failed tick, as a failed exchange makes it: the window goes offline with the
        // communication message instead of waiting for a result that never comes.
        LogCaught(lcComm, "The monitor tick on the serial line's thread");
        return Progress{};
    }
}

MonitorCycle::Progress MonitorCycle::RunCommands(Controller& controller,
                                                 const PendingRequest& taken) const {
    const auto sent = [](int16_t result) { return result == 0; };
    const auto failed = Progress{};

    if (const int16_t start = taken.StartRequest; InRange(start, kAll, kLastChannel)) {
        const MonitorSnapshot before = controller.Snapshot();
        if (!sent(controller.ReleaseControl())) {
            return failed;
        }
        bool ok = false;
        if (start == kAll) {
            // ALL starts only what the controller is ready for; otherwise it stops everything.
            ok =
                sent(IsReady(controller.Snapshot()) ? controller.StartAll() : controller.StopAll());
        } else {
            // Each START button toggles its channel as the last status read saw it.
            const auto flag = static_cast<size_t>(snapshot_flag::kIrradiating + start - 1);
            const bool irradiating = controller.Snapshot().StatusFlags[flag] != 0;
            ok = sent(irradiating ? controller.StopChannel(start) : controller.StartChannel(start));
        }
        if (!ok) {
            return failed;
        }
        Progress read = ResetAndRead(controller, taken);
        read.startedFrom = before;
        return read;
    }

    if (InRange(taken.StopRequest, kMonitorStop, kLastStop)) {
        // The monitor page's STOP ends the run; the UV check pages stop the common start line.
        const bool ok =
            sent(taken.StopRequest == kMonitorStop ? controller.SendStop() : controller.StopAll());
        return ok ? ResetAndRead(controller, taken) : failed;
    }

    if (taken.CheckRequest == 0) {
        if (!sent(controller.EnterCheckMode()) || !sent(controller.SelectCheck()) ||
            !sent(controller.StartAll())) {
            return failed;
        }
        // The check intensities go out once the check has started.
        return Progress{
            .ok = true, .hook = &hooks_.writeCheckRates, .snapshot = {}, .startedFrom = {}};
    }

    if (taken.TuningRequest == 0) {
        if (!sent(controller.EnterCheckMode())) {
            return failed;
        }
        // The targets go out before the calibration starts.
        return Progress{
            .ok = true, .hook = &hooks_.writeTuningTargets, .snapshot = {}, .startedFrom = {}};
    }
    return ResetAndRead(controller, taken);
}

MonitorCycle::Progress MonitorCycle::RunAfterHook(Controller& controller,
                                                  const PendingRequest& taken) {
    // Only the calibration has steps left after its hook; a start that failed stops the tick.
    if (taken.CheckRequest != 0 && taken.TuningRequest == 0 &&
        (controller.SelectTuning() != 0 || controller.StartAll() != 0)) {
        return Progress{};
    }
    return ResetAndRead(controller, taken);
}

MonitorCycle::Progress MonitorCycle::ResetAndRead(Controller& controller,
                                                  const PendingRequest& taken) {
    if (const int16_t reset = taken.ResetRequest; InRange(reset, kMonitorReset, kUvCheckReset)) {
        if (controller.ResetErrors() != 0) {
            return Progress{};
        }
        // The RESET of the UV check page asks for the check mode again, so the controller stays
        // in it while the operator works on that page.
        if (reset == kUvCheckReset && controller.EnterCheckMode() != 0) {
            return Progress{};
        }
    }
    if (controller.ReadMonitor() != 0) {
        return Progress{};
    }
    NormalizeSnapshot(controller.Snapshot());
    return Progress{
        .ok = true, .hook = nullptr, .snapshot = controller.Snapshot(), .startedFrom = {}};
}

} // namespace kt70
