/*
 * Copies a complete parameter set between memory and the controller, and tells from a snapshot
 * whether a channel irradiates or operates. RunAllRead converts the raw times to the set's units
 * as each reply arrives; RunAllWrite converts them back and sends the values first, so the apply
 * requests go out only once the last pattern has been accepted. Nothing is rolled back: a write
 * that fails midway leaves the earlier values sent but not applied.
 */
#include "BulkTransfer.h"

#include "model/DeviceUnits.h"

#include <array>

namespace kt70 {
namespace {

bool AnyFlag(const MonitorSnapshot& snapshot, int first) {
    for (int i = first; i < first + 4; ++i) {
        if (snapshot.StatusFlags[i] != 0) {
            return true;
        }
    }
    return false;
}

// Calling an empty std::function throws, and the default `step` is empty, so it is tested here.
void Step(const ProgressStep& step) {
    if (step) {
        step();
    }
}

} // namespace

bool AnyChEmitting(const MonitorSnapshot& snapshot) {
    return AnyFlag(snapshot, 4);
}
bool AnyChOperating(const MonitorSnapshot& snapshot) {
    return AnyFlag(snapshot, 8);
}

int16_t RunAllRead(Controller& controller, ParameterSet& set, const ProgressStep& step) {
    Step(step);
    if (controller.ReadActiveType(set.Type) != 0) {
        return -1;
    }
    Step(step);
    if (controller.ReadGeneralSettings(set.Temp, set.Output, set.BZ) != 0) {
        return -1;
    }
    std::array<int32_t, kLeds> times{};
    if (controller.ReadReplaceTimes(times) != 0) {
        return -1;
    }
    for (int i = 0; i < kLeds; ++i) {
        set.WarnSet[i] = LedTimeFromRaw(times[i]);
    }
    Step(step);
    if (controller.ReadAccumTimes(times) != 0) {
        return -1;
    }
    for (int i = 0; i < kLeds; ++i) {
        set.AllTime[i] = LedTimeFromRaw(times[i]);
    }
    Step(step);

    // Zero-filled once: TYPE 0 reads STEP1 only, so its other steps are stored as 0.
    std::array<int16_t, kSteps> powers{};
    std::array<int16_t, kSteps> tenths{};
    // TYPE 0 has to stay first: ReadPattern fills only entry 0 for it, and entries 1..9 are still
    // zero only until another TYPE fills them.
    for (int type = 0; type < kBulkTypes; ++type) {
        for (int ch = 0; ch < kChannels; ++ch) {
            // The set counts channels from 0, the requests from 1: ch 0 is channel 1.
            if (controller.ReadPattern(type, ch + 1, powers, tenths) != 0) {
                return -1;
            }
            for (int i = 0; i < kSteps; ++i) {
                set.PRate[type][ch][i] = powers[i];
                set.PTime[type][ch][i] = StepTimeFromRaw(tenths[i]);
            }
            Step(step);
        }
    }
    // The 32 patterns and five calls outside the loops give the 37 steps.
    Step(step);
    return 0;
}

int16_t RunAllWrite(Controller& controller, const ParameterSet& set, const ProgressStep& step) {
    if (controller.WriteTypeSelect(set.Type) != 0) {
        return -1;
    }
    Step(step);
    if (controller.WriteGeneralSettings(set.Temp, set.Output, set.BZ) != 0) {
        return -1;
    }
    std::array<int32_t, kLeds> times{};
    for (int i = 0; i < kLeds; ++i) {
        // A time without a raw form ends the write here, after the TYPE and the general settings
        // were already sent.
        auto raw = LedTimeToRaw(set.WarnSet[i]);
        if (!raw) {
            return -1;
        }
        times[i] = *raw;
    }
    if (controller.WriteReplaceTimes(times) != 0) {
        return -1;
    }
    Step(step);

    for (int type = 0; type < kBulkTypes; ++type) {
        for (int ch = 0; ch < kChannels; ++ch) {
            std::array<int16_t, kSteps> tenths{};
            for (int i = 0; i < kSteps; ++i) {
                auto raw = StepTimeToRaw(set.PTime[type][ch][i]);
                if (!raw) {
                    return -1;
                }
                tenths[i] = *raw;
            }
            if (controller.WritePattern(type, ch + 1, set.PRate[type][ch], tenths) != 0) {
                return -1;
            }
            Step(step);
        }
    }
    Step(step);
    if (controller.ApplyTypeSelect() != 0) {
        return -1;
    }
    Step(step);
    // The || skips the replacement times' apply when the general settings' apply fails.
    if (controller.ApplyGeneralSettings() != 0 || controller.ApplyReplaceTimes() != 0) {
        return -1;
    }
    Step(step);
    // Any number outside 0..15 applies the patterns of every TYPE.
    if (controller.ApplyPattern(99) != 0) {
        return -1;
    }
    Step(step);
    return 0;
}

} // namespace kt70
