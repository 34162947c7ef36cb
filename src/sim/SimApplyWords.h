#pragma once

// What the simulated controller does when the console writes an apply word: it takes over the
// settings the console wrote just before into the registers it shows (or, for the calibration
// targets, into its own memory).
//
// Each bit of an apply word stands for part of a group, so a value takes effect for exactly the
// bits it holds and combined masks work bit by bit:
//   8739 bit 4      channel selection 7100-7103 -> 5100-5103
//   8739 bit 7      interlock: toggles 5025 when 7025 holds 1
//   8739 bit 5/6/8  output mode 8700 -> 6500 / temperature unit 8703 -> 6502 / buzzer 8724 -> 6501
//   8739 bit 9+i    replacement time of LED i+1, 8740+2i -> 6510+2i (long)
//   8739 bit i      accumulated time of LED i+1, 8710+2i -> 5000+2i (long), i = 0..3
//   8739 bit 14     calibration targets of TYPE 1..15, 8728-8737
//   8738 bit 13     calibration target of TYPE 0, 7021
//   8601 bit 0      TYPE selection: 5010 := 7044 - 1 when 7044 holds 1..16
//   8620 bit t      pattern of TYPE t, every channel, from the write area to the read area

#include "SimRegisters.h"

#include "comm/RegisterMap.h"

#include <array>
#include <cstdint>

namespace kt70 {

/// The calibration targets the controller has taken, W/cm2 x 100.
struct CalibrationTargets {
    std::array<int16_t, limits::kTuningStepCount> steps{}; ///< STEP1..STEP10 of TYPE 1..15
    int16_t type0 = 0;                                     ///< STEP1 of TYPE 0
};

/// True for the registers handled by ApplyWord.
bool IsApplyWord(int address);

/// Carries out an apply word that was just written with `bits`. Other addresses do nothing.
void ApplyWord(SimRegisters& registers, CalibrationTargets& targets, int address, uint16_t bits);

} // namespace kt70
