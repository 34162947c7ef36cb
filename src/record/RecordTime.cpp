#include "RecordTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kt70 {
namespace {

struct LocalTime {
    std::tm fields{};
    long milliseconds = 0;
};

LocalTime ToLocal(WallClock::time_point time) {
    using std::chrono::duration_cast;
    using std::chrono::floor;
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    const auto whole = floor<seconds>(time);
    LocalTime local;
    local.milliseconds = static_cast<long>(duration_cast<milliseconds>(time - whole).count());
    const std::time_t t = WallClock::to_time_t(whole);
    localtime_r(&t, &local.fields);
    return local;
}

} // namespace

std::string IsoLocalTime(WallClock::time_point time) {
    const LocalTime local = ToLocal(time);
    char clock[32];
    std::strftime(clock, sizeof clock, "%Y-%m-%dT%H:%M:%S", &local.fields);
    // Seconds east of UTC. A zone whose offset has seconds (a TZ rule such as "ABC+3:30:20", or
    // local mean time in the history of the time zone database) writes them, so the stamp
    // still names its instant; any other keeps hours and minutes.
    const long offset = local.fields.tm_gmtoff;
    const long magnitude = std::labs(offset);
    char rest[64];
    std::snprintf(rest, sizeof rest, ".%03ld%c%02ld:%02ld", local.milliseconds,
                  offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    std::string stamp = std::string(clock) + rest;
    if (magnitude % 60 != 0) {
        std::snprintf(rest, sizeof rest, ":%02ld", magnitude % 60);
        stamp += rest;
    }
    return stamp;
}

std::string LocalDayStamp(WallClock::time_point time) {
    const LocalTime local = ToLocal(time);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &local.fields);
    return day;
}

std::string LocalSecondStamp(WallClock::time_point time) {
    const LocalTime local = ToLocal(time);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local.fields);
    return stamp;
}

} // namespace kt70
