/*
 * Names the source of a bulk write and runs the steps that come before it: read the controller,
 * compare, preview, back up. A step that fails or is declined returns at once with its own
 * Preparation value, so the later ones do not run, and the write message reaches the status line
 * just before Go. The set read at the start feeds both the comparison and the backup, so the
 * preview and the saved file describe the same state.
 */
#include "WritePreparation.h"

#include "Localization.h"
#include "LogCategories.h"
#include "MainWindow.h"
#include "TransferProgress.h"
#include "WritePreviewWindow.h"
#include "comm/BulkTransfer.h"
#include "model/SettingsFile.h"
#include "record/ParameterDiff.h"

#include <QLabel>

#include <utility>

namespace kt70 {
namespace {

// Keys of the language file.
constexpr const char* kNotSavedKey = "8802";
constexpr const char* kEditedKey = "8817";
constexpr const char* kBackupFailedKey = "8820";

} // namespace

WriteSource PagesSource(frmMain& host) {
    const LanguageFile& language = host.Services().language;
    WriteSource source;
    source.note.written = host.Services().document.CurrentFile();
    // An empty path means the pages have no file yet, so edited keeps its default and no file name
    // is shown.
    if (source.note.written.empty()) {
        source.shown = LanguageText(language, kNotSavedKey);
        return source;
    }
    source.note.edited = host.Model().FileChanged();
    const QString name = QString::fromStdString(FileNamePart(source.note.written));
    source.shown = source.note.edited ? LanguageText(language, kEditedKey).arg(name) : name;
    return source;
}

Preparation PrepareBulkWrite(frmMain& host, RunProgress& progress, const ParameterSet& toWrite,
                             const WriteSource& source, const WriteSafeguards& safeguards) {
    const MessageLabels& messages = host.Messages();
    host.SetStatusText(messages.lblReadMsg2->text());
    progress.Begin(messages.lblReadMsg2);
    // Read from the defaults up, so that what the sequence does not read is kept as a read of
    // the controller into a settings file keeps it.
    auto [result, read] =
        host.OnLine([step = progress.StepFunction()](Controller& controller) mutable {
            ParameterModel held;
            held.InitWorkingSet();
            const int16_t done = RunAllRead(controller, held.WorkingSet, step);
            return std::pair(done, held.WorkingSet);
        });
    // Closed before the result is tested, so the progress window also goes away after a failed
    // read.
    progress.Close();
    if (result != 0) {
        return Preparation::ReadFailed;
    }

    // Compared even when the preview is off, because the backup's note needs the number of
    // changes.
    const std::vector<ParameterChange> changes = CompareParameterSets(read, toWrite);
    if (safeguards.preview) {
        frmWritePreview preview(&host, host.Services().language, source.shown, changes);
        if (preview.exec() != QDialog::Accepted) {
            return Preparation::Cancelled;
        }
    }
    if (safeguards.backup) {
        // A copy, since the caller's source is const and does not hold the count.
        BackupNote note = source.note;
        note.changes = static_cast<int>(changes.size());
        const WriteBackups backups(host.Records().Folder());
        std::string reason;
        const std::optional<std::string> saved =
            backups.Save(read, note, WallClock::now(), &reason);
        if (!saved) {
            qCWarning(lcFile).noquote()
                << QStringLiteral("The backup before the write: ") + QString::fromStdString(reason);
            host.ShowFailureReason(QString::fromStdString(reason));
            host.ShowMessage(LanguageText(host.Services().language, kBackupFailedKey), msg::kOkOnly,
                             msg::kErrorIcon);
            return Preparation::BackupFailed;
        }
        // Runs only after the new backup is saved, so a failed save removes no older one.
        backups.Prune(note.restored);
        host.RecordEvent({0, event_word::kBackup, FileNamePart(*saved)});
    }
    host.SetStatusText(messages.lblWriteMsg2->text());
    return Preparation::Go;
}

} // namespace kt70
