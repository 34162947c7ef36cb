#pragma once

#include "RecordTime.h"
#include "comm/MonitorSnapshot.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kt70 {

/// The error codes of channel index 0..3 (CH1..CH4) in the console's order of precedence
/// (E10 E40 E50 E00 E30 E20 E60), joined by "+"; empty when the channel has none.
std::string ChannelErrorCodes(const MonitorSnapshot& snapshot, int channel);

/// The words for a channel's state, the same in status, monitor, its CSV and the messages.
inline constexpr const char* kStateIrradiating = "irradiating";
inline constexpr const char* kStateOperating = "operating"; ///< running a step without light
inline constexpr const char* kStateIdle = "idle";           ///< connected, not running
inline constexpr const char* kStateDisconnected = "disconnected";

/// The state of channel index 0..3 (CH1..CH4) in one of the words above; a channel that both
/// irradiates and operates irradiates.
std::string ChannelState(const MonitorSnapshot& snapshot, int channel);

/// Whether the channel irradiates or operates: a start would begin its pattern anew and a
/// settings write is refused.
bool ChannelBusy(const MonitorSnapshot& snapshot, int channel);

/// "all channels" for 0, else "CH<n>".
std::string ChannelName(int channel);

/// "CH2 irradiating, CH4 operating": the channels among `channel` (0: all) that run.
std::string RunningChannels(const MonitorSnapshot& snapshot, int channel);

/// The refusal of a start on channels that run (`running`, as RunningChannels words them):
/// "refused: CH2 irradiating; nothing was written (--restart starts anew)", naming the caller's
/// own way to ask for a restart.
std::string StartRefusal(const std::string& running, std::string_view restart);

/// "CALIB", "UV-CHK" or "AUTO", as the console's run mode label.
std::string RunMode(const MonitorSnapshot& snapshot);

/// A readable summary for status: the global state, then one column per channel.
std::string SnapshotSummary(const MonitorSnapshot& snapshot);

/// One compact line for monitor, `ms` after the monitor began.
std::string MonitorLine(const MonitorSnapshot& snapshot, int64_t ms);

/// The monitor's CSV header and one row, `ms` after the monitor began; no line breaks.
std::string MonitorCsvHeader();
std::string MonitorCsvRow(const MonitorSnapshot& snapshot, int64_t ms);

/// The same with the local time of the read in front, as column "time" (IsoLocalTime): the
/// tool's monitor --csv --time and the console's record files.
std::string TimedCsvHeader();
std::string TimedCsvRow(WallClock::time_point time, const MonitorSnapshot& snapshot, int64_t ms);

} // namespace kt70
