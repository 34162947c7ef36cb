/*
 * Shows exchange records in a bounded table with a failure filter, a pause, copying and saving.
 * Records enter through AddRecords, which hands them to the model or, during a pause, sets them
 * aside in held_; the end of the pause sends those through AddRecords again. The table sees the
 * model through a filter proxy, so a view row has to be mapped to its source row before the model
 * is asked for text. Copying and saving both build their lines from the same cell texts the table
 * displays.
 */
#include "CommLogWindow.h"

#include "comm/FrameTrace.h"

#include "Localization.h"
#include "MessageBox.h"
#include "TableColumns.h"
#include "UiKit.h"
#include "model/AtomicFile.h"
#include "model/Language.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace kt70 {
namespace {

// Designed sizes, in twips.
constexpr int kWidth = 10500;
constexpr int kHeight = 6000;
constexpr int kMargin = 120;

// Keys of the language file.
constexpr const char* kTitleKey = "8400";
// In the order of CommLogModel::Column, because headerData uses the column number as the index:
// "8403", at index 2, heads the Reply column.
constexpr const char* kHeadingKeys[] = {"8401", "8402", "8403", "8404", "8405", "8406"};
constexpr const char* kFailuresKey = "8407";
constexpr const char* kPauseKey = "8408";
constexpr const char* kCopyKey = "8409";
constexpr const char* kSaveKey = "8410";
// In the order of ExchangeOutcome.
constexpr const char* kOutcomeKeys[] = {"8411", "8412", "8413", "8414",
                                        "8415", "8416", "8418", "8419"};
// This key lies inside the range of the outcome keys, which is why they step from "8416" to
// "8418".
constexpr const char* kSaveFailedKey = "8417";

QString Lookup(const LanguageFile& language, const char* key) {
    return QString::fromStdString(language.LookupText(key));
}

// The bytes of a frame as the trace writes them (a carriage return is "\r", other bytes outside
// printable ASCII "\xHH"), so a row shows exactly what went over the line and stays one line.
QString VisibleBytes(const std::string& bytes) {
    return QString::fromStdString(EscapeBytes(bytes));
}

} // namespace

// ---- The rows -----------------------------------------------------------------------------

const QColor CommLogModel::kFailedBackground = QColor(255, 200, 200);

// A capacity of 0 is raised to 1, so the newest record can always be kept.
CommLogModel::CommLogModel(QObject* parent, size_t capacity)
    : QAbstractTableModel(parent), capacity_(std::max<size_t>(capacity, 1)) {}

// Only the Outcome column is announced as changed, since no other cell text depends on these
// words. An empty table is left out because its last row would be -1, which gives no valid index.
void CommLogModel::SetTexts(const QStringList& headings, const QStringList& outcomes) {
    headings_ = headings;
    outcomes_ = outcomes;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (!rows_.empty()) {
        emit dataChanged(index(0, Outcome), index(rowCount() - 1, Outcome));
    }
}

// Makes room first and inserts afterwards, each step inside its own begin/end pair, so the table
// never exceeds its capacity and the attached proxy and view can keep their indexes right. With
// capacity 5, 4 rows and 3 new records, total is 7 and overflow 2: rows 0 and 1 go, begin becomes
// 2, and the new rows are 2 to 4.
void CommLogModel::Append(std::vector<ExchangeRecord> records) {
    if (records.empty()) {
        return;
    }
    // Of more records than the table holds only the newest can stay.
    auto first = records.begin();
    if (records.size() > capacity_) {
        first += static_cast<std::ptrdiff_t>(records.size() - capacity_);
    }
    // At most capacity_ after the trimming above, and at least 1. That keeps overflow from
    // exceeding the rows present, so the erase below stays in range.
    const size_t incoming = static_cast<size_t>(std::distance(first, records.end()));
    // As many of the oldest rows go as the new ones need room; at most all of them.
    const size_t total = rows_.size() + incoming;
    // The sizes are unsigned, so the subtraction is made only when total is the larger; otherwise
    // it would wrap round to a huge count.
    const size_t overflow = total > capacity_ ? total - capacity_ : 0;
    if (overflow > 0) {
        // Qt takes the last row inclusively, hence the -1: an overflow of 2 removes rows 0 to 1.
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(overflow) - 1);
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(overflow));
        endRemoveRows();
    }
    // Read after the removal, because the erased rows have moved the end of the table forward.
    const int begin = rowCount();
    beginInsertRows(QModelIndex(), begin, begin + static_cast<int>(incoming) - 1);
    std::move(first, records.end(), std::back_inserter(rows_));
    endInsertRows();
}

