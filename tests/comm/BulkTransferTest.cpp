// The bulk sequences against the in-process simulator: order, conversions, progress steps and
// the stop at the first failure.

#include "comm/BulkTransfer.h"
#include "DelayedReplyPort.h"
#include "sim/LoopbackPort.h"
#include "sim/SimController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kt70 {
namespace {

class BulkTransferTest : public ::testing::Test {
protected:
    BulkTransferTest() : port(sim, {.anyDevice = true}), link(port), controller(link) {
        link.OpenLink();
        model.InitWorkingSet();
    }

    // The first five characters after "<02#" name the request kind and its first register.
    std::vector<std::string> Requests() const {
        std::vector<std::string> kinds;
        for (const std::string& frame : port.Frames()) {
            kinds.push_back(frame.substr(4, 8));
        }
        return kinds;
    }

    SimController sim{SimOptions{.noisePercent = 0}};
    LoopbackPort port;
    SerialLink link;
    Controller controller;
    ParameterModel model;
};

TEST_F(BulkTransferTest, AllWriteThenAllReadGivesTheSameSettings) {
    ParameterSet& set = model.WorkingSet;
    set.Type = 5;
    set.Temp = 1;
    set.Output = 0;
    set.BZ = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    set.WarnSet = {12.3f, 0.05f, 999.f, 200.f};
    for (int type = 0; type < kTypes; ++type) {
        for (int ch = 0; ch < kChannels; ++ch) {
            for (int step = 0; step < kSteps; ++step) {
                set.PRate[type][ch][step] = static_cast<int16_t>((type * 7 + ch * 3 + step) % 101);
                set.PTime[type][ch][step] =
                    step == 9 ? kContinuous : 0.5f * static_cast<float>(type + ch + step);
            }
        }
    }
    int steps = 0;
    ASSERT_EQ(RunAllWrite(controller, set, [&] { ++steps; }), 0);
    EXPECT_EQ(steps, 38);
    EXPECT_EQ(sim.Long(6510), 12300) << "12.3 is written as 12300";
    EXPECT_EQ(sim.Long(6512), 50) << "0.05 is written as 50";

    // The data first, in order, then the apply words; the accumulated times are not written.
    const std::vector<std::string> requests = Requests();
    ASSERT_EQ(requests.size(), 1u + 3 + 1 + 32 + 4);
    EXPECT_EQ(requests[0], "WDD07044");
    EXPECT_EQ(requests[4], "WDD08740");
    EXPECT_EQ(requests[5], "WDD07104");
    EXPECT_EQ(requests[36], "WDD07724") << "TYPE 7 CH4";
    EXPECT_EQ(std::vector<std::string>(requests.end() - 4, requests.end()),
              (std::vector<std::string>{"WDD08601", "WDD08739", "WDD08739", "WDD08620"}));

    ParameterModel readBack;
    readBack.InitWorkingSet();
    port.ClearFrames();
    steps = 0;
    ASSERT_EQ(RunAllRead(controller, readBack.WorkingSet, [&] { ++steps; }), 0);
    EXPECT_EQ(steps, 37);
    const ParameterSet& got = readBack.WorkingSet;
    EXPECT_EQ(got.Type, 5);
    EXPECT_EQ(got.Temp, 1);
    EXPECT_EQ(got.Output, 0);
    EXPECT_EQ(got.BZ, set.BZ);
    EXPECT_EQ(got.WarnSet, set.WarnSet);
    for (int type = 0; type < 8; ++type) {
        for (int ch = 0; ch < kChannels; ++ch) {
            // TYPE 0 holds STEP1 only; its other steps read back as 0.
            const int heldSteps = type == 0 ? 1 : kSteps;
            for (int step = 0; step < kSteps; ++step) {
                const bool held = step < heldSteps;
                EXPECT_EQ(got.PRate[type][ch][step], held ? set.PRate[type][ch][step] : 0)
                    << type << ' ' << ch << ' ' << step;
                EXPECT_EQ(got.PTime[type][ch][step], held ? set.PTime[type][ch][step] : 0.f)
                    << type << ' ' << ch << ' ' << step;
            }
        }
    }
    EXPECT_EQ(got.PTime[8], ParameterModel().WorkingSet.PTime[8]) << "TYPE 8 is not moved";
}

TEST_F(BulkTransferTest, AllReadDividesTheLedTimes) {
    const std::array<int32_t, 4> accum{123456, 200000, 0, 5};
    ASSERT_EQ(controller.WriteAccumTimes(accum), 0);
    ASSERT_EQ(controller.ApplyAccumTimes(), 0);
    ASSERT_EQ(RunAllRead(controller, model.WorkingSet), 0);
    EXPECT_EQ(model.WorkingSet.AllTime[0], 123456.f / 1000.f);
    EXPECT_EQ(model.WorkingSet.AllTime[1], 200.f);
    EXPECT_EQ(model.WorkingSet.AllTime[3], 0.005f);
}

TEST_F(BulkTransferTest, AFailureStopsTheRunAndKeepsWhatWasRead) {
    // TYPE, general settings, replacement and accumulated times, then 5 patterns, then refused.
    port.Faults().Set(ReplyFault::NoDollar);
    port.Faults().FailAfter(4 + 5);
    model.WorkingSet.PRate[1][1][0] = 77;
    model.WorkingSet.Type = 3;
    int steps = 0;
    EXPECT_EQ(RunAllRead(controller, model.WorkingSet, [&] { ++steps; }), -1);
    EXPECT_EQ(port.Frames().size(), 4u + 6);
    EXPECT_EQ(steps, 4 + 5);
    EXPECT_EQ(model.WorkingSet.Type, sim.Register(5010)) << "read before the failure: kept";
    EXPECT_EQ(model.WorkingSet.PRate[1][0][0], sim.Register(5124));
    EXPECT_EQ(model.WorkingSet.PRate[1][1][0], 77) << "the failed pattern stays as it was";

    port.Faults().Clear();
    port.Faults().Set(ReplyFault::NoDollar);
    port.Faults().FailAfter(2);
    port.ClearFrames();
    EXPECT_EQ(RunAllWrite(controller, model.WorkingSet), -1);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"WDD07044", "WDD08703", "WDD08700"}));
}

