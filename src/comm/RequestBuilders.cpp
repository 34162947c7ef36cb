/*
 * Turns settings and commands into request frames, each addressed to one register or one run of
 * consecutive registers. The public functions choose the registers from the map and check or
 * convert their arguments; the local helpers then encode the values and hand them to the frame
 * codec. Flags and masks both go through WriteWord, lists through WriteWords or WriteLongs, so the
 * range arithmetic sits in a few places. No state is kept between calls, so the order is up to the
 * caller: a group's data registers are written first, and its apply word follows once they were
 * accepted.
 */
#include "RequestBuilders.h"

#include "FrameCodec.h"
#include "RegisterMap.h"

#include <algorithm>

namespace kt70 {
namespace {

// Both ends are inclusive, so a single register is read by passing its number twice.
std::string ReadRange(int first, int last) {
    return BuildReadRequest(RegisterText(first), RegisterText(last));
}

std::string WriteWord(int address, int16_t value) {
    const std::string text = RegisterText(address);
    return BuildWriteRequest(text, text, EncodeWord(value));
}

// Apply words carry unsigned masks; bit 15 makes the 16-bit register value negative.
std::string WriteMask(int address, uint16_t mask, bool on) {
    // The whole word is sent, not single bits: off writes 0 whatever the mask is, and two groups
    // sharing an apply register each send only their own mask. A mask of 0xFFFF goes out as -1,
    // which has the same 16 bits.
    return WriteWord(address, on ? static_cast<int16_t>(mask) : int16_t{0});
}

std::string WriteFlag(int address, bool on) {
    return WriteWord(address, on ? 1 : 0);
}

// The first `count` values to consecutive registers from `first`; empty when fewer are given.
std::string WriteWords(int first, std::span<const int16_t> values, size_t count) {
    // Checked before the loop because indexing a span does not check bounds. A longer list is
    // accepted and its extra entries are ignored.
    if (values.size() < count) {
        return {};
    }
    std::string data;
    for (size_t i = 0; i < count; ++i) {
        data += EncodeWord(values[i]);
    }
    // The last register is inclusive, hence the -1: ten words from 8728 end at 8737.
    const int last = first + static_cast<int>(count) - 1;
    return BuildWriteRequest(RegisterText(first), RegisterText(last), data);
}

// The first `count` longs, two registers each, from `first`; empty when fewer are given.
std::string WriteLongs(int first, std::span<const int32_t> values, size_t count) {
    if (values.size() < count) {
        return {};
    }
    std::string data;
    for (size_t i = 0; i < count; ++i) {
        data += EncodeLong(values[i]);
    }
    // Each long takes two registers, so four longs from 8740 end at 8747.
    const int last = first + 2 * static_cast<int>(count) - 1;
    return BuildWriteRequest(RegisterText(first), RegisterText(last), data);
}

int16_t LimitPower(int16_t power) {
    // The explicit template argument is needed because the literal 0 is an int and would not match
    // the int16_t arguments. For example, -5 becomes 0 and 130 becomes 100.
    return std::clamp<int16_t>(power, 0, limits::kMaxPatternPower);
}

// 9999 means continuous irradiation and passes, as does anything above it; the gap between the
// longest timed step and 9999 is closed downwards.
int16_t LimitTime(int16_t time) {
    if (time < 0) {
        return 0;
    }
    if (time > limits::kMaxPatternTime && time < limits::kContinuousTime) {
        return limits::kMaxPatternTime;
    }
    return time;
}

constexpr size_t kChannels = limits::kChannelCount;
constexpr size_t kSteps = limits::kStepCount;

} // namespace

// ---- Reads ----------------------------------------------------------------------------------

std::string BuildReadActiveType() {
    return ReadRange(reg::kActiveType, reg::kActiveType);
}

std::string BuildReadSettingsBlock() {
    return ReadRange(reg::kSettingsBlockFirst, reg::kSettingsBlockLast);
}

std::string BuildReadStatusFlags() {
    return ReadRange(reg::kStatusFlagsFirst, reg::kStatusFlagsLast);
}

std::string BuildReadAccumTimes() {
    return ReadRange(reg::kAccumTimeRead, reg::kAccumTimeReadLast);
}

std::string BuildReadStatusBlock() {
    return ReadRange(reg::kStatusBlockFirst, reg::kStatusBlockLast);
}

std::string BuildReadSettingsCalibBlock() {
    return ReadRange(reg::kSettingsBlockFirst, reg::kSettingsCalibBlockLast);
}

std::string BuildReadPattern(int type, int channel) {
    const int first = reg::ReadPatternStart(type, channel);
    // Must come before the range is built, since -1 is a marker and not a register. A valid case:
    // TYPE 2, channel 3 starts at 5124 + 90 + 40 = 5254 and ends at 5273.
    if (first < 0) {
        return {};
    }
    return ReadRange(first, first + reg::PatternRegisterCount(type) - 1);
}

// ---- Single-word writes ---------------------------------------------------------------------

std::string BuildWriteCheckMode(bool on) {
    return WriteFlag(reg::kCheckMode, on);
}
std::string BuildWriteCheckSelect(bool on) {
    return WriteFlag(reg::kCheckSelect, on);
}
std::string BuildWriteTuningSelect(bool on) {
    return WriteFlag(reg::kTuningSelect, on);
}
std::string BuildWriteReset(bool on) {
    return WriteFlag(reg::kResetCommand, on);
}
std::string BuildWriteStartAll(bool on) {
    return WriteFlag(reg::kStartAll, on);
}
std::string BuildWriteStop(bool on) {
    return WriteFlag(reg::kStopCommand, on);
}
std::string BuildWriteInterlockSwitch(bool on) {
    return WriteFlag(reg::kInterlockSwitch, on);
}

std::string BuildWriteChannelStart(int channel, bool on) {
    if (!reg::IsChannel(channel)) {
        return {};
    }
    // Channels count from 1, so channel 1 is the base register 8500 itself and channel 3 is 8502.
    return WriteFlag(reg::kChannelStart + channel - 1, on);
}

std::string BuildWriteCheckRange(bool low) {
    // Not a flag: both choices are non-zero, so WriteFlag would not fit here.
    return WriteWord(reg::kCheckRangeWrite, low ? 1 : 2);
}

std::string BuildWriteTypeSelect(int type) {
    if (!reg::IsPatternType(type)) {
        return {};
    }
    // The written number is one higher than the one read back from the active TYPE register: TYPE
    // 0 is sent as 1, TYPE 15 as 16.
    return WriteWord(reg::kTypeSelect, static_cast<int16_t>(type + 1));
}

std::string BuildWriteTempUnit(int fahrenheit) {
    return WriteFlag(reg::kTempUnitWrite, fahrenheit != 0);
}

std::string BuildWriteOutputMode(int busy) {
    return WriteFlag(reg::kOutputModeWrite, busy != 0);
}

std::string BuildWriteDisplayMode(int index) {
    // Unlike an invalid channel or TYPE, an unknown index still yields a frame, carrying 0.
    const bool known = index >= 0 && index <= 2;
    return WriteWord(reg::kDisplayMode, known ? static_cast<int16_t>(index + 1) : int16_t{0});
}

std::string BuildWriteTuningTarget0(int16_t value) {
    return WriteWord(reg::kTuningTarget0, value);
}

std::string BuildWriteBuzzerMask(std::span<const int16_t> switches) {
    constexpr size_t kSwitches = limits::kBuzzerSwitchCount;
    if (switches.size() < kSwitches) {
        return {};
    }
    uint16_t mask = 0;
    // Switches 0 and 3 alone give 1 + 8 = 9. The highest bit used is 11, so the cast below cannot
    // turn negative.
    for (size_t i = 0; i < kSwitches; ++i) {
        if (switches[i] != 0) {
            mask |= static_cast<uint16_t>(1u << i);
        }
    }
    return WriteWord(reg::kBuzzerWrite, static_cast<int16_t>(mask));
}

// ---- Apply words ----------------------------------------------------------------------------

std::string BuildApplyTypeSelect(bool on) {
    return WriteMask(reg::kApplyTypeSelect, mask::kTypeSelect, on);
}

std::string BuildApplyPattern(int type, bool on) {
    // An out-of-range type is not rejected here as it is by the pattern read and write builders;
    // it selects every TYPE. TYPE 3 gives 8.
    return WriteMask(reg::kApplyPattern, mask::PatternOf(type), on);
}

std::string BuildApplyChannelSelect(bool on) {
    return WriteMask(reg::kApplyWord, mask::kChannelSelect, on);
}

std::string BuildApplyInterlock(bool on) {
    return WriteMask(reg::kApplyWord, mask::kInterlock, on);
}

std::string BuildApplyGeneralSettings(bool on) {
    return WriteMask(reg::kApplyWord, mask::kGeneralSettings, on);
}

std::string BuildApplyReplaceTimes(bool on) {
    return WriteMask(reg::kApplyWord, mask::kReplaceTimes, on);
}

std::string BuildApplyAccumTimes(bool on) {
    return WriteMask(reg::kApplyWord, mask::kAccumTimes, on);
}

std::string BuildApplyTuningTargets(bool on) {
    return WriteMask(reg::kApplyWord, mask::kTuningTargets, on);
}

std::string BuildApplyTuningTarget0(bool on) {
    // TYPE 0 has its own apply register, so this frame does not apply the targets of the other
    // TYPEs.
    return WriteMask(reg::kApplyTuningTarget0, mask::kTuningTarget0, on);
}

// ---- Multi-word writes ----------------------------------------------------------------------

std::string BuildWriteChannelSelect(int16_t s1, int16_t s2, int16_t s3, int16_t s4) {
    // Comparing with 0 reduces any non-zero value, including a negative one, to exactly 1.
    const int16_t selected[] = {s1 != 0, s2 != 0, s3 != 0, s4 != 0};
    return WriteWords(reg::kChannelSelectWrite, selected, kChannels);
}

std::string BuildWriteCheckRates(std::span<const int16_t> rates) {
    return WriteWords(reg::kCheckRate, rates, kChannels);
}

std::string BuildWriteTuningTargets(std::span<const int16_t> targets) {
    return WriteWords(reg::kTuningTargets, targets, limits::kTuningStepCount);
}

std::string BuildWriteReplaceTimes(std::span<const int32_t> times) {
    return WriteLongs(reg::kReplaceTimeWrite, times, kChannels);
}

std::string BuildWriteAccumTimes(std::span<const int32_t> times) {
    return WriteLongs(reg::kAccumTimeWrite, times, kChannels);
}

std::string BuildWritePattern(int type, int channel, std::span<const int16_t> powers,
                              std::span<const int16_t> times) {
    // Ten entries are required in both lists even for TYPE 0, which uses only the first of each.
    if (powers.size() < kSteps || times.size() < kSteps || !reg::IsPatternType(type) ||
        !reg::IsChannel(channel)) {
        return {};
    }
    // TYPE 0 holds one step, the others ten.
    const size_t steps = static_cast<size_t>(reg::PatternRegisterCount(type)) / 2;
    // Sized for the largest pattern and left uninitialised; TYPE 0 fills just two entries, so only
    // the first 2 * steps may be passed on.
    int16_t data[2 * kSteps];
    for (size_t i = 0; i < steps; ++i) {
        // Power and time alternate, matching the register order: step index 2 lands in entries 4
        // and 5.
        data[2 * i] = LimitPower(powers[i]);
        data[2 * i + 1] = LimitTime(times[i]);
    }
    // TYPE 1, channel 2 is read from 5144, so its 20 words are written to 7144-7163.
    return WriteWords(reg::WritePatternStart(type, channel), std::span(data, 2 * steps), 2 * steps);
}

} // namespace kt70
