#include "FileLists.h"

#include "UiKit.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>

#include <algorithm>

namespace kt70 {
namespace {

const QString kRoot = QStringLiteral("/");

// Every path the lists hold is absolute and clean, so parents and children are plain string
// operations and the same folder always has the same spelling.
QString CleanPath(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QString JoinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString ParentPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? kRoot : path.left(slash);
}

bool IsFolder(const QString& path) {
    return QFileInfo(path).isDir();
}

// The root sorts first, the other mount points by name.
bool DriveOrder(const QString& a, const QString& b) {
    if (a == kRoot || b == kRoot) {
        return a == kRoot && b != kRoot;
    }
    return a < b;
}

} // namespace

FileLists::FileLists(QComboBox* drives, QListWidget* folders, QListWidget* files, QObject* parent)
    : QObject(parent), drives_(drives), folders_(folders), files_(files) {
    for (QListWidget* list : {folders_, files_}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    FillDrives();

    // Until told otherwise the lists show the process's current folder.
    const QString current = CleanPath(QDir::currentPath());
    SelectDrive(DriveOf(current));
    ShowFolder(current);

    connect(drives_, &QComboBox::currentIndexChanged, this, &FileLists::DriveChanged);
    connect(folders_, &QListWidget::itemDoubleClicked, this, &FileLists::FolderDoubleClicked);
}

QString FileLists::SelectedFile() const {
    const QList<QListWidgetItem*> selected = files_->selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->text();
}

bool FileLists::ShowFolderOf(const QString& folder) {
    const QString path = CleanPath(folder);
    if (!IsFolder(path)) {
        return false;
    }
    const QString drive = DriveOf(path);
    if (drive.isEmpty()) {
        return false;
    }
    SelectDrive(drive);
    ShowFolder(path);
    return true;
}

void FileLists::RefreshFiles() {
    if (IsFolder(path_)) {
        FillFiles();
    } else {
        ShowFolder(path_);
    }
}

QString FileLists::DriveOf(const QString& path) {
    const QStorageInfo volume(path);
    if (!volume.isValid() || !volume.isReady()) {
        return QString();
    }
    return volume.rootPath();
}

void FileLists::FillDrives() {
    QStringList mountPoints;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Files mounted over files (a container's /etc/hosts) are no place to keep settings.
        const QString root = volume.rootPath();
        if (volume.isValid() && volume.isReady() && IsFolder(root) && !mountPoints.contains(root)) {
            mountPoints.append(root);
        }
    }
    if (!mountPoints.contains(kRoot)) {
        mountPoints.append(kRoot);
    }
    std::sort(mountPoints.begin(), mountPoints.end(), DriveOrder);

    const QSignalBlocker quiet(drives_);
    const QIcon icon = drives_->style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const QString& mountPoint : mountPoints) {
        drives_->addItem(icon, mountPoint, mountPoint);
    }
}

void FileLists::SelectDrive(const QString& mountPoint) {
    if (mountPoint.isEmpty()) {
        return;
    }
    // Choosing a drive here goes with showing a folder on it, so the folder list is not moved
    // to the drive's last folder first.
    const QSignalBlocker quiet(drives_);
    int index = drives_->findData(mountPoint);
    if (index < 0) {
        // A file system the volume list leaves out (a tmpfs, for example) still holds folders.
        index = 0;
        while (index < drives_->count() &&
               DriveOrder(drives_->itemData(index).toString(), mountPoint)) {
            ++index;
        }
        drives_->insertItem(index, drives_->style()->standardIcon(QStyle::SP_DriveHDIcon),
                            mountPoint, mountPoint);
    }
    drives_->setCurrentIndex(index);
}

QString FileLists::CurrentDrive() const {
    return drives_->currentData().toString();
}

void FileLists::DriveChanged(int index) {
    const QString mountPoint = drives_->itemData(index).toString();
    if (!mountPoint.isEmpty()) {
        ShowFolder(lastFolderOnDrive_.value(mountPoint, mountPoint));
    }
}

void FileLists::FolderDoubleClicked(QListWidgetItem* item) {
    if (item != nullptr) {
        ShowFolder(item->data(Qt::UserRole).toString());
    }
}

void FileLists::ShowFolder(const QString& folder) {
    QString path = CleanPath(folder);
    while (!IsFolder(path) && path != kRoot) {
        path = ParentPath(path);
    }
    path_ = path;
    lastFolderOnDrive_.insert(CurrentDrive(), path_);
    FillFolders();
    FillFiles();
}

void FileLists::FillFolders() {
    folders_->clear();
    const QIcon openIcon = folders_->style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = folders_->style()->standardIcon(QStyle::SP_DirClosedIcon);
    int depth = 0;
    auto add = [this, &depth](const QIcon& icon, const QString& name, const QString& path) {
        auto* item = new QListWidgetItem(icon, QString(depth * 2, QLatin1Char(' ')) + name);
        item->setData(Qt::UserRole, path);
        item->setToolTip(ui::PlainToolTip(path));
        folders_->addItem(item);
        return item;
    };

    // The way down from the root, opened, ending in the current folder.
    QListWidgetItem* current = add(openIcon, kRoot, kRoot);
    QString path = kRoot;
    for (const QString& part : path_.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path = JoinPath(path, part);
        ++depth;
        current = add(openIcon, part, path);
    }

    // Its subfolders; an unreadable folder has none to show.
    ++depth;
    const QStringList subfolders =
        QDir(path_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders) {
        add(closedIcon, name, JoinPath(path_, name));
    }
    folders_->setCurrentItem(current);
}

void FileLists::FillFiles() {
    files_->clear();
    // Exactly the ".bk7" ending, as the program writes it: "a.BK7" is some other file.
    const QStringList names =
        QDir(path_).entryList({QStringLiteral("*.bk7")}, QDir::Files | QDir::CaseSensitive,
                              QDir::Name | QDir::IgnoreCase);
    files_->addItems(names);
}

} // namespace kt70
