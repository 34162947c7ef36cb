#pragma once

#include "record/WriteBackups.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kt70 {

class LanguageFile;

/// The backups taken before bulk writes, newest first: when each was taken, what the write
/// after it wrote (a settings file, the pages never saved, or a backup written back) and how
/// many settings it changed. Restore (or a double click) accepts the selected one; Cancel, Escape
/// and closing reject.
class frmRestoreBackup : public QDialog {
    Q_OBJECT
public:
    /// `folder` is where the backups are kept. The language file must outlive the window.
    frmRestoreBackup(QWidget* owner, const LanguageFile& language, const QString& folder,
                     const std::vector<BackupEntry>& backups);

    /// The backup chosen, once accepted; empty otherwise.
    QString ChosenBackup() const;

    QLabel* lblFolder = nullptr;
    QTreeWidget* tvwBackups = nullptr; ///< a row per backup; the backup's path in its data
    QPushButton* btnRestore = nullptr;
    QPushButton* btnCancel = nullptr;
};

/// The columns of frmRestoreBackup's list.
enum BackupColumn { kBackupTime, kBackupWritten, kBackupChanges };

} // namespace kt70
