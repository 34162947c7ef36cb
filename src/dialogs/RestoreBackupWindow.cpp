/*
 * Shows the backups handed in as a flat list and gives back the path of the one picked. The
 * constructor does nearly all the work: it builds the widgets, fills one row per entry in the
 * order given and keeps each path as hidden data in the row's first column. The buttons and a
 * double click only end the dialog; ChosenBackup afterwards reads the path from the row that is
 * still current, so the window must still exist when it is called.
 */
#include "RestoreBackupWindow.h"

#include "Localization.h"
#include "UiKit.h"
#include "model/Language.h"
#include "model/SettingsFile.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>

namespace kt70 {
namespace {

// Designed size, in twips.
constexpr int kWidth = 9000;
constexpr int kHeight = 6000;
constexpr int kMargin = 120;

// Keys of the language file.
constexpr const char* kTitleKey = "8830";
// In the order of BackupColumn: headings go in by position while cells are filled by enum value,
// so a change to one needs the same change to the other.
constexpr std::array<const char*, 3> kHeadingKeys = {"8831", "8832", "8833"};
constexpr const char* kRestoreKey = "8834";
constexpr const char* kCancelKey = "8835";
constexpr const char* kNoneKey = "8836";
constexpr const char* kFolderKey = "8838";
constexpr const char* kNotSavedKey = "8802";
constexpr const char* kEditedKey = "8817";
constexpr const char* kBackupKey = "8818";

// Item data role of the backup's path, set on column 0 only; both readers below ask that column,
// whichever one was clicked.
constexpr int kPathRole = Qt::UserRole;

QString Text(const LanguageFile& language, const char* key) {
    return LanguageText(language, key);
}

// What the write after the backup wrote, as the preview named it.
QString WrittenText(const LanguageFile& language, const BackupNote& note) {
    // A backup written back is tested first, so its name wins even if the note also names a
    // settings file; the edited flag then plays no part.
    if (!note.restored.empty()) {
        return Text(language, kBackupKey).arg(QString::fromStdString(FileNamePart(note.restored)));
    }
    if (note.written.empty()) {
        return Text(language, kNotSavedKey);
    }
    const QString name = QString::fromStdString(FileNamePart(note.written));
    return note.edited ? Text(language, kEditedKey).arg(name) : name;
}

} // namespace

frmRestoreBackup::frmRestoreBackup(QWidget* owner, const LanguageFile& language,
                                   const QString& folder, const std::vector<BackupEntry>& backups)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmRestoreBackup"));
    ui::SetTag(this, QString::fromLatin1(kTitleKey));
    setWindowTitle(QStringLiteral("BrivonKT70"));
    setModal(true);

    lblFolder = ui::Place(new QLabel(Text(language, kFolderKey).arg(folder), this), "lblFolder", -1,
                          QString(), QRect());
    // A long folder path would otherwise force the window wide.
    lblFolder->setWordWrap(true);
    lblFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);

    tvwBackups = ui::Place(new QTreeWidget(this), "tvwBackups", -1, QString(), QRect());
    QStringList headings;
    for (const char* key : kHeadingKeys) {
        headings << Text(language, key);
    }
    tvwBackups->setColumnCount(static_cast<int>(kHeadingKeys.size()));
    tvwBackups->setHeaderLabels(headings);
    tvwBackups->setRootIsDecorated(false);
    tvwBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    tvwBackups->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* buttons = new QDialogButtonBox(this);
    btnRestore = ui::Place(new QPushButton(Text(language, kRestoreKey), buttons), "btnRestore", -1,
                           QString::fromLatin1(kRestoreKey), QRect());
    btnCancel = ui::Place(new QPushButton(Text(language, kCancelKey), buttons), "btnCancel", -1,
                          QString::fromLatin1(kCancelKey), QRect());
    // The roles tie the buttons to the accepted and rejected signals connected below; without a
    // role a click would not end the dialog.
    buttons->addButton(btnRestore, QDialogButtonBox::AcceptRole);
    buttons->addButton(btnCancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(ui::Px(kMargin), ui::Px(kMargin), ui::Px(kMargin), ui::Px(kMargin));
    layout->addWidget(lblFolder);
    layout->addWidget(tvwBackups, 1);
    layout->addWidget(buttons);
    ApplyLanguage(this, language);

    for (const BackupEntry& backup : backups) {
        // Created with three empty strings, so that the cells can be assigned by column value in
        // whatever order.
        QStringList cells(static_cast<int>(kHeadingKeys.size()));
        cells[kBackupTime] = QString::fromStdString(backup.time);
        // A backup whose note is lost is still there to restore; only its story is unknown.
        cells[kBackupWritten] =
            backup.note ? WrittenText(language, *backup.note) : QStringLiteral("?");
        cells[kBackupChanges] =
            backup.note ? QString::number(backup.note->changes) : QStringLiteral("?");
        auto* row = new QTreeWidgetItem(tvwBackups, cells);
        // Kept out of the visible cells: the list tells backups apart by time and story, and the
        // path is only needed once one is chosen.
        row->setData(0, kPathRole, QString::fromStdString(backup.path));
        row->setTextAlignment(kBackupChanges, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (backups.empty()) {
        // The placeholder row carries no path and cannot be selected, so a double click on it does
        // nothing.
        auto* row = new QTreeWidgetItem(tvwBackups, QStringList{Text(language, kNoneKey)});
        row->setFirstColumnSpanned(true);
        row->setFlags(Qt::NoItemFlags);
        btnRestore->setEnabled(false);
    } else {
        // With a row current from the start, Restore has something to act on before the operator
        // touches the list: the first backup handed in.
        tvwBackups->setCurrentItem(tvwBackups->topLevelItem(0));
    }
    // Done after the rows are in, because the widths are measured from the contents.
    for (int column = 0; column < tvwBackups->columnCount(); ++column) {
        tvwBackups->resizeColumnToContents(column);
    }
    // The row is made current before accept, since ChosenBackup looks at the current row and not
    // at the one clicked.
    connect(tvwBackups, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr && !item->data(0, kPathRole).toString().isEmpty()) {
            tvwBackups->setCurrentItem(item);
            accept();
        }
    });
    resize(ui::Px(kWidth), ui::Px(kHeight));
}

QString frmRestoreBackup::ChosenBackup() const {
    // The result is checked as well as the row: after Cancel a row is usually still current, and
    // its path must not pass for a choice.
    if (result() != QDialog::Accepted || tvwBackups->currentItem() == nullptr) {
        return QString();
    }
    return tvwBackups->currentItem()->data(0, kPathRole).toString();
}

} // namespace kt70
