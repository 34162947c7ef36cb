#pragma once

#include <chrono>
#include <string>

namespace kt70 {

using WallClock = std::chrono::system_clock;

/// Local time in ISO 8601 with milliseconds and the offset from UTC, as the records stamp their
/// rows: "2026-12-13T19:30:00.500+09:00"; an offset with seconds has them too
/// ("2026-12-13T06:59:40.500-03:30:20").
std::string IsoLocalTime(WallClock::time_point time);

/// The local date "20261213": the day's record files are named by it.
std::string LocalDayStamp(WallClock::time_point time);

/// The local date and time to the second, "20261213-193000": names of files taken at a moment.
std::string LocalSecondStamp(WallClock::time_point time);

} // namespace kt70
