#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QComboBox;
class QListWidget;
class QListWidgetItem;

namespace kt70 {

/// The drive, folder and file lists of the file dialogs, kept in step with each other.
///
/// - Drive list: the mounted file systems, the root first. Each entry carries its mount point
///   as item data. Choosing a drive moves the folder list to where it last was on that drive,
///   or to the drive's mount point on the first visit.
/// - Folder list: the folders from the root down to the current folder, then the current
///   folder's subfolders. Each entry carries its full path as item data (Qt::UserRole); a
///   double-click opens it. Path() is the current folder.
/// - File list: the settings files ("*.bk7", matched case-sensitively) of the current folder.
///
/// A folder that cannot be read shows no subfolders and no files. A folder that has vanished
/// is noticed when the lists are refreshed: they move up to the nearest folder that exists.
class FileLists : public QObject {
public:
    FileLists(QComboBox* drives, QListWidget* folders, QListWidget* files, QObject* parent);

    /// The folder both lists show: absolute, "/" separated, no trailing "/" except for the root.
    QString Path() const { return path_; }
    /// The name of the selected file, empty when none is selected.
    QString SelectedFile() const;

    /// Moves the drive list to the mount point holding folder, then the folder list to folder.
    /// False, with whatever the lists then show, when folder is not an existing folder.
    bool ShowFolderOf(const QString& folder);

    /// Re-reads the file list from the current folder.
    void RefreshFiles();

    /// The mount point holding path, empty when path does not exist.
    static QString DriveOf(const QString& path);

private:
    void FillDrives();
    void SelectDrive(const QString& mountPoint);
    QString CurrentDrive() const;
    void DriveChanged(int index);
    void FolderDoubleClicked(QListWidgetItem* item);
    /// Shows folder, or the nearest folder above it that exists.
    void ShowFolder(const QString& folder);
    void FillFolders();
    void FillFiles();

    QComboBox* drives_;
    QListWidget* folders_;
    QListWidget* files_;
    QString path_;
    QHash<QString, QString> lastFolderOnDrive_;
};

} // namespace kt70
