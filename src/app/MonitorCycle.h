#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

namespace kt70 {

class frmMain;
struct MonitorSnapshot;

/// What a tick asks of the pages besides the controller: the values that go out when it starts a
/// UV check or a calibration. Each reports its own failure (offline, "通信異常です。").
struct CheckStartHooks {
    std::function<void()> writeCheckRates;    ///< after the UV check started
    std::function<void()> writeTuningTargets; ///< before the calibration starts
};

/// Brings a snapshot just read into the ranges the program works with, before anything shows it:
/// a TYPE beyond the controller's range is taken as the nearest one it has, from now on.
void NormalizeSnapshot(MonitorSnapshot& s);

/// The monitor timer's tick while the window is online: at most one operator command from the
/// PendingRequest slots, a pending reset, then the status read and its display. Any failure
/// takes the window offline with one message.
class MonitorCycle : public QObject {
    Q_OBJECT
public:
    MonitorCycle(frmMain& host, CheckStartHooks hooks);

    /// One tick. Never entered twice: a tick that is still running (a message box of its own
    /// waiting) makes a second call return at once. Offline it does nothing.
    void Tick();

    /// Reads the controller's state, normalises it and has the window show it; 0, or -1 when the
    /// read or the display failed.
    int16_t ReadPlcStat();

private:
    /// The tick's work up to the emptied slots; false at the first failed step.
    bool RunTick();
    /// The one command the slots ask for, by their precedence; false when it failed.
    bool SendCommand();
    /// The reset the slots ask for, if any; false when it failed.
    bool SendReset();

    frmMain& host_;
    CheckStartHooks hooks_;
    bool ticking_ = false;
};

} // namespace kt70
