#pragma once

#include "PendingRequest.h"
#include "comm/MonitorSnapshot.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace kt70 {

class Controller;
class frmMain;

/// What a tick asks of the pages besides the controller: the values that go out when it starts a
/// UV check or a calibration. Each runs on the GUI thread between the tick's exchanges, sends
/// its values itself and reports its own failure (offline, "通信異常です。").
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
///
/// The exchanges run on the line's thread; the window goes on meanwhile. A tick takes the slots
/// as they are when it starts; a press while it runs counts for the next tick. A tick that comes
/// due while the line is busy runs as soon as the line is free, once however many came due.
class MonitorCycle : public QObject {
    Q_OBJECT
public:
    MonitorCycle(frmMain& host, CheckStartHooks hooks);

    /// Starts one tick and returns; its result is shown when it arrives. Offline it does nothing.
    void Tick();

    /// From the start of a tick until its result has been shown (and its failure told).
    bool Running() const { return ticking_; }

signals:
    /// A tick has ended, well or not.
    void TickEnded();

private:
    /// What a part of the tick run on the line's thread hands back.
    struct Progress {
        bool ok = false;
        /// The tick stopped before a page's values go out; it goes on after the hook.
        const std::function<void()>* hook = nullptr;
        std::optional<MonitorSnapshot> snapshot; ///< the status read, when the tick got there
        /// After a START: the status read it was decided on, to tell a start that did nothing.
        std::optional<MonitorSnapshot> startedFrom;
    };
    /// A part of the tick on the line's thread; what escapes it is a failed tick.
    static Progress Guarded(const std::function<Progress()>& part);
    /// The tick on the line's thread up to the first hook or to its end.
    Progress RunCommands(Controller& controller, const PendingRequest& taken) const;
    /// After a hook: the rest of the tick on the line's thread.
    static Progress RunAfterHook(Controller& controller, const PendingRequest& taken);
    /// The pending reset and the status read.
    static Progress ResetAndRead(Controller& controller, const PendingRequest& taken);
    /// On the GUI thread: the result of a part of the tick.
    void Apply(const Progress& progress, const PendingRequest& taken);
    void Finish(bool ok);

    frmMain& host_;
    CheckStartHooks hooks_;
    bool ticking_ = false;
    bool due_ = false; ///< a tick came due while the line was busy
};

} // namespace kt70