// Takes a row of this model, not of the filter proxy. A row out of range or an unknown column
// gives the empty text.
QString CommLogModel::Text(int row, int column) const {
    if (row < 0 || row >= rowCount()) {
        return QString();
    }
    const ExchangeRecord& record = rows_[static_cast<size_t>(row)];
    switch (column) {
    case Time:
        return QDateTime::fromMSecsSinceEpoch(record.startedMs)
            .toString(QStringLiteral("hh:mm:ss.zzz"));
    case Request:
        return VisibleBytes(record.request);
    case Reply:
        return VisibleBytes(record.reply);
    case Attempts:
        return QString::number(record.attempts);
    case Latency:
        return QString::number(record.latencyMs);
    case Outcome: {
        // The outcome's number is the index into the words, so both have to keep the same order.
        // An outcome without a word, as before SetTexts has been called, is shown as its bare
        // number.
        const auto which = static_cast<qsizetype>(record.outcome);
        QString text = which < outcomes_.size() ? outcomes_[which] : QString::number(which);
        // A refusal carries its code after the word, padded to two digits: 7 is added as " 07",
        // while 123 stays whole. A negative code adds nothing.
        if (record.outcome == ExchangeOutcome::Refused && record.refusalCode >= 0) {
            text += QStringLiteral(" %1").arg(record.refusalCode, 2, 10, QLatin1Char('0'));
        }
        return text;
    }
    default:
        return QString();
    }
}

// Cells have no children, so a valid parent has no rows; Qt expects this of a flat table.
int CommLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CommLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CommLogModel::data(const QModelIndex& index, int role) const {
    // Has to come before the row is looked up below, since that access is unchecked.
    if (!index.isValid() || index.row() >= rowCount()) {
        return QVariant();
    }
    const bool failed = rows_[static_cast<size_t>(index.row())].outcome != ExchangeOutcome::Ok;
    switch (role) {
    case Qt::DisplayRole:
        return Text(index.row(), index.column());
    case Qt::ToolTipRole:
        // The whole text of a cell that may be cut.
        return index.column() == Request || index.column() == Reply || index.column() == Outcome
                   ? QVariant(Text(index.row(), index.column()))
                   : QVariant();
    // The same for each column of a row. The proxy compares it as text, "true" or "false", which
    // is what SetFailuresOnly filters on.
    case kFailedRole:
        return failed;
    case Qt::BackgroundRole:
        return failed ? QVariant(kFailedBackground) : QVariant();
    case Qt::ForegroundRole:
        // Readable on the light red whatever the style's text colour.
        return failed ? QVariant(QColor(Qt::black)) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == Attempts || index.column() == Latency
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant();
    default:
        return QVariant();
    }
}

