// File > Restore Backup: a backup taken before a bulk write, written back to the controller.

#include "BulkTransferActions.h"
#include "FileMenu.h"
#include "Localization.h"
#include "LogCategories.h"
#include "MainWindow.h"
#include "RestoreBackupWindow.h"
#include "model/SettingsFile.h"
#include "record/WriteBackups.h"

#include <QFile>

namespace kt70 {
namespace {

// Keys of the language file.
constexpr const char* kDamagedKey = "8837";

} // namespace

void FileRestoreBackup(frmMain& host) {
    try {
        host.CommitEditInProgress();
        host.CommitAllPages();
        // The pages will show what is written back, as after opening a file.
        if (host.Model().FileChanged() && !host.Ask(host.Messages().lblSaveMsg3)) {
            return;
        }
        const WriteBackups backups(host.Records().Folder());
        QString chosen;
        {
            frmRestoreBackup dialog(&host, host.Services().language,
                                    QString::fromStdString(backups.Folder()), backups.List());
            dialog.exec();
            chosen = dialog.ChosenBackup();
        }
        if (chosen.isEmpty()) {
            return;
        }
        const std::string path = QFile::encodeName(chosen).toStdString();
        // Loaded as All Write sends a file: the defaults beneath, everything in its range.
        ParameterModel loaded;
        loaded.InitWorkingSet();
        std::string reason;
        if (!ReadSettingsFile(loaded.WorkingSet, path, &reason)) {
            qCWarning(lcFile).noquote() << QString::fromStdString(reason);
            host.ShowFailureReason(QString::fromStdString(reason));
            host.ShowMessage(LanguageText(host.Services().language, kDamagedKey), msg::kOkOnly,
                             msg::kErrorIcon);
            return;
        }
        loaded.NormalizeWorkingSet();
        WriteBackupBack(host, loaded.WorkingSet, path);
    } catch (...) {
        LogCaught(lcFile, "Restoring a backup");
    }
}

} // namespace kt70
