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
    const long offset = local.fields.tm_gmtoff / 60; // minutes east of UTC
    const long magnitude = std::labs(offset);
    char rest[64];
    std::snprintf(rest, sizeof rest, ".%03ld%c%02ld:%02ld", local.milliseconds,
                  offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return std::string(clock) + rest;
}

std::string LocalDayStamp(WallClock::time_point time) {
    const LocalTime local = ToLocal(time);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &local.fields);
    return day;
}

} // namespace kt70
