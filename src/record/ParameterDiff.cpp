/*
 * Compares two parameter sets setting by setting and lists the differences as display texts.
 * CompareParameterSets walks the settings in a fixed order and hands each pair to a ChangeList,
 * which decides whether the two differ, builds the texts and appends the change; Take then hands
 * the list over. Integers compare directly, times by the register counts they convert to. The
 * lookup functions at the end give whoever presents the list a change's group, unit and buzzer
 * caption.
 */
#include "ParameterDiff.h"

#include "comm/BulkTransfer.h"
#include "model/DeviceUnits.h"
#include "model/ValueFormat.h"

#include <array>
#include <optional>

namespace kt70 {
namespace {

// The pattern page shows a step time above this as "CON".
constexpr float kLongestShownTime = 999.0f;

// Decimals of the values the controller keeps: LED times in thousandths, step times in tenths.
constexpr int kLedTimeDecimals = 3;
constexpr int kStepTimeDecimals = 1;

// Indexed like the BZ switches, so the order must match theirs. The size comes from kBuzzers, not
// from the list: a caption missing at the end would leave a null pointer.
constexpr std::array<const char*, kBuzzers> kBuzzerNames = {
    "Error display", "SET",         "EMISSION SW",       "MODE SW",
    "CH1-4 SW",      "UV CHK",      "Serial start/stop", "Ext. start/stop",
    "▲▼ SW",         "Lock on/off", "Calibration done",  "Power on"};

// A switch's value by the name of its choice; a value outside the choices as its number.
std::string Choice(int16_t value, const char* first, const char* second) {
    if (value == 0) {
        return first;
    }
    // A value of 2 reads "2", so it stays visible instead of passing for one of the two choices.
    return value == 1 ? second : std::to_string(value);
}

std::string StepTimeText(float seconds) {
    // The limit itself still shows as a number: 999 gives "999", 999.5 gives "CON".
    return seconds > kLongestShownTime ? "CON" : FormatStepTime(seconds);
}

// Two float values differ when the registers they are written to would: both converted to the
// controller's counts, or compared as they are when one does not fit a register.
template <typename Convert> bool Differ(float a, float b, Convert toRaw) {
    const auto rawA = toRaw(a);
    const auto rawB = toRaw(b);
    if (rawA && rawB) {
        return *rawA != *rawB;
    }
    // A NaN equals nothing, so on this path it counts as a change even against another NaN.
    return !(a == b);
}

// Collects the changes in the order they are found.
class ChangeList {
public:
    void Integer(SettingKind kind, int index, int16_t before, int16_t after,
                 std::string (*text)(int16_t)) {
        // Unequal numbers give unequal texts with the functions passed here, so integers need no
        // finer form as the times do.
        if (before != after) {
            Add(Place(kind, index), text(before), text(after));
        }
    }

    void LedTime(int led, float before, float after) {
        if (Differ(before, after, LedTimeToRaw)) {
            AddFiner(Place(SettingKind::ReplaceTime, led), FormatByMagnitude(before),
                     FormatByMagnitude(after), before, after, kLedTimeDecimals);
        }
    }

    void Step(int type, int ch, int step, const ParameterSet& a, const ParameterSet& b) {
        ParameterChange place = Place(SettingKind::UvPower, 0);
        place.type = type;
        place.channel = ch;
        place.step = step;
        const int16_t powerA = a.PRate[type][ch][step];
        const int16_t powerB = b.PRate[type][ch][step];
        if (powerA != powerB) {
            Add(place, std::to_string(powerA), std::to_string(powerB));
        }
        const float timeA = a.PTime[type][ch][step];
        const float timeB = b.PTime[type][ch][step];
        if (Differ(timeA, timeB, StepTimeToRaw)) {
            // Add took a copy of the place, so changing the kind here leaves a power change
            // already in the list as it was.
            place.kind = SettingKind::StepTime;
            AddFiner(place, StepTimeText(timeA), StepTimeText(timeB), timeA, timeB,
                     kStepTimeDecimals);
        }
    }

