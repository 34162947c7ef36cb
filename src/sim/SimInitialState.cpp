#include "SimInitialState.h"

#include "comm/RegisterMap.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace kt70 {
namespace {

constexpr int32_t kInitialReplaceTime = 200000;

using Step = std::pair<int16_t, int16_t>; // UV power in percent, time in tenths of a second

void StorePattern(SimRegisters& registers, int type, int channel, const std::vector<Step>& steps) {
    const int read = reg::ReadPatternStart(type, channel);
    for (size_t i = 0; i < steps.size(); ++i) {
        const int address = read + reg::kRegistersPerStep * static_cast<int>(i);
        registers.SetWord(address, steps[i].first);
        registers.SetWord(address + 1, steps[i].second);
    }
    registers.Copy(read, read + reg::kPatternWriteOffset, reg::PatternRegisterCount(type));
}

} // namespace

void LoadInitialState(SimRegisters& registers) {
    registers.SetWord(reg::kActiveType, 0);
    registers.SetWord(reg::kTypeSelect, 1);
    registers.SetWord(reg::kOutputModeRead, 1);
    registers.SetWord(reg::kOutputModeWrite, 1);
    for (int led = 0; led < limits::kChannelCount; ++led) {
        registers.SetLong(reg::kReplaceTimeRead + 2 * led, kInitialReplaceTime);
        registers.SetLong(reg::kReplaceTimeWrite + 2 * led, kInitialReplaceTime);
    }

    for (int channel = 1; channel <= limits::kChannelCount; ++channel) {
        // TYPE 0: full power until stopped.
        StorePattern(registers, 0, channel, {{100, limits::kContinuousTime}});
        // TYPE 1: a ramp of five 2-second steps, each channel a little lower than the last.
        const auto top = static_cast<int16_t>(110 - 10 * channel);
        std::vector<Step> ramp;
        for (int16_t step = 1; step <= 5; ++step) {
            ramp.emplace_back(static_cast<int16_t>(top * step / 5), int16_t{20});
        }
        StorePattern(registers, 1, channel, ramp);
        // TYPE 2: three pulses of one second with half-second pauses.
        StorePattern(registers, 2, channel, {{100, 10}, {0, 5}, {100, 10}, {0, 5}, {100, 10}});
    }
}

} // namespace kt70
