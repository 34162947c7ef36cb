#include "MonitorCycle.h"

#include "LogCategories.h"
#include "MainWindow.h"
#include "SnapshotDisplay.h"
#include "comm/RegisterMap.h"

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
    : QObject(&host), host_(host), hooks_(std::move(hooks)) {}

void MonitorCycle::Tick() {
    // The timer keeps firing while a message box waits; a tick that is still running, or a
    // window that went offline in the meantime, lets that tick pass.
    if (ticking_ || !host_.IsOnline()) {
        return;
    }
    ticking_ = true;
    bool ok = false;
    try {
        ok = RunTick();
    } catch (...) {
        LogCaught(lcComm, "The monitor tick");
        ok = false;
    }
    if (!ok) {
        // Offline first: the timer is stopped before the message waits for its answer. The
        // slots keep their values; going online again empties them.
        try {
            host_.GoOffline();
            host_.ShowCommError();
        } catch (...) {
            // The window is offline either way.
            LogCaught(lcUi, "Reporting the failed monitor tick");
        }
    }
    ticking_ = false;
}

bool MonitorCycle::RunTick() {
    if (!SendCommand() || !SendReset() || ReadPlcStat() != 0) {
        return false;
    }
    // Requests that lost to a stronger one in this tick are dropped with the rest.
    host_.ClearPendingRequests();
    return true;
}

bool MonitorCycle::SendCommand() {
    const PendingRequest& pending = host_.PendingRequests();
    Controller& controller = host_.Ctl();

    if (const int16_t start = pending.StartRequest; InRange(start, kAll, kLastChannel)) {
        if (controller.ReleaseControl() != 0) {
            return false;
        }
        if (start == kAll) {
            // ALL starts only what the controller is ready for; otherwise it stops everything.
            return (IsReady(controller.Snapshot()) ? controller.StartAll()
                                                   : controller.StopAll()) == 0;
        }
        // Each START button toggles its channel as the last status read saw it.
        const auto flag = static_cast<size_t>(snapshot_flag::kIrradiating + start - 1);
        const bool irradiating = controller.Snapshot().StatusFlags[flag] != 0;
        return (irradiating ? controller.StopChannel(start) : controller.StartChannel(start)) == 0;
    }

    if (InRange(pending.StopRequest, kMonitorStop, kLastStop)) {
        // The monitor page's STOP ends the run; the UV check pages stop the common start line.
        return (pending.StopRequest == kMonitorStop ? controller.SendStop()
                                                    : controller.StopAll()) == 0;
    }

    if (pending.CheckRequest == 0) {
        if (controller.EnterCheckMode() != 0 || controller.SelectCheck() != 0 ||
            controller.StartAll() != 0) {
            return false;
        }
        // Reports its own failure; the tick goes on and finds the link closed.
        hooks_.writeCheckRates();
        return true;
    }

    if (pending.TuningRequest == 0) {
        if (controller.EnterCheckMode() != 0) {
            return false;
        }
        // The targets go out before the calibration starts; a failure is reported there.
        hooks_.writeTuningTargets();
        return controller.SelectTuning() == 0 && controller.StartAll() == 0;
    }
    return true;
}

bool MonitorCycle::SendReset() {
    const int16_t reset = host_.PendingRequests().ResetRequest;
    if (!InRange(reset, kMonitorReset, kUvCheckReset)) {
        return true;
    }
    Controller& controller = host_.Ctl();
    if (controller.ResetErrors() != 0) {
        return false;
    }
    // The RESET of the UV check page asks for the check mode again, so the controller stays in
    // it while the operator works on that page.
    return reset != kUvCheckReset || controller.EnterCheckMode() == 0;
}

int16_t MonitorCycle::ReadPlcStat() {
    try {
        Controller& controller = host_.Ctl();
        if (controller.ReadMonitor() != 0) {
            return -1;
        }
        NormalizeSnapshot(controller.Snapshot());
        host_.ApplySnapshot(controller.Snapshot());
        return 0;
    } catch (...) {
        LogCaught(lcComm, "The status read");
        return -1;
    }
}

} // namespace kt70
