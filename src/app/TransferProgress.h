#pragma once

#include "comm/BulkTransfer.h"

#include <memory>

class QLabel;

namespace kt70 {

class frmMain;
class frmProgress;

/// The progress window of one run of a bulk transfer: shown once the link is open, gone on every
/// way out. A run may show it more than once (the read before a write, then the write).
class RunProgress {
public:
    explicit RunProgress(frmMain& host);
    ~RunProgress();
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    /// A new window titled with the label's text, its bar at 1.
    void Begin(const QLabel* title);
    void Step();
    void Close();
    /// For work on the line's thread: each step moves the bar on the GUI thread.
    ProgressStep StepFunction();

private:
    frmMain& host_;
    std::unique_ptr<frmProgress> window_;
};

} // namespace kt70
