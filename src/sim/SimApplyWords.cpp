/*
 * Copies values from the registers the console writes to those it reads back, once the apply word
 * for them arrives. ApplyWord picks the handler by address, and the handlers test the bits one by
 * one, so a single write can apply several settings. Values are read at that moment, so they must
 * be in their registers before the apply word is handled.
 */
#include "SimApplyWords.h"

namespace kt70 {
namespace {

using limits::kChannelCount;

bool Has(uint16_t bits, unsigned bit) {
    return (bits >> bit & 1u) != 0;
}

// Bits of the general settings group (mask::kGeneralSettings = bits 5, 6 and 8).
constexpr unsigned kOutputModeBit = 5;
constexpr unsigned kTempUnitBit = 6;
constexpr unsigned kBuzzerBit = 8;
// First bit of the replacement times (mask::kReplaceTimes = bits 9..12, LED1..LED4).
constexpr unsigned kReplaceTimeFirstBit = 9;
static_assert(mask::kGeneralSettings ==
              (1u << kOutputModeBit | 1u << kTempUnitBit | 1u << kBuzzerBit));
static_assert(mask::kReplaceTimes == 0xFu << kReplaceTimeFirstBit);
// The accumulated times start at bit 0, which lets ApplyGroups use the LED index itself as the bit
// number.
static_assert(mask::kAccumTimes == 0xFu);

void ApplyGroups(SimRegisters& registers, CalibrationTargets& targets, uint16_t bits) {
    if ((bits & mask::kChannelSelect) != 0) {
        registers.Copy(reg::kChannelSelectWrite, reg::kChannelSelectRead, kChannelCount);
    }
    // The switch register must hold exactly 1. Each such write flips the state, so a repeated one
    // undoes the one before.
    if ((bits & mask::kInterlock) != 0 && registers.Word(reg::kInterlockSwitch) == 1) {
        const bool on = registers.Word(reg::kInterlockState) != 0;
        registers.SetWord(reg::kInterlockState, on ? 0 : 1);
    }
    if (Has(bits, kOutputModeBit)) {
        registers.Copy(reg::kOutputModeWrite, reg::kOutputModeRead, 1);
    }
    if (Has(bits, kTempUnitBit)) {
        registers.Copy(reg::kTempUnitWrite, reg::kTempUnitRead, 1);
    }
    if (Has(bits, kBuzzerBit)) {
        registers.Copy(reg::kBuzzerWrite, reg::kBuzzerRead, 1);
    }
    for (int led = 0; led < kChannelCount; ++led) {
        if (Has(bits, kReplaceTimeFirstBit + static_cast<unsigned>(led))) {
            // Each time is a long in two registers, hence the step of 2: LED3 (led 2, bit 11)
            // copies 8744-8745 to 6514-6515.
            registers.Copy(reg::kReplaceTimeWrite + 2 * led, reg::kReplaceTimeRead + 2 * led, 2);
        }
        if (Has(bits, static_cast<unsigned>(led))) {
            registers.Copy(reg::kAccumTimeWrite + 2 * led, reg::kAccumTimeRead + 2 * led, 2);
        }
    }
    if ((bits & mask::kTuningTargets) != 0) {
        for (int step = 0; step < limits::kTuningStepCount; ++step) {
            targets.steps[static_cast<size_t>(step)] = registers.Word(reg::kTuningTargets + step);
        }
    }
}

// Bits 0x0005 copy the patterns of TYPE 0 and TYPE 2. The register count depends on the TYPE, so
// it is asked for anew with each copy.
void ApplyPatterns(SimRegisters& registers, uint16_t bits) {
    for (int type = 0; type < limits::kTypeCount; ++type) {
        if (!Has(bits, static_cast<unsigned>(type))) {
            continue;
        }
        for (int channel = 1; channel <= kChannelCount; ++channel) {
            registers.Copy(reg::WritePatternStart(type, channel),
                           reg::ReadPatternStart(type, channel), reg::PatternRegisterCount(type));
        }
    }
}

} // namespace

bool IsApplyWord(int address) {
    return address == reg::kApplyWord || address == reg::kApplyTuningTarget0 ||
           address == reg::kApplyTypeSelect || address == reg::kApplyPattern;
}

void ApplyWord(SimRegisters& registers, CalibrationTargets& targets, int address, uint16_t bits) {
    switch (address) {
    case reg::kApplyWord:
        ApplyGroups(registers, targets, bits);
        break;
    case reg::kApplyTuningTarget0:
        if ((bits & mask::kTuningTarget0) != 0) {
            targets.type0 = registers.Word(reg::kTuningTarget0);
        }
        break;
    case reg::kApplyTypeSelect:
        if ((bits & mask::kTypeSelect) != 0) {
            const int selection = registers.Word(reg::kTypeSelect);
            // The selection counts from 1, the active type from 0: 16 is stored as 15. Anything
            // outside 1..16 leaves the active type as it was.
            if (selection >= 1 && selection <= limits::kTypeCount) {
                registers.SetWord(reg::kActiveType, static_cast<int16_t>(selection - 1));
            }
        }
        break;
    case reg::kApplyPattern:
        ApplyPatterns(registers, bits);
        break;
    default:
        break;
    }
}

} // namespace kt70
