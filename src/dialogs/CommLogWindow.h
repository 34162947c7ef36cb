#pragma once

#include "comm/ExchangeLog.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace kt70 {

class LanguageFile;

/// The exchanges of the communication log as table rows, oldest first, at most `capacity`: the
/// oldest rows go when new ones would exceed it.
class CommLogModel : public QAbstractTableModel {
public:
    enum Column { Time, Request, Reply, Attempts, Latency, Outcome, ColumnCount };
    /// True for a row whose exchange failed (anything but Ok).
    static constexpr int kFailedRole = Qt::UserRole + 1;
    /// The background of a failed row.
    static const QColor kFailedBackground;

    CommLogModel(QObject* parent, size_t capacity);

    /// Column headings, and the words for the outcomes in the order of ExchangeOutcome.
    void SetTexts(const QStringList& headings, const QStringList& outcomes);
    void Append(std::vector<ExchangeRecord> records);
    size_t Capacity() const { return capacity_; }

    /// The text of a cell as the table shows it.
    QString Text(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    size_t capacity_;
    std::deque<ExchangeRecord> rows_;
    QStringList headings_;
    QStringList outcomes_;
};

/// The communication log: one row per exchange with the controller (time, request, reply,
/// attempts, latency, outcome), failed exchanges coloured; a filter for the failures, a pause,
/// copying rows to the clipboard and saving them as text. A window of its own beside the main
/// window, not modal. It only shows what it is given: its owner hands it the records (AddRecords).
///
/// While paused, records that arrive are kept aside (the newest `capacity` of them) and shown
/// when the pause ends, so pausing holds the view still without losing exchanges.
class frmCommLog : public QWidget {
    Q_OBJECT
public:
    static constexpr size_t kDefaultCapacity = 10000;
    /// Shows a message as the console's message box does: text, buttons, icon; the answer.
    using MessageFunction = std::function<int(const QString& text, int buttons, int icon)>;
    /// Asks where to save; empty when the operator cancels.
    using SavePathFunction = std::function<QString()>;

    /// The language file must outlive the window.
    frmCommLog(QWidget* owner, const LanguageFile& language, size_t capacity = kDefaultCapacity);

    /// Adds one row per record, in their order, unless paused.
    void AddRecords(std::vector<ExchangeRecord> records);

    bool Paused() const;
    void SetPaused(bool paused);
    /// Shows only the failed exchanges, or all.
    void SetFailuresOnly(bool failuresOnly);

    /// The selected rows, or every row shown when none is selected, as tab-separated lines
    /// under a line of headings.
    QString RowsText(bool selectedOnly) const;
    /// Puts RowsText(selected rows when there are any) on the clipboard.
    void CopyRows();
    /// Asks for a file and saves the rows shown there. False when cancelled or not saved.
    bool SaveAsText();
    /// Writes the rows shown to `path`, replacing it as a whole or not at all, by the rules of
    /// settings files (regular files only, read-only ones kept, the folder not made). A failure
    /// is shown as a message with its reason and returns false.
    bool SaveRows(const QString& path);

    void SetMessageFunction(MessageFunction showMessage);
    void SetSavePathFunction(SavePathFunction choosePath);

    CommLogModel* model = nullptr;
    QSortFilterProxyModel* shown = nullptr; ///< the rows the table shows (the filter)
    QTableView* grdLog = nullptr;
    QCheckBox* chkFailures = nullptr;
    QPushButton* btnPause = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnSave = nullptr;

private:
    QString LinesOf(const std::vector<int>& sourceRows) const;

    const LanguageFile& language_;
    std::deque<ExchangeRecord> held_; ///< arrived while paused, at most the capacity
    MessageFunction showMessage_;
    SavePathFunction choosePath_;
};

} // namespace kt70
