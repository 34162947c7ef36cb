// The time stamps of the records: local time with milliseconds and the offset from UTC.

#include "record/RecordTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace kt70 {
namespace {

// Sets TZ for the life of the object, then puts back what was there.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

// 2026-12-13T10:30:00.500Z
WallClock::time_point Instant(std::chrono::milliseconds extra = {}) {
    using namespace std::chrono;
    return WallClock::time_point(sys_days(year(2026) / 12 / 13).time_since_epoch() + hours(10) +
                                 minutes(30) + milliseconds(500) + extra);
}

TEST(RecordTimeTest, LocalTimeCarriesMillisecondsAndTheOffset) {
    struct Case {
        const char* zone;
        std::chrono::milliseconds extra;
        const char* iso;
        const char* day;
    };
    using std::chrono::milliseconds;
    const Case cases[] = {
        {"JST-9", milliseconds(0), "2026-12-13T19:30:00.500+09:00", "20261213"},
        {"UTC0", milliseconds(0), "2026-12-13T10:30:00.500+00:00", "20261213"},
        {"EST5", milliseconds(0), "2026-12-13T05:30:00.500-05:00", "20261213"},
        {"IST-5:30", milliseconds(0), "2026-12-13T16:00:00.500+05:30", "20261213"},
        {"NST3:30", milliseconds(0), "2026-12-13T07:00:00.500-03:30", "20261213"},
        // an offset with seconds writes them, else the stamp would name another instant
        {"ABC+3:30:20", milliseconds(0), "2026-12-13T06:59:40.500-03:30:20", "20261213"},
        {"XYZ-5:45:30", milliseconds(0), "2026-12-13T16:15:30.500+05:45:30", "20261213"},
        {"ABC+0:00:20", milliseconds(0), "2026-12-13T10:29:40.500-00:00:20", "20261213"},
        // the day as the clock on the wall shows it, not as UTC has it
        {"JST-9", milliseconds(4 * 3600 * 1000 + 29 * 60 * 1000 + 59 * 1000 + 499),
         "2026-12-13T23:59:59.999+09:00", "20261213"},
        {"JST-9", milliseconds(4 * 3600 * 1000 + 29 * 60 * 1000 + 59 * 1000 + 500),
         "2026-12-14T00:00:00.000+09:00", "20261214"},
        {"EST5", milliseconds(-11 * 3600 * 1000), "2026-12-12T18:30:00.500-05:00", "20261212"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.iso);
        const TimeZone zone(c.zone);
        EXPECT_EQ(IsoLocalTime(Instant(c.extra)), c.iso);
        EXPECT_EQ(LocalDayStamp(Instant(c.extra)), c.day);
    }
}

} // namespace
} // namespace kt70
