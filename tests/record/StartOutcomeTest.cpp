// Why a START left a channel idle, as far as the status reads before and after it tell.

#include "record/StartOutcome.h"

#include <gtest/gtest.h>

#include <functional>

namespace kt70 {
namespace {

using Idle = std::vector<IdleChannel>;

// Serves as the snapshot's ActiveType and as the first index into PTime, so the reads and the
// patterns speak of the same TYPE.
constexpr int kActiveType = 3;

// Four connected, idle channels, READY, TYPE 3 active.
MonitorSnapshot Quiet() {
    MonitorSnapshot s;
    s.ActiveType = kActiveType;
    for (int i = 0; i < kChannels; ++i) {
        s.StatusFlags[static_cast<size_t>(snapshot_flag::kConnected + i)] = 1;
    }
    s.StatusFlags[snapshot_flag::kReady] = 1;
    return s;
}

// Channels count from 1 here and flag offsets from 0, hence the - 1: CH3 sets kIrradiating + 2 and
// kOperating + 2. READY is a single flag, so one running channel clears it for all.
void Irradiate(MonitorSnapshot& s, int ch) {
    s.StatusFlags[static_cast<size_t>(snapshot_flag::kIrradiating + ch - 1)] = 1;
    s.StatusFlags[static_cast<size_t>(snapshot_flag::kOperating + ch - 1)] = 1;
    s.StatusFlags[snapshot_flag::kReady] = 0;
}

// Error `code` ("E10", "E00", ...) on channel `ch`.
void Fail(MonitorSnapshot& s, int ch, std::string_view code) {
    // `code` has to be in kErrorCodes: an unknown one raises no error flag, yet READY is still
    // cleared below.
    for (const ErrorCode& error : kErrorCodes) {
        if (error.code == code) {
            s.ErrorFlags[static_cast<size_t>(error.offset + ch - 1)] = 1;
        }
    }
    s.StatusFlags[snapshot_flag::kReady] = 0;
}

void Unplug(MonitorSnapshot& s, int ch) {
    s.StatusFlags[static_cast<size_t>(snapshot_flag::kConnected + ch - 1)] = 0;
}

IdleChannel On(int ch, IdleReason reason, std::string codes = {}, int type = 0) {
    return IdleChannel{.channel = ch, .reason = reason, .codes = std::move(codes), .type = type};
}

TEST(StartOutcome, EveryIdleChannelGetsTheReasonTheReadsTell) {
    // Patterns of TYPE 3: CH1 and CH3 have a step, CH2 and CH4 none.
    ParameterSet patterns;
    // The indexes are TYPE, channel from 0 and step from 0, so this is the first step of CH1.
    patterns.PTime[kActiveType][0][0] = 5.0f;
    patterns.PTime[kActiveType][2][0] = kContinuous;
    patterns.PTime[0][1][0] = 5.0f; // another TYPE's step does not count

    struct Case {
        const char* what;
        // 1 to 4 name one channel, 0 is ALL, and 5 is no START, for which nothing is reported.
        int request;
        // Both snapshots start as Quiet() and are edited apart, so a state that lasts across the
        // START, like the E40 under ALL, has to be set in each.
        std::function<void(MonitorSnapshot& before, MonitorSnapshot& after)> arrange;
        Idle expected;
    };
    const std::vector<Case> cases = {
        {"START1 runs", 1, [](auto&, auto& after) { Irradiate(after, 1); }, {}},
        {"START2 without a step", 2, [](auto&, auto&) {}, {On(2, IdleReason::NoStep, "", 3)}},
        {"START1 with a step, idle all the same",
         1,
         [](auto&, auto&) {},
         {On(1, IdleReason::Unknown)}},
        {"START3 with an error",
         3,
         [](auto&, auto& after) { Fail(after, 3, "E50"); },
         {On(3, IdleReason::Error, "E50")}},
        {"START1 stopped by the open interlock",
         1,
         [](auto&, auto& after) {
             // E00 beside another error makes the reason InterlockOpen. It is raised first here
             // but the expected codes read "E10+E00", so their order is not the one in which the
             // flags were set.
             Fail(after, 1, "E00");
             Fail(after, 1, "E10");
         },
         {On(1, IdleReason::InterlockOpen, "E10+E00")}},
        {"START4 unplugged",
         4,
         [](auto&, auto& after) { Unplug(after, 4); },
         {On(4, IdleReason::NotConnected)}},
        {"START1 on a running channel is a stop",
         1,
         [](auto& before, auto&) { Irradiate(before, 1); },
         {}},
        {"ALL starts every connected channel that can",
         0,
         [](auto&, auto& after) {
             // CH1 and CH3 run, and the unplugged CH4 goes unreported under ALL, though START4
             // reports it. Only CH2, which has no step, remains.
             Irradiate(after, 1);
             Irradiate(after, 3);
             Unplug(after, 4);
         },
         {On(2, IdleReason::NoStep, "", 3)}},
        {"ALL with nothing connected",
         0,
         [](auto&, auto& after) {
             // With no channel connected, one entry for channel 0 takes the place of four separate
             // ones.
             for (int ch = 1; ch <= kChannels; ++ch) {
                 Unplug(after, ch);
             }
         },
         {On(0, IdleReason::NotConnected)}},
        {"ALL while a channel runs is a stop",
         0,
         [](auto& before, auto&) { Irradiate(before, 2); },
         {}},
        {"ALL while not READY for an error starts nothing",
         0,
         [](auto& before, auto& after) {
             // Fail() clears READY in `before` too, so ALL starts nothing and only the channel
             // with the error is listed. Without an error, the next case expects NotReady on
             // channel 0.
             Fail(before, 2, "E40");
             Fail(after, 2, "E40");
         },
         {On(2, IdleReason::Error, "E40")}},
        {"ALL while not READY",
         0,
         [](auto& before, auto&) { before.StatusFlags[snapshot_flag::kReady] = 0; },
         {On(0, IdleReason::NotReady)}},
        {"no START", 5, [](auto&, auto&) {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorSnapshot before = Quiet();
        MonitorSnapshot after = Quiet();
        c.arrange(before, after);
        EXPECT_EQ(ChannelsLeftIdle(c.request, before, after, patterns), c.expected);
    }
}

TEST(StartOutcome, TheEventLogsDetailNamesTheReason) {
    // The text is the reason's word, followed by the error codes or the TYPE where the reason has
    // them. The channel is not part of it.
    const std::pair<IdleChannel, const char*> cases[] = {
        {On(0, IdleReason::NotReady), "not-ready"},
        {On(1, IdleReason::InterlockOpen, "E00"), "interlock-open E00"},
        {On(2, IdleReason::Error, "E10+E40"), "error E10+E40"},
        {On(3, IdleReason::NotConnected), "not-connected"},
        {On(4, IdleReason::NoStep, "", 7), "no-step TYPE 7"},
        {On(1, IdleReason::Unknown), "unknown"},
    };
    for (const auto& [idle, detail] : cases) {
        EXPECT_EQ(IdleDetail(idle), detail);
    }
}

} // namespace
} // namespace kt70
