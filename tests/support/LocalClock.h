#pragma once

// Instants given as the clock on the wall shows them, in the zone the tests run in.

#include <chrono>
#include <ctime>

namespace kt70::test {

inline std::chrono::system_clock::time_point LocalTimeOf(int year, int month, int day, int hour,
                                                         int minute = 0, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

} // namespace kt70::test
