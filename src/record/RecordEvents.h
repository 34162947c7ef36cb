#pragma once

#include "RecordTime.h"
#include "comm/MonitorSnapshot.h"

#include <string>
#include <vector>

namespace kt70 {

/// One line of the event log: what happened, to which channel, with what detail.
struct RecordEvent {
    int channel = 0;   ///< 1..4; 0: the controller as a whole
    std::string event; ///< one of the words below
    std::string detail;

    bool operator==(const RecordEvent&) const = default;
};

/// The event words of the log. The first group is found by comparing two status reads; the rest
/// are told by the console.
namespace event_word {
inline constexpr const char* kStart = "start"; ///< a channel begins to irradiate or operate
inline constexpr const char* kStop = "stop";
inline constexpr const char* kError = "error"; ///< detail: the code
inline constexpr const char* kErrorCleared = "error-cleared";
inline constexpr const char* kWarning = "warning"; ///< detail: "temp" or "second"
inline constexpr const char* kWarningCleared = "warning-cleared";
inline constexpr const char* kInterlockOn = "interlock-on";
inline constexpr const char* kInterlockOff = "interlock-off";
inline constexpr const char* kOnline = "online"; ///< detail: the port and its device
inline constexpr const char* kOffline = "offline";
inline constexpr const char* kCommFailure = "comm-failure"; ///< detail: the reason
inline constexpr const char* kSettingsWritten = "settings-written";
inline constexpr const char* kPatternWritten = "pattern-written";
inline constexpr const char* kAllRead = "all-read";   ///< detail: "ok" or "failed"
inline constexpr const char* kAllWrite = "all-write"; ///< detail: "ok", "refused", "failed",
                                                      ///< "cancelled" or "not-written" and why
/// What the controller held before a bulk write was kept; detail: the backup's file name.
inline constexpr const char* kBackup = "backup";
/// A START left the channel idle; detail: why (IdleDetail).
inline constexpr const char* kNotStarted = "not-started";
} // namespace event_word

/// What changed between two status reads, controller first, then CH1..CH4: runs started and
/// stopped, error codes and warnings raised and cleared, the interlock switched.
std::vector<RecordEvent> SnapshotEvents(const MonitorSnapshot& before,
                                        const MonitorSnapshot& after);

/// The event log's header and one of its rows.
std::string EventCsvHeader();
std::string EventCsvRow(WallClock::time_point time, const RecordEvent& event);

} // namespace kt70
