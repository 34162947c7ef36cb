#pragma once

// The last status read the window showed, and what it says about the channels that may still
// be on while the console cannot see them: after the line failed, and when the console ends.

#include "comm/MonitorSnapshot.h"
#include "record/RecordTime.h"

#include <QString>

#include <optional>

namespace kt70 {

class LanguageFile;

/// A status read and the moment the window showed it.
struct LastRead {
    MonitorSnapshot snapshot;
    WallClock::time_point time;
};

/// "11:07:21": the local time of day, as the records stamp it.
QString ClockText(WallClock::time_point time);

/// "CH1, CH3": the channels (index 0..3) of `s` whose state word (ChannelState) is `state`;
/// empty when none is.
QString ChannelsIn(const MonitorSnapshot& s, const char* state);

/// Which channels irradiated and which operated at the last read, and that they may still be
/// on ("CH1, CH3 were irradiating at 11:07:21 — they may still be on"), one sentence per state
/// on its own line; that none did; or that no status was read at all.
QString RunningAtLastRead(const LanguageFile& language, const std::optional<LastRead>& last);

/// The closing question's added line when a channel irradiated or operated at the last read:
/// they keep irradiating unmonitored after the exit. Empty when none did, or nothing was read.
QString UnmonitoredAfterExit(const LanguageFile& language, const std::optional<LastRead>& last);

} // namespace kt70
