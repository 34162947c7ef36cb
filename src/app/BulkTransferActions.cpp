#include "BulkTransferActions.h"

#include "LogCategories.h"
#include "MainWindow.h"
#include "PatternPage.h"
#include "ProgressWindow.h"

#include "SettingsPage.h"
#include "UvCheckPage.h"
#include "comm/BulkTransfer.h"

#include <QLabel>

#include <memory>
#include <utility>

namespace kt70 {
namespace {

/// The progress window of one run: shown once the link is open, gone on every way out.
class RunProgress {
public:
    explicit RunProgress(frmMain& host) : host_(host) {}

    void Begin(const QLabel* title) {
        window_ = std::make_unique<frmProgress>(&host_);
        // Showing the window lets the event loop run until the window system has shown it, and
        // a step lets it run while the window is not yet shown; no monitor tick may run there,
        // between the exchanges of the run.
        const auto noTick = host_.PauseTicks();
        window_->Begin(title->text(), 1);
    }
    void Step() {
        if (window_) {
            const auto noTick = host_.PauseTicks();
            window_->Step();
        }
    }
    void Close() {
        if (window_) {
            window_->close();
            window_.reset();
        }
    }
    /// For work on the line's thread: each step moves the bar on the GUI thread.
    ProgressStep StepFunction() {
        return [this, &line = host_.Line()] { line.Report([this] { Step(); }); };
    }

private:
    frmMain& host_;
    std::unique_ptr<frmProgress> window_;
};

/// Every settings group against the controller's values, in the order the pages show them.
void MarkAllGroups(frmMain& host) {
    host.settingsPage()->MarkGroups();
    host.patternPage()->MarkPattern();
}

enum class Outcome { Done, Refused, Failed };

/// The read once the link is open. What was read before a failure stays in the WorkingSet; the
/// pages and the baselines are brought up to date only after a complete run.
Outcome ReadEverything(frmMain& host, RunProgress& progress) {
    ParameterModel& model = host.Model();
    progress.Begin(host.Messages().lblReadMsg2);
    auto [result, read] = host.OnLine(
        [set = model.WorkingSet, step = progress.StepFunction()](Controller& controller) mutable {
            const int16_t done = RunAllRead(controller, set, step);
            return std::pair(done, std::move(set));
        });
    model.WorkingSet = std::move(read);
    if (result != 0) {
        return Outcome::Failed;
    }
    host.CloseLinkIfOffline();
    model.NormalizeWorkingSet();
    host.settingsPage()->SettingToCtl();
    host.patternPage()->PatternToCtl();
    host.uvCheckPage()->UvChkToCtl();
    model.SetDeviceBaseline();
    MarkAllGroups(host);
    return Outcome::Done;
}

/// The write once the link is open. A failure leaves the WorkingSet and the baselines as they
/// were; what the controller already took stays there.
Outcome WriteEverything(frmMain& host, RunProgress& progress) {
    switch (host.CheckNotOperating()) {
    case frmMain::WriteGuard::Clear:
        break;
    case frmMain::WriteGuard::Refused:
        return Outcome::Refused; // the operator was told; nothing was written
    case frmMain::WriteGuard::Failed:
        return Outcome::Failed;
    }
    ParameterModel& model = host.Model();
    progress.Begin(host.Messages().lblWriteMsg2);
    if (host.OnLine([set = model.WorkingSet, step = progress.StepFunction()](
                        Controller& controller) { return RunAllWrite(controller, set, step); }) !=
        0) {
        return Outcome::Failed;
    }
    host.CloseLinkIfOffline();
    // The accumulated times are not written: the controller still holds what it held before,
    // so their group keeps its mark.
    const auto keptAllTime = model.DeviceBaseline.AllTime;
    model.SetDeviceBaseline();
    model.DeviceBaseline.AllTime = keptAllTime;
    MarkAllGroups(host);
    return Outcome::Done;
}

/// Runs one transfer with its progress window and ends it: the window closed on every way
/// out, then the completion text or the failure. Whatever goes wrong in the run counts as a
/// failure.
template <typename Transfer>
void RunTransfer(frmMain& host, Transfer transfer, const QLabel* done, const QLabel* failed,
                 const char* event) {
    const TransferScope transferring(host);
    RunProgress progress(host);
    Outcome outcome = Outcome::Failed;
    try {
        outcome = transfer(host, progress);
    } catch (...) {
        LogCaught(lcComm, "The transfer of all settings");
        outcome = Outcome::Failed;
    }
    progress.Close();
    host.RecordEvent({0, event,
                      outcome == Outcome::Done      ? "ok"
                      : outcome == Outcome::Refused ? "refused"
                                                    : "failed"});
    if (outcome == Outcome::Done) {
        host.SetStatusText(done->text());
    } else if (outcome == Outcome::Failed) {
        host.FailTransfer(failed);
    }
}

} // namespace

void AllRead(frmMain& host) {
    const MessageLabels& messages = host.Messages();
    // A box the operator is still typing in commits before anything is asked or read.
    host.CommitEditInProgress();
    if (!host.Ask(messages.lblReadMsg5)) {
        return;
    }
    host.SetStatusText(messages.lblReadMsg2->text());
    if (!host.OpenLine()) {
        return; // the operator has been told
    }
    RunTransfer(host, ReadEverything, messages.lblReadMsg3, messages.lblReadMsg4,
                event_word::kAllRead);
}

void AllWrite(frmMain& host) {
    const MessageLabels& messages = host.Messages();
    host.CommitAllPages();
    if (!host.Ask(messages.lblWriteMsg5)) {
        return;
    }
    host.SetStatusText(messages.lblWriteMsg2->text());
    if (!host.OpenLine()) {
        return;
    }
    RunTransfer(host, WriteEverything, messages.lblWriteMsg3, messages.lblWriteMsg4,
                event_word::kAllWrite);
}

} // namespace kt70
