#pragma once

// What writing one parameter set over another would change: the settings All Write sends, each
// value as the console's pages show it.

#include "model/ParameterSet.h"

#include <string>
#include <vector>

namespace kt70 {

/// The groups All Write sends, in the order it sends them.
enum class SettingsGroup { ActiveType, General, ReplaceTime, Pattern };

/// One setting All Write sends. The display mode, the accumulated times, the UV check rates,
/// the tuning targets and TYPE 8..15 are not among them, and neither are STEP2..STEP10 of
/// TYPE 0, which holds a single step.
enum class SettingKind {
    ActiveType,
    TemperatureUnit,
    OutputMode,
    BuzzerOff,   ///< one of the twelve buzzer-off switches
    ReplaceTime, ///< one LED's replacement time
    UvPower,     ///< one step's UV power in percent
    StepTime,    ///< one step's time in seconds, or CON
};

struct ParameterChange {
    SettingKind kind = SettingKind::ActiveType;
    int index = 0;      ///< BuzzerOff: switch 0..11; ReplaceTime: LED index 0..3
    int type = 0;       ///< UvPower, StepTime: TYPE 0..7
    int channel = 0;    ///< UvPower, StepTime: CH index 0..3
    int step = 0;       ///< UvPower, StepTime: STEP index 0..9
    std::string before; ///< the value as the page shows it, without its unit
    std::string after;

    bool operator==(const ParameterChange&) const = default;
};

SettingsGroup GroupOf(SettingKind kind);

/// The unit the page shows beside a value of this kind ("%", "s"), empty for none. The step
/// time CON goes without it.
const char* UnitOf(SettingKind kind);

/// The caption of a buzzer-off switch 0..11 as the English settings page shows it.
const char* BuzzerName(int index);

/// Every setting All Write sends whose value differs between `before` (what the controller or
/// the first file holds) and `after` (what would be written), in the order All Write sends
/// them: the active TYPE, the general settings (temperature unit, output mode, buzzer switches
/// 1..12), the LED replacement times 1..4, then TYPE 0..7, CH1..CH4, STEP1..STEP10, power
/// before time. Values compare as the controller receives them: LED times in thousandths and
/// step times in tenths, so 12.3 and 12.3004 are equal. Two values that differ where the page
/// shows the same text (a controller's 12.345 against a file's 12.3) are shown with every
/// decimal the controller keeps: LED times with three, step times with one.
std::vector<ParameterChange> CompareParameterSets(const ParameterSet& before,
                                                  const ParameterSet& after);

} // namespace kt70
