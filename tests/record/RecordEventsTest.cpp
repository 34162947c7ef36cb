// The event log's transitions, from scripted pairs of status reads.

#include "record/RecordEvents.h"

#include <gtest/gtest.h>

#include <functional>

namespace kt70 {
namespace {

using namespace snapshot_flag;
using Events = std::vector<RecordEvent>;

// Both reads of a case start from this baseline, so the only differences SnapshotEvents sees are
// the ones the case makes.
MonitorSnapshot Connected() {
    MonitorSnapshot s;
    for (int i = 0; i < 4; ++i) {
        s.StatusFlags[static_cast<size_t>(kConnected + i)] = 1;
    }
    return s;
}

TEST(RecordEvents, TransitionsBetweenTwoReads) {
    struct Case {
        const char* name;
        std::function<void(MonitorSnapshot&)> before;
        // Edits a baseline of its own, not the result of `before`. A flag set only in `before`
        // therefore falls from 1 to 0: "CH1 stops" sets kIrradiating there and expects {1, "stop",
        // ""}.
        std::function<void(MonitorSnapshot&)> after;
        // Compared as a whole vector, so order counts too. Channels are numbered from 1 and flag
        // offsets from 0, so kIrradiating + 1 gives an event for channel 2; the interlock's events
        // carry channel 0.
        Events events;
    };
    const auto nothing = [](MonitorSnapshot&) {};
    const Case cases[] = {
        {"no change", nothing, nothing, {}},
        {"CH2 starts irradiating",
         nothing,
         [](MonitorSnapshot& s) { s.StatusFlags[kIrradiating + 1] = 1; },
         {{2, "start", "irradiating"}}},
        {"CH4 runs a step without light",
         nothing,
         [](MonitorSnapshot& s) { s.StatusFlags[kOperating + 3] = 1; },
         {{4, "start", "operating"}}},
        {"from irradiating to operating is no new run",
         [](MonitorSnapshot& s) { s.StatusFlags[kIrradiating] = 1; },
         [](MonitorSnapshot& s) { s.StatusFlags[kOperating] = 1; },
         {}},
        {"CH1 stops",
         [](MonitorSnapshot& s) { s.StatusFlags[kIrradiating] = 1; },
         nothing,
         {{1, "stop", ""}}},
        {"two errors raised, one cleared",
         [](MonitorSnapshot& s) { s.ErrorFlags[16 + 2] = 1; }, // E00 on CH3
         [](MonitorSnapshot& s) {
             // The index is the code's offset plus the channel counted from 0. The expected events
             // follow the offsets 0, 16 and 28, which is why the cleared E00 stands between the
             // two raised errors.
             s.ErrorFlags[0 + 2] = 1;  // E10 on CH3
             s.ErrorFlags[28 + 2] = 1; // E60 on CH3
         },
         {{3, "error", "E10"}, {3, "error-cleared", "E00"}, {3, "error", "E60"}}},
        {"warnings",
         [](MonitorSnapshot& s) { s.WarnFlags[kSecondWarning + 1] = 1; },
         [](MonitorSnapshot& s) { s.WarnFlags[kTemperatureWarning + 1] = 1; },
         {{2, "warning", "temp"}, {2, "warning-cleared", "second"}}},
        {"interlock and a channel at once, controller first",
         [](MonitorSnapshot& s) { s.StatusFlags[kIrradiating + 3] = 1; },
         [](MonitorSnapshot& s) { s.Interlock = 2; },
         {{0, "interlock-on", ""}, {4, "stop", ""}}},
        {"interlock off",
         [](MonitorSnapshot& s) { s.Interlock = 1; },
         nothing,
         {{0, "interlock-off", ""}}},
        {"what is not logged: temperature, power, step, TYPE",
         nothing,
         [](MonitorSnapshot& s) {
             s.Temperature[0] = 450;
             s.Rate[1] = 80;
             s.Step[2] = 3;
             s.ActiveType = 5;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorSnapshot before = Connected();
        MonitorSnapshot after = Connected();
        c.before(before);
        c.after(after);
        EXPECT_EQ(SnapshotEvents(before, after), c.events);
    }
}

TEST(RecordEvents, RowsQuoteWhatNeedsIt) {
    const WallClock::time_point time{};
    // The stamp comes from the same function for the same instant, so the expected rows hold in
    // whatever time zone the test runs.
    const std::string stamp = IsoLocalTime(time);
    EXPECT_EQ(EventCsvRow(time, {1, "error", "E10"}), stamp + ",CH1,error,E10");
    // Channel 0 leaves its column empty, hence the two commas in a row; the comma inside the
    // detail is what calls for the quotes.
    EXPECT_EQ(EventCsvRow(time, {0, "online", "COM1 (/dev/tty,1)"}),
              stamp + ",,online,\"COM1 (/dev/tty,1)\"");
    EXPECT_EQ(EventCsvHeader(), "time,channel,event,detail");
}

} // namespace
} // namespace kt70
