/*
 * Builds the whole line first, then writes and flushes it under one mutex, so lines from several
 * threads do not mix.
 */
#include "StationLog.h"

#include "record/RecordTime.h"

#include <cstdio>
#include <mutex>

namespace kt70 {

void StationLogLine(const std::string& text) {
    static std::mutex mutex;
    const std::string line = "brivonkt70d: " + IsoLocalTime(WallClock::now()) + ' ' + text + '\n';
    const std::lock_guard lock(mutex);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace kt70
