#include "BulkTransferActions.h"

#include "Localization.h"
#include "LogCategories.h"
#include "MainWindow.h"
#include "PatternPage.h"
#include "SettingsPage.h"
#include "TransferProgress.h"
#include "UvCheckPage.h"
#include "WritePreparation.h"
#include "comm/BulkTransfer.h"
#include "model/SettingsFile.h"

#include <QLabel>

#include <utility>

namespace kt70 {
namespace {

// Keys of the language file.
constexpr const char* kReadBeforeWriteFailedKey = "8821";
constexpr const char* kBackupKey = "8818";

/// Every settings group against the controller's values, in the order the pages show them.
void MarkAllGroups(frmMain& host) {
    host.settingsPage()->MarkGroups();
    host.patternPage()->MarkPattern();
}

/// Every page from the WorkingSet.
void ShowWorkingSet(frmMain& host) {
    host.settingsPage()->SettingToCtl();
    host.patternPage()->PatternToCtl();
    host.uvCheckPage()->UvChkToCtl();
}

enum class Outcome { Done, Refused, Failed, Cancelled, ReadFailed, BackupFailed };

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
    model.Origin = SetOrigin::Controller;
    ShowWorkingSet(host);
    model.SetDeviceBaseline();
    MarkAllGroups(host);
    return Outcome::Done;
}

/// The settings All Write sends, from `written` into `into`; what it does not send stays.
void TakeWrittenSettings(ParameterSet& into, const ParameterSet& written) {
    into.Type = written.Type;
    into.Temp = written.Temp;
    into.Output = written.Output;
    into.BZ = written.BZ;
    into.WarnSet = written.WarnSet;
    for (int type = 0; type < kBulkTypes; ++type) {
        into.PRate[type] = written.PRate[type];
        into.PTime[type] = written.PTime[type];
    }
}

/// What one bulk write sends and how it is named.
struct WriteRun {
    ParameterSet set;
    WriteSource source;
    bool showWritten = false; ///< the pages take what was written (a backup written back)
};

/// The write once the link is open: first what the INI's safeguards ask (read, preview,
/// backup), then the designed All Write. A failure leaves the WorkingSet and the baselines as
/// they were; what the controller already took stays there.
Outcome WriteEverything(frmMain& host, RunProgress& progress, const WriteRun& run) {
    const WriteSafeguards safeguards = host.Services().config.ReadWriteSafeguards();
    if (safeguards.preview || safeguards.backup) {
        switch (PrepareBulkWrite(host, progress, run.set, run.source, safeguards)) {
        case Preparation::Go:
            break;
        case Preparation::Cancelled:
            return Outcome::Cancelled;
        case Preparation::ReadFailed:
            return Outcome::ReadFailed;
        case Preparation::BackupFailed:
            return Outcome::BackupFailed;
        }
    }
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
    if (host.OnLine([set = run.set, step = progress.StepFunction()](Controller& controller) {
            return RunAllWrite(controller, set, step);
        }) != 0) {
        return Outcome::Failed;
    }
    host.CloseLinkIfOffline();
    if (run.showWritten) {
        TakeWrittenSettings(model.WorkingSet, run.set);
        model.NormalizeWorkingSet();
        model.Origin = SetOrigin::Controller;
        ShowWorkingSet(host);
    }
    // The accumulated times are not written: the controller still holds what it held before,
    // so their group keeps its mark.
    const auto keptAllTime = model.DeviceBaseline.AllTime;
    model.SetDeviceBaseline();
    model.DeviceBaseline.AllTime = keptAllTime;
    MarkAllGroups(host);
    return Outcome::Done;
}

const char* EventDetail(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done:
        return "ok";
    case Outcome::Refused:
        return "refused";
    case Outcome::Failed:
        break;
    case Outcome::Cancelled:
        return "cancelled";
    case Outcome::ReadFailed:
        return "read-failed";
    case Outcome::BackupFailed:
        return "backup-failed";
    }
    return "failed";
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
    host.RecordEvent({0, event, EventDetail(outcome)});
    switch (outcome) {
    case Outcome::Done:
        host.SetStatusText(done->text());
        break;
    case Outcome::Refused:
        break;
    case Outcome::Failed:
        host.FailTransfer(failed);
        break;
    case Outcome::ReadFailed: {
        // Told as a failed transfer, in words that say nothing was written.
        const QLabel message(LanguageText(host.Services().language, kReadBeforeWriteFailedKey));
        host.FailTransfer(&message);
        break;
    }
    case Outcome::Cancelled:
    case Outcome::BackupFailed:
        // Nothing was written; the window stays online or offline as it was.
        host.CloseLinkIfOffline();
        host.SetStatusText(QString());
        break;
    }
}

/// The designed start of All Write, then the run.
void StartWrite(frmMain& host, const WriteRun& run) {
    const MessageLabels& messages = host.Messages();
    if (!host.Ask(messages.lblWriteMsg5)) {
        return;
    }
    host.SetStatusText(messages.lblWriteMsg2->text());
    if (!host.OpenLine()) {
        return;
    }
    RunTransfer(
        host,
        [&run](frmMain& window, RunProgress& progress) {
            return WriteEverything(window, progress, run);
        },
        messages.lblWriteMsg3, messages.lblWriteMsg4, event_word::kAllWrite);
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
    host.CommitAllPages();
    WriteRun run;
    run.set = host.Model().WorkingSet;
    run.source = PagesSource(host);
    StartWrite(host, run);
}

void WriteBackupBack(frmMain& host, const ParameterSet& backup, const std::string& backupPath) {
    host.CommitAllPages();
    WriteRun run;
    run.set = backup;
    run.source.shown = LanguageText(host.Services().language, kBackupKey)
                           .arg(QString::fromStdString(FileNamePart(backupPath)));
    run.source.note.written = backupPath;
    run.source.note.restored = backupPath;
    run.showWritten = true;
    StartWrite(host, run);
}

} // namespace kt70