// A section without a heading, the vertical header and the other roles fall back to Qt's own
// answer, which for a displayed section is its number counted from 1.
QVariant CommLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < headings_.size()) {
        return headings_[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- The window ---------------------------------------------------------------------------

frmCommLog::frmCommLog(QWidget* owner, const LanguageFile& language, size_t capacity)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::WindowMinMaxButtonsHint),
      language_(language) {
    setObjectName(QStringLiteral("frmCommLog"));
    ui::SetTag(this, QString::fromLatin1(kTitleKey));

    model = new CommLogModel(this, capacity);
    QStringList headings;
    for (const char* key : kHeadingKeys) {
        headings << Lookup(language, key);
    }
    QStringList outcomes;
    for (const char* key : kOutcomeKeys) {
        outcomes << Lookup(language, key);
    }
    model->SetTexts(headings, outcomes);

    // The failures are the rows whose failed role reads "true".
    shown = new QSortFilterProxyModel(this);
    shown->setSourceModel(model);
    shown->setFilterRole(CommLogModel::kFailedRole);
    // The failed role does not depend on the column, so testing a single one decides for the whole
    // row.
    shown->setFilterKeyColumn(CommLogModel::Time);

    chkFailures = ui::Place(new QCheckBox(this), "chkFailures", -1,
                            QString::fromLatin1(kFailuresKey), QRect());
    btnPause =
        ui::Place(new QPushButton(this), "btnPause", -1, QString::fromLatin1(kPauseKey), QRect());
    // The checked state of this button is the pause itself: Paused() reads it and no separate flag
    // is kept.
    btnPause->setCheckable(true);
    btnCopy =
        ui::Place(new QPushButton(this), "btnCopy", -1, QString::fromLatin1(kCopyKey), QRect());
    btnSave =
        ui::Place(new QPushButton(this), "btnSave", -1, QString::fromLatin1(kSaveKey), QRect());

    grdLog = ui::Place(new QTableView(this), "grdLog", -1, QString(), QRect());
    // Rows selected in the view are therefore proxy rows, and RowsText has to map them back before
    // using them on the model.
    grdLog->setModel(shown);
    grdLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLog->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLog->setWordWrap(false);
    grdLog->verticalHeader()->setVisible(false);
    grdLog->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdLog->horizontalHeader()->setStretchLastSection(true);

    auto* controls = new QHBoxLayout;
    controls->addWidget(chkFailures);
    controls->addStretch(1);
    controls->addWidget(btnPause);
    controls->addWidget(btnCopy);
    controls->addWidget(btnSave);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(ui::Px(kMargin), ui::Px(kMargin), ui::Px(kMargin), ui::Px(kMargin));
    layout->addLayout(controls);
    layout->addWidget(grdLog, 1);

    setWindowTitle(QStringLiteral("BrivonKT70"));
    // Runs once all controls exist, as they were made without texts and carry only their keys as
    // tags.
    ApplyLanguage(this, language);
    // The fixed rows take the height of one line in the window's font.
    grdLog->verticalHeader()->setDefaultSectionSize(grdLog->fontMetrics().height() + 4);
    resize(ui::Px(kWidth), ui::Px(kHeight));
    // The controls have their places before the window is first shown.
    layout->activate();
    // The frames are cut in their middle: their start and their check code stay in view.
    ui::FitColumns(grdLog,
                   {QStringLiteral("00:00:00.0000"), QString(28, QLatin1Char('0')),
                    QString(28, QLatin1Char('0')), QStringLiteral("0"), QStringLiteral("00000")});

    // The two default functions capture this and are held in members of the window, so they go
    // when it does. Their setters can replace them, for instance to answer without opening a
    // dialog.
    showMessage_ = [this](const QString& text, int buttons, int icon) {
        int answer = 0;
        return ShowMessageBox(this, language_, text, buttons, icon, answer);
    };
    // Qt returns an empty name when the dialog is cancelled, which SaveAsText takes as the sign to
    // stop.
    choosePath_ = [this] {
        return QFileDialog::getSaveFileName(this, windowTitle(), QString(),
                                            QStringLiteral("*.txt;;*"));
    };

    // toggled also fires when the state is set from code, so SetFailuresOnly and SetPaused take
    // effect alike whether the operator or a caller starts them.
    connect(chkFailures, &QCheckBox::toggled, this, &frmCommLog::SetFailuresOnly);
    connect(btnPause, &QPushButton::toggled, this, &frmCommLog::SetPaused);
    connect(btnCopy, &QPushButton::clicked, this, &frmCommLog::CopyRows);
    connect(btnSave, &QPushButton::clicked, this, &frmCommLog::SaveAsText);
}

void frmCommLog::SetMessageFunction(MessageFunction showMessage) {
    showMessage_ = std::move(showMessage);
}

void frmCommLog::SetSavePathFunction(SavePathFunction choosePath) {
    choosePath_ = std::move(choosePath);
}

// While paused, the table is left untouched and the records queue up in held_. Otherwise they go
// to the model at once, and the view follows them if it was at its end.
void frmCommLog::AddRecords(std::vector<ExchangeRecord> records) {
    if (Paused()) {
        std::move(records.begin(), records.end(), std::back_inserter(held_));
        // Keeps the newest records only, as the model itself would. With a capacity of 10000, 9990
        // held and 25 arriving make 10015, so the 15 oldest are dropped.
        if (held_.size() > model->Capacity()) {
            held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(
                                                           held_.size() - model->Capacity()));
        }
        return;
    }
    // Follow the newest row only when the operator is looking at the end of the log.
    const QScrollBar* bar = grdLog->verticalScrollBar();
    // Has to be read before the append, since new rows can raise the maximum and the view would
    // then no longer appear to be at its end. When all rows fit, value and maximum are equal and
    // the view counts as being at the end.
    const bool atEnd = bar->value() == bar->maximum();
    model->Append(std::move(records));
    if (atEnd) {
        grdLog->scrollToBottom();
    }
}

