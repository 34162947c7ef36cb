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
    /// waiting) makes a second call return at once.
    void Tick();

    /// Reads the controller's state and shows it; 0, or -1 when the read or the display failed.
    int16_t ReadPlcStat();

private:
    frmMain& host_;
};

} // namespace kt70
