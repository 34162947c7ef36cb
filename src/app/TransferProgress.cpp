#include "TransferProgress.h"

#include "MainWindow.h"
#include "ProgressWindow.h"

#include <QLabel>

namespace kt70 {

RunProgress::RunProgress(frmMain& host) : host_(host) {}

RunProgress::~RunProgress() {
    Close();
}

void RunProgress::Begin(const QLabel* title) {
    Close();
    window_ = std::make_unique<frmProgress>(&host_);
    // Showing the window lets the event loop run until the window system has shown it, and a
    // step lets it run while the window is not yet shown; no monitor tick may run there, between
    // the exchanges of the run.
    const auto noTick = host_.PauseTicks();
    window_->Begin(title->text(), 1);
}

void RunProgress::Step() {
    if (window_) {
        const auto noTick = host_.PauseTicks();
        window_->Step();
    }
}

void RunProgress::Close() {
    if (window_) {
        window_->close();
        window_.reset();
    }
}

ProgressStep RunProgress::StepFunction() {
    return [this, &line = host_.Line()] { line.Report([this] { Step(); }); };
}

} // namespace kt70
