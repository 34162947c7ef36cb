#pragma once

#include "DailyCsvFile.h"
#include "RecordEvents.h"
#include "comm/MonitorSnapshot.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kt70 {

/// The production records of one controller in one folder: while recording is on, every status
/// read as a row of the day's record file (the tool's monitor CSV with the time in front); and
/// always the event log of the day, fed by the changes between reads and by what the console
/// tells it.
///
/// The files carry the name of the source, the controller they are about (the console's port,
/// "COM1"; a station's name), so the records of two controllers never share a file:
/// "BrivonKT70-COM1-YYYYMMDD.csv" and "BrivonKT70-COM1-events-YYYYMMDD.csv". The name is put
/// into the file names by EncodedFileNamePart.
///
/// A file that cannot be written is told once through the failure function: recording switches
/// off and the event log rests until the folder changes or recording is switched on again.
/// Nothing here ever stops the monitor.
class ProductionRecord {
public:
    ProductionRecord(std::string folder, std::string source);

    const std::string& Folder() const { return rows_.Folder(); }
    /// A new folder for both files; the event log tries again there.
    void SetFolder(std::string folder);

    const std::string& Source() const { return source_; }
    /// Another controller: the next rows and events go to its files, and its first status read
    /// is compared with nothing.
    void SetSource(std::string source);

    bool Recording() const { return recording_; }
    /// Switches recording on (the folder is created when missing) or off. False with a reason,
    /// recording off and the event log resting, when the folder cannot be used.
    bool SetRecording(bool on, std::string* reason);

    /// The console went online: the next read is compared with nothing, the "ms" column counts
    /// from here.
    void Online(WallClock::time_point time, const std::string& detail);
    void Offline(WallClock::time_point time);
    /// A status read: its row while recording, and what changed since the last one.
    void Snapshot(WallClock::time_point time, const MonitorSnapshot& snapshot);
    /// An event the console tells.
    void Event(WallClock::time_point time, const RecordEvent& event);

    /// The day's files.
    std::string RowFile(WallClock::time_point time) const { return rows_.PathFor(time); }
    std::string EventFile(WallClock::time_point time) const { return events_.PathFor(time); }

    /// Told once per failure, with the reason and whether recording was on (it stopped) or only
    /// the event log could not be written; recording is already off when it is called.
    std::function<void(const std::string& reason, bool recordingStopped)> onFailure;
    /// Every event, whether or not the log could keep it.
    std::function<void(WallClock::time_point, const RecordEvent&)> onEvent;

private:
    void Fail(const std::string& reason);

    std::string source_;
    DailyCsvFile rows_;
    DailyCsvFile events_;
    bool recording_ = false;
    bool eventsResting_ = false;
    bool eventsPrepared_ = false;         ///< the folder has been made for the event log
    std::optional<MonitorSnapshot> last_; ///< the last read since online
    std::chrono::steady_clock::time_point onlineAt_ = std::chrono::steady_clock::now();
};

} // namespace kt70