    // Moves the list out, so it is called once, after the last comparison.
    std::vector<ParameterChange> Take() { return std::move(changes_); }

private:
    // Type, channel and step stay 0 here; Step fills them in for the pattern settings.
    static ParameterChange Place(SettingKind kind, int index) {
        ParameterChange change;
        change.kind = kind;
        change.index = index;
        return change;
    }

    void Add(ParameterChange change, std::string before, std::string after) {
        change.before = std::move(before);
        change.after = std::move(after);
        changes_.push_back(std::move(change));
    }

    // Texts that look alike for values that differ give way to texts with `decimals`.
    void AddFiner(const ParameterChange& place, std::string before, std::string after,
                  float valueBefore, float valueAfter, int decimals) {
        // LED times 12.345 and 12.3 both read "12.3" at first and become "12.345" and "12.300".
        // Step times 1000 and 1200 both read "CON" and become "1000.0" and "1200.0".
        if (before == after) {
            before = FormatFixed(valueBefore, decimals);
            after = FormatFixed(valueAfter, decimals);
        }
        Add(place, std::move(before), std::move(after));
    }

    std::vector<ParameterChange> changes_;
};

std::string Number(int16_t value) {
    return std::to_string(value);
}
std::string TemperatureUnitText(int16_t value) {
    return Choice(value, "°C", "°F");
}
std::string OutputModeText(int16_t value) {
    return Choice(value, "READY", "BUSY");
}
std::string BuzzerText(int16_t value) {
    return Choice(value, "unchecked", "checked");
}

} // namespace

// The pattern kinds break out to the last return, so every path returns a value. Without a default
// label, a compiler can warn about a kind that is not listed; such a kind would land in the
// pattern group.
SettingsGroup GroupOf(SettingKind kind) {
    switch (kind) {
    case SettingKind::ActiveType:
        return SettingsGroup::ActiveType;
    case SettingKind::TemperatureUnit:
    case SettingKind::OutputMode:
    case SettingKind::BuzzerOff:
        return SettingsGroup::General;
    case SettingKind::ReplaceTime:
        return SettingsGroup::ReplaceTime;
    case SettingKind::UvPower:
    case SettingKind::StepTime:
        break;
    }
    return SettingsGroup::Pattern;
}

const char* UnitOf(SettingKind kind) {
    switch (kind) {
    case SettingKind::UvPower:
        return "%";
    case SettingKind::StepTime:
        return "s";
    default:
        return "";
    }
}

const char* BuzzerName(int index) {
    return index >= 0 && index < kBuzzers ? kBuzzerNames[static_cast<size_t>(index)] : "";
}

std::vector<ParameterChange> CompareParameterSets(const ParameterSet& before,
                                                  const ParameterSet& after) {
    // The order of these calls is the order of the result. ParameterDiffText depends on it to
    // print each heading once.
    ChangeList list;
    list.Integer(SettingKind::ActiveType, 0, before.Type, after.Type, Number);
    list.Integer(SettingKind::TemperatureUnit, 0, before.Temp, after.Temp, TemperatureUnitText);
    list.Integer(SettingKind::OutputMode, 0, before.Output, after.Output, OutputModeText);
    for (int i = 0; i < kBuzzers; ++i) {
        list.Integer(SettingKind::BuzzerOff, i, before.BZ[i], after.BZ[i], BuzzerText);
    }
    for (int led = 0; led < kLeds; ++led) {
        list.LedTime(led, before.WarnSet[led], after.WarnSet[led]);
    }
    // Type and channel are the outer loops, so the changes of one TYPE and CH stay next to each
    // other in the list.
    for (int type = 0; type < kBulkTypes; ++type) {
        // TYPE 0 holds one step; All Write sends no other.
        const int steps = type == 0 ? 1 : kSteps;
        for (int ch = 0; ch < kChannels; ++ch) {
            for (int step = 0; step < steps; ++step) {
                list.Step(type, ch, step, before, after);
            }
        }
    }
    return list.Take();
}

} // namespace kt70
