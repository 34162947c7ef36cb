#pragma once

#include <QDialog>
#include <QString>

#include <string>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kt70 {

class LanguageFile;

class FileLists;

/// Chooses a settings file to open. OpenDialogResult is the full path chosen after the dialog
/// closed, empty when it was cancelled. Only the buttons and the close box answer the dialog;
/// Enter and Escape do not.
class frmFileOpen : public QDialog {
    Q_OBJECT
public:
    /// Starts in the folder of currentFile when that is an absolute path, else in the
    /// process's current folder.
    frmFileOpen(QWidget* owner, const LanguageFile& language, const std::string& currentFile);

    QString OpenDialogResult;
    /// Keeps drvOpen, dirOpen and filOpen in step; Path() is the folder they show.
    FileLists* lists = nullptr;

    QComboBox* drvOpen = nullptr;
    QListWidget* dirOpen = nullptr;
    QListWidget* filOpen = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QLabel* lblFileKindName = nullptr;
    QLabel* lblFileKind = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Confirm();
};

/// Chooses the path to save a settings file to. SaveDialogResult is the full path after the
/// dialog closed, ".bk7" added to a name that does not end in it; empty when cancelled.
class frmFileSave : public QDialog {
    Q_OBJECT
public:
    /// Starts as frmFileOpen does, with the current file's name in txtFileName.
    frmFileSave(QWidget* owner, const LanguageFile& language, const std::string& currentFile);

    QString SaveDialogResult;
    /// Keeps drvSave, dirSave and filSave in step; Path() is the folder they show.
    FileLists* lists = nullptr;

    QComboBox* drvSave = nullptr;
    QListWidget* dirSave = nullptr;
    QListWidget* filSave = nullptr;
    QLineEdit* txtFileName = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QLabel* lblFileName = nullptr;
    QLabel* lblFileKindName = nullptr;
    QLabel* lblFileKind = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FileClicked(QListWidgetItem* item);
    void Confirm();
};

} // namespace kt70
