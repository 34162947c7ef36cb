#include "ProductionRecord.h"

#include "SnapshotText.h"

namespace kt70 {

namespace {

constexpr const char* kFilePrefix = "BrivonKT70-";

} // namespace

ProductionRecord::ProductionRecord(std::string folder, std::string source)
    : rows_({}, TimedCsvHeader()), events_({}, EventCsvHeader()) {
    SetFolder(std::move(folder));
    SetSource(std::move(source));
}

void ProductionRecord::SetSource(std::string source) {
    const std::string part = EncodedFileNamePart(source);
    rows_.SetPrefix(kFilePrefix + part);
    events_.SetPrefix(kFilePrefix + part + "-events");
    source_ = std::move(source);
    last_.reset();
}

void ProductionRecord::SetFolder(std::string folder) {
    rows_.SetFolder(folder);
    events_.SetFolder(std::move(folder));
    eventsResting_ = false;
    eventsPrepared_ = false;
}

bool ProductionRecord::SetRecording(bool on, std::string* reason) {
    recording_ = on && rows_.Prepare(reason);
    if (on) {
        // A folder that cannot be used is told here, so the event log does not tell it again.
        eventsResting_ = !recording_;
        eventsPrepared_ = recording_;
    }
    return recording_ == on;
}

void ProductionRecord::Online(WallClock::time_point time, const std::string& detail) {
    last_.reset();
    onlineAt_ = std::chrono::steady_clock::now();
    Event(time, {0, event_word::kOnline, detail});
}

void ProductionRecord::Offline(WallClock::time_point time) {
    last_.reset();
    Event(time, {0, event_word::kOffline, {}});
}

void ProductionRecord::Snapshot(WallClock::time_point time, const MonitorSnapshot& snapshot) {
    if (recording_) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - onlineAt_)
                            .count();
        std::string reason;
        if (!rows_.Append(time, TimedCsvRow(time, snapshot, ms), &reason)) {
            Fail(reason);
        }
    }
    // What is already on when the console comes online is logged as it is first seen.
    for (const RecordEvent& event : SnapshotEvents(last_.value_or(MonitorSnapshot{}), snapshot)) {
        Event(time, event);
    }
    last_ = snapshot;
}

void ProductionRecord::Event(WallClock::time_point time, const RecordEvent& event) {
    if (!eventsResting_) {
        std::string reason;
        // The folder is made once for the log as for the records, never again behind the
        // operator's back when it disappears later.
        if (!eventsPrepared_) {
            eventsPrepared_ = events_.Prepare(&reason);
        }
        if (!eventsPrepared_ || !events_.Append(time, EventCsvRow(time, event), &reason)) {
            Fail(reason);
        }
    }
    if (onEvent) {
        onEvent(time, event);
    }
}

void ProductionRecord::Fail(const std::string& reason) {
    // One failure is told once: both files rest until the operator acts.
    const bool wasRecording = recording_;
    recording_ = false;
    eventsResting_ = true;
    if (onFailure) {
        onFailure(reason, wasRecording);
    }
}

} // namespace kt70