bool frmCommLog::Paused() const {
    return btnPause->isChecked();
}

// A call from code first sets the button and returns; the toggled signal then calls this again
// with the state already matching, so the work below is done once. A click by the operator arrives
// with the state matching from the start.
void frmCommLog::SetPaused(bool paused) {
    if (btnPause->isChecked() != paused) {
        btnPause->setChecked(paused); // comes back here through toggled
        return;
    }
    if (!paused && !held_.empty()) {
        // The button is already released here, so AddRecords passes these to the model instead of
        // setting them aside again. They are moved out and held_ is cleared first, so nothing is
        // left to be shown a second time at the end of the next pause.
        std::vector<ExchangeRecord> held(std::make_move_iterator(held_.begin()),
                                         std::make_move_iterator(held_.end()));
        held_.clear();
        AddRecords(std::move(held));
    }
}

void frmCommLog::SetFailuresOnly(bool failuresOnly) {
    // The same detour as in SetPaused: the checkbox is set first and its signal brings the call
    // back to apply the filter.
    if (chkFailures->isChecked() != failuresOnly) {
        chkFailures->setChecked(failuresOnly);
        return;
    }
    // The filter looks for this text within the failed role's value, so "true" keeps the failures
    // and "false" does not match. An empty filter matches each row and shows the whole log.
    shown->setFilterFixedString(failuresOnly ? QStringLiteral("true") : QString());
}

// Expects rows of the model, already mapped back from the proxy. Without rows the result is the
// line of headings alone.
QString frmCommLog::LinesOf(const std::vector<int>& sourceRows) const {
    QStringList headings;
    for (int column = 0; column < CommLogModel::ColumnCount; ++column) {
        headings << model->headerData(column, Qt::Horizontal).toString();
    }
    QString text = headings.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const int row : sourceRows) {
        QStringList cells;
        for (int column = 0; column < CommLogModel::ColumnCount; ++column) {
            cells << model->Text(row, column);
        }
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

QString frmCommLog::RowsText(bool selectedOnly) const {
    std::vector<int> rows;
    if (selectedOnly && grdLog->selectionModel() != nullptr) {
        // Selected rows come in no dependable order, so their model rows are sorted below:
        // choosing row 7 and then row 2 still gives 2 before 7, the older exchange first.
        for (const QModelIndex& index : grdLog->selectionModel()->selectedRows()) {
            rows.push_back(shown->mapToSource(index).row());
        }
        std::sort(rows.begin(), rows.end());
    }
    // Reached with nothing selected as well as when all rows were asked for. It walks the proxy,
    // so rows hidden by the filter are left out.
    if (rows.empty()) {
        for (int row = 0; row < shown->rowCount(); ++row) {
            rows.push_back(shown->mapToSource(shown->index(row, 0)).row());
        }
    }
    return LinesOf(rows);
}

void frmCommLog::CopyRows() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(RowsText(true));
    }
}

bool frmCommLog::SaveAsText() {
    // A cancelled dialog, or no path function at all, gives an empty path; SaveRows is then not
    // called and no error message appears.
    const QString path = choosePath_ ? choosePath_() : QString();
    return !path.isEmpty() && SaveRows(path);
}

// Ignores the selection and writes all rows the filter lets through, as UTF-8. The encoded bytes
// are kept in a local because the view passed on below only points into them.
bool frmCommLog::SaveRows(const QString& path) {
    const QByteArray bytes = RowsText(false).toUtf8();
    // Saved as settings files are: the file is replaced as a whole when everything is written,
    // or left as it was; only a regular file is ever replaced, and a read-only one is not.
    std::string why;
    if (ReplaceFileAtomically(
            QFile::encodeName(path).toStdString(),
            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), &why)) {
        return true;
    }
    // Decoded as file names are, the counterpart of the encodeName applied to the path above.
    const QString reason = QFile::decodeName(QByteArray::fromStdString(why));
    if (showMessage_) {
        // The three texts go in with a single arg call, which replaces the markers in one pass.
        // Chained calls would also replace a "%2" or "%3" that happened to occur in an inserted
        // text such as the path.
        showMessage_(
            QStringLiteral("%1 %2: %3").arg(Lookup(language_, kSaveFailedKey), path, reason),
            msg::kOkOnly, msg::kErrorIcon);
    }
    return false;
}

} // namespace kt70
