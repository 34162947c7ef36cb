#pragma once

#include <QObject>

#include <cstdint>

namespace kt70 {

class frmMain;

/// The monitor timer's tick while the window is online: at most one operator command from the
/// PendingRequest slots, a pending reset, then the status read and its display. Any failure
/// takes the window offline with one message.
class MonitorCycle : public QObject {
    Q_OBJECT
public:
    explicit MonitorCycle(frmMain& host);

    /// One tick. Never entered twice: a tick that is still running (a message box of its own
    /// waiting) makes a second call return at once. Offline it does nothing.
    void Tick();

    /// Reads the controller's state and shows it; 0, or -1 when the read or the display failed.
    int16_t ReadPlcStat();

private:
    /// The tick's work up to the emptied slots; false at the first failed step.
    bool RunTick();
    /// The one command the slots ask for, by their precedence; false when it failed.
    bool SendCommand();
    /// The reset the slots ask for, if any; false when it failed.
    bool SendReset();

    frmMain& host_;
    bool ticking_ = false;
};

} // namespace kt70
