#pragma once

#include <QDialog>
#include <QString>

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kt70 {

/// The drive, folder and file lists the two file dialogs share. A "drive" is a mounted file
/// system (the root first); the folder list shows the path from the root down to the current
/// folder and that folder's subfolders; the file list shows the settings files ("*.bk7") of
/// the current folder.
class FileListsWidget;

/// Chooses a settings file to open. OpenDialogResult is the full path chosen after the dialog
/// closed, empty when it was cancelled.
class frmFileOpen : public QDialog {
    Q_OBJECT
public:
    /// Starts in the folder of currentFile when that is an absolute path, else in the
    /// process's current folder.
    frmFileOpen(QWidget* owner, const std::string& languagePath, const std::string& currentFile);

    QString OpenDialogResult;

    QComboBox* drvOpen = nullptr;
    QListWidget* dirOpen = nullptr;
    QListWidget* filOpen = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QLabel* lblFileKindName = nullptr;
    QLabel* lblFileKind = nullptr;
};

/// Chooses the path to save a settings file to. SaveDialogResult is the full path after the
/// dialog closed, ".bk7" added to a name that does not end in it; empty when cancelled.
class frmFileSave : public QDialog {
    Q_OBJECT
public:
    frmFileSave(QWidget* owner, const std::string& languagePath, const std::string& currentFile);

    QString SaveDialogResult;

    QComboBox* drvSave = nullptr;
    QListWidget* dirSave = nullptr;
    QListWidget* filSave = nullptr;
    QLineEdit* txtFileName = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QLabel* lblFileName = nullptr;
    QLabel* lblFileKindName = nullptr;
    QLabel* lblFileKind = nullptr;
};

} // namespace kt70