// ---- Replies that come after their attempt gave up ------------------------------------------

// One controller, read through two lines: a prompt one that tells the truth, and one whose
// replies come late whenever the test says so. An attempt waits five reads of 100 ms, so a reply
// later than that makes the link send the frame again and leaves a second reply on its way.
class LateReplies : public ::testing::Test {
protected:
    LateReplies() : truthPort(sim, {.anyDevice = true}), truthLink(truthPort), truth(truthLink) {
        truthLink.OpenLink();
        // Every pattern different from its neighbours, so a reply to the request before or
        // after cannot pass for the right one.
        ParameterModel model;
        model.InitWorkingSet();
        ParameterSet& set = model.WorkingSet;
        set.Type = 6;
        set.BZ = {0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (int type = 0; type < kBulkTypes; ++type) {
            for (int ch = 0; ch < kChannels; ++ch) {
                for (int step = 0; step < kSteps; ++step) {
                    set.PRate[type][ch][step] = static_cast<int16_t>(1 + type * 12 + ch * 3 + step);
                    set.PTime[type][ch][step] =
                        0.1f * static_cast<float>(type * 40 + ch * 10 + step);
                }
            }
        }
        EXPECT_EQ(RunAllWrite(truth, set), 0);
        expected.InitWorkingSet();
        EXPECT_EQ(RunAllRead(truth, expected.WorkingSet), 0);
    }

    /// A line whose write number `late` is answered after `lateMs`, every other at once but
    /// behind the replies before it.
    std::unique_ptr<test::DelayedReplyPort> LateLine(int late, int64_t lateMs) {
        return std::make_unique<test::DelayedReplyPort>(
            [this](std::string_view frame) { return sim.HandleRequest(frame); },
            [late, lateMs](int write) { return write == late || late < 0 ? lateMs : 2; }, true);
    }

    void ExpectSnapshotsAgree(const MonitorSnapshot& got) {
        ASSERT_EQ(truth.ReadMonitor(), 0);
        const MonitorSnapshot& want = truth.Snapshot();
        EXPECT_EQ(got.StatusFlags, want.StatusFlags);
        EXPECT_EQ(got.ErrorFlags, want.ErrorFlags);
        EXPECT_EQ(got.Rate, want.Rate);
        EXPECT_EQ(got.Step, want.Step);
        EXPECT_EQ(got.ReplaceTime, want.ReplaceTime);
    }

    SimController sim{SimOptions{.noisePercent = 0}};
    LoopbackPort truthPort;
    SerialLink truthLink;
    Controller truth;
    ParameterModel expected;
};

TEST_F(LateReplies, AllReadStillReadsExactlyTheControllersValues) {
    // Write numbers: 0 the active TYPE, 1..3 settings and times, 4.. the patterns, the last
    // one TYPE 7 CH4; -1 makes every reply late.
    for (const int late : {0, 1, 5, 6, 20, 35, -1}) {
        for (const int64_t lateMs : {100, 450, 520, 600, 700}) {
            if (late < 0 && lateMs == 450) {
                continue; // every reply cut by its attempt's end: none can be read, by design
            }
            SCOPED_TRACE(testing::Message() << "write " << late << " late by " << lateMs << " ms");
            const auto port = LateLine(late, lateMs);
            SerialLink link(*port);
            Controller controller(link);
            ASSERT_EQ(link.OpenLink(), 0);

            ParameterModel got;
            got.InitWorkingSet();
            ASSERT_EQ(RunAllRead(controller, got.WorkingSet), 0);
            EXPECT_FALSE(SetsDiffer(got.WorkingSet, expected.WorkingSet));
            EXPECT_EQ(got.WorkingSet.PRate, expected.WorkingSet.PRate);
            EXPECT_EQ(got.WorkingSet.PTime, expected.WorkingSet.PTime);
            EXPECT_EQ(port->Undelivered(), 0u) << "every surplus reply was read off the line";
        }
    }
}

TEST_F(LateReplies, MonitorReadsAfterALateReplyShowWhatTheControllerDoes) {
    // Every channel irradiates: a stale reply to the settings block read as the status block
    // would show them idle, and the write guard would let a transfer through.
    ASSERT_EQ(truth.StartAll(), 0);
    for (const int late : {0, 1}) {
        for (const int64_t lateMs : {100, 450, 520, 610, 700, 1000}) {
            SCOPED_TRACE(testing::Message() << "write " << late << " late by " << lateMs << " ms");
            const auto port = LateLine(late, lateMs);
            SerialLink link(*port);
            Controller controller(link);
            ASSERT_EQ(link.OpenLink(), 0);
            for (int tick = 0; tick < 3; ++tick) {
                ASSERT_EQ(controller.ReadMonitor(), 0) << "tick " << tick;
                EXPECT_TRUE(AnyChEmitting(controller.Snapshot()));
                ExpectSnapshotsAgree(controller.Snapshot());
            }
        }
    }
}

TEST_F(LateReplies, AReplyLaterThanTheWholeExchangeFailsItAndNotTheNextOne) {
    // Three attempts give up after about 1.5 s; the replies to all three sends come after that,
    // the first one before the reply to the next request would.
    const auto port = std::make_unique<test::DelayedReplyPort>(
        [this](std::string_view frame) { return sim.HandleRequest(frame); },
        [](int write) { return write < 3 ? 1520 : 50; });
    SerialLink link(*port);

    Controller controller(link);
    ASSERT_EQ(link.OpenLink(), 0);
    std::array<int32_t, 4> times{};
    EXPECT_EQ(controller.ReadAccumTimes(times), -1);
    EXPECT_EQ(controller.LastError(), ControllerError::LateReply);

    ASSERT_EQ(truth.StartAll(), 0);
    ASSERT_EQ(controller.ReadMonitor(), 0);
    ExpectSnapshotsAgree(controller.Snapshot());
}

TEST(BulkGuard, EmittingAndOperatingFlags) {
    MonitorSnapshot snapshot;
    EXPECT_FALSE(AnyChEmitting(snapshot));
    EXPECT_FALSE(AnyChOperating(snapshot));
    snapshot.StatusFlags[3] = 1;  // connected only
    snapshot.StatusFlags[12] = 1; // beyond the operating flags
    EXPECT_FALSE(AnyChEmitting(snapshot) || AnyChOperating(snapshot));
    snapshot.StatusFlags[7] = 1;
    EXPECT_TRUE(AnyChEmitting(snapshot));
    snapshot.StatusFlags[7] = 0;
    snapshot.StatusFlags[8] = 1;
    EXPECT_TRUE(AnyChOperating(snapshot));
}

} // namespace
} // namespace kt70
