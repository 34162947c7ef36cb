#pragma once

#include "record/RecordEvents.h"

#include <QWidget>

#include <cstddef>
#include <string>

class QTableWidget;

namespace kt70 {

class LanguageFile;

/// The day's event log: one row per event (time of day, channel, event, detail), newest last.
/// A window of its own beside the main window, not modal. It shows the day's file as it stood when
/// loaded and then what its owner adds; at most `capacity` rows, the oldest go first.
class frmEvents : public QWidget {
    Q_OBJECT
public:
    static constexpr size_t kDefaultCapacity = 10000;

    /// The language file must outlive the window.
    frmEvents(QWidget* owner, const LanguageFile& language, size_t capacity = kDefaultCapacity);

    /// Shows the rows of an event log file in place of what is shown; a file that cannot be
    /// read shows nothing. Lines that are not events are passed over.
    void Load(const std::string& path);
    /// Adds one event as a row; an event of another day than the rows shown starts afresh.
    void Add(WallClock::time_point time, const RecordEvent& event);

    /// The table, to look at.
    const QTableWidget* Table() const { return grdEvents; }

private:
    /// One row from the fields of a file line (time, channel, event, detail).
    void AddRow(const std::string& time, const std::string& channel, const std::string& event,
                const std::string& detail);

    const LanguageFile& language_;
    size_t capacity_;
    std::string day_; ///< "2026-12-13": the local date of the rows shown
    QTableWidget* grdEvents = nullptr;
};

} // namespace kt70
