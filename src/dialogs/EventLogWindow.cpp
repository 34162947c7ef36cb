/*
 * Fills a four-column table from two sources that share one path: Load splits the lines of a CSV
 * file, Add formats a live event, and both hand four strings to AddRow. AddRow compares the date
 * in the time stamp with day_, drops the rows of another date, makes room under the capacity and
 * puts the event word into the window's language. Load empties the table before it reads, so it
 * belongs before the Add calls whose rows are to stay.
 */
#include "EventLogWindow.h"

#include "ReasonText.h"

#include "Localization.h"
#include "TableColumns.h"
#include "UiKit.h"
#include "model/Language.h"
#include "model/RegularFile.h"
#include "record/DailyCsvFile.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>
#include <sstream>
#include <utility>

namespace kt70 {
namespace {

// Designed sizes, in twips.
constexpr int kWidth = 8000;
constexpr int kHeight = 5000;
constexpr int kMargin = 120;

constexpr size_t kMaxFileBytes = 64 * 1024 * 1024; // a day of events is far less

// Keys of the language file.
constexpr const char* kTitleKey = "8510";
// In column order, matching the cells AddRow fills; a further key also needs a further column in
// the table and in AddRow.
constexpr const char* kHeadingKeys[] = {"8511", "8512", "8513", "8514"};
// The event words as the window names them.
constexpr std::array<std::pair<const char*, const char*>, 17> kEventKeys{{
    {event_word::kStart, "8520"},
    {event_word::kStop, "8521"},
    {event_word::kError, "8522"},
    {event_word::kErrorCleared, "8523"},
    {event_word::kWarning, "8524"},
    {event_word::kWarningCleared, "8525"},
    {event_word::kInterlockOn, "8526"},
    {event_word::kInterlockOff, "8527"},
    {event_word::kOnline, "8528"},
    {event_word::kOffline, "8529"},
    {event_word::kCommFailure, "8530"},
    {event_word::kSettingsWritten, "8531"},
    {event_word::kPatternWritten, "8532"},
    {event_word::kAllRead, "8533"},
    {event_word::kAllWrite, "8534"},
    {event_word::kNotStarted, "8535"},
    {event_word::kBackup, "8536"},
}};

// "2026-12-13T19:30:00.500+09:00" is the day "2026-12-13" and the time "19:30:00.500".
constexpr size_t kDayLength = 10;
// Load demands at least 10 + 1 + 12 = 23 characters, so both cuts in AddRow stay inside the
// string; the zone offset behind them is not shown.
constexpr size_t kTimeLength = 12;

} // namespace

frmEvents::frmEvents(QWidget* owner, const LanguageFile& language, size_t capacity)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::WindowMinMaxButtonsHint),
      language_(language), capacity_(capacity) {
    setObjectName(QStringLiteral("frmEvents"));
    ui::SetTag(this, QString::fromLatin1(kTitleKey));

    grdEvents = ui::Place(new QTableWidget(0, 4, this), "grdEvents", -1, QString(), QRect());
    QStringList headings;
    for (const char* key : kHeadingKeys) {
        headings << QString::fromStdString(language.LookupText(key));
    }
    grdEvents->setHorizontalHeaderLabels(headings);
    grdEvents->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdEvents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdEvents->setWordWrap(false);
    grdEvents->verticalHeader()->setVisible(false);
    // The detail column takes the width that is left, which is why only three sample texts go to
    // FitColumns.
    grdEvents->horizontalHeader()->setStretchLastSection(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(ui::Px(kMargin), ui::Px(kMargin), ui::Px(kMargin), ui::Px(kMargin));
    layout->addWidget(grdEvents, 1);

    setWindowTitle(QStringLiteral("BrivonKT70"));
    ApplyLanguage(this, language);
    // One text line plus 4 pixels is enough because word wrap is off.
    grdEvents->verticalHeader()->setDefaultSectionSize(grdEvents->fontMetrics().height() + 4);
    resize(ui::Px(kWidth), ui::Px(kHeight));
    // The event column as wide as the longest event name of the language.
    QString widestEvent;
    const QFontMetrics metrics(grdEvents->font());
    for (const auto& [word, key] : kEventKeys) {
        const QString name = QString::fromStdString(language.LookupText(key));
        if (metrics.horizontalAdvance(name) > metrics.horizontalAdvance(widestEvent)) {
            widestEvent = name;
        }
    }
    ui::FitColumns(grdEvents,
                   {QStringLiteral("00:00:00.0000"), QStringLiteral("CH0"), widestEvent});
}

void frmEvents::Load(const std::string& path) {
    grdEvents->setRowCount(0);
    // With no day set, the next row decides it, whether it comes from the file or from Add.
    day_.clear();
    const std::optional<std::string> text = ReadRegularFile(path, kMaxFileBytes);
    if (!text) {
        return;
    }
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = SplitCsvLine(line);
        // The header and anything else without a time stamp in front is no event.
        if (fields.size() != 4 || fields[0].size() < kDayLength + 1 + kTimeLength ||
            fields[0][kDayLength] != 'T') {
            continue;
        }
        // If the file spans several dates, only the rows after the last change of date remain.
        AddRow(fields[0], fields[1], fields[2], fields[3]);
    }
    grdEvents->scrollToBottom();
}

// A channel of 0 or below leaves the cell empty; 3 gives "CH3".
void frmEvents::Add(WallClock::time_point time, const RecordEvent& event) {
    AddRow(IsoLocalTime(time), event.channel > 0 ? "CH" + std::to_string(event.channel) : "",
           event.event, event.detail);
    grdEvents->scrollToBottom();
}

void frmEvents::AddRow(const std::string& time, const std::string& channel,
                       const std::string& event, const std::string& detail) {
    const std::string day = time.substr(0, kDayLength);
    // Any different date clears the rows, an earlier one too, for example after the clock was set
    // back.
    if (day != day_) {
        grdEvents->setRowCount(0); // a new day, a new log
        day_ = day;
    }
    // At capacity 0 the test below would hold on an empty table, remove nothing and still let a
    // row in.
    if (capacity_ == 0) {
        return;
    }
    // One removal is enough, since each call adds one row: with a capacity of 3 and 3 rows, 2
    // remain and the new one gets index 2.
    if (static_cast<size_t>(grdEvents->rowCount()) >= capacity_) {
        grdEvents->removeRow(0);
    }
    // A word missing from kEventKeys is shown as it stands.
    QString shownEvent = QString::fromStdString(event);
    for (const auto& [word, key] : kEventKeys) {
        if (event == word) {
            shownEvent = QString::fromStdString(language_.LookupText(key));
        }
    }
    // Why the line failed, in the operator's words.
    const QString shownDetail = event == event_word::kCommFailure
                                    ? CommFailureDetailText(language_, detail)
                                    : QString::fromStdString(detail);
    // Counted after the removal above, so the new row lands directly behind the last one.
    const int row = grdEvents->rowCount();
    grdEvents->insertRow(row);
    const QString cells[] = {QString::fromStdString(time.substr(kDayLength + 1, kTimeLength)),
                             QString::fromStdString(channel), shownEvent, shownDetail};
    for (int column = 0; column < 4; ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        if (column == 3) {
            item->setToolTip(ui::PlainToolTip(cells[column])); // the whole detail, however cut
        }
        // The table owns the item from here on and deletes it along with its row.
        grdEvents->setItem(row, column, item);
    }
}

} // namespace kt70
