/*
 * Gives each transfer group of the settings page one table row that holds its captions with their
 * change tests and its read, write and copy functions. Callers get a row by number from
 * FindSettingsPageGroup and work through it, so they need no case per group. Reads fill the
 * group's fields of a ParameterSet, writes send those fields and then apply them, and copies carry
 * them from one set to another. Reads and writes report success as 0.
 */
#include "SettingsPageGroups.h"

#include "SettingsControls.h"
#include "comm/Controller.h"
#include "model/DeviceUnits.h"
#include "model/ParameterSet.h"

#include <array>
#include <optional>

namespace kt70 {
namespace {

using LedTimes = std::array<float, kLeds>;
using RawTimes = std::array<int32_t, kLeds>;

// The controller holds an LED time as raw counts, the page as raw / 1000.
int16_t ReadLedTimes(int16_t (Controller::*read)(std::span<int32_t>), Controller& controller,
                     LedTimes& times) {
    RawTimes raw{};
    // The member pointer picks the request, so both LED time groups share this conversion. A
    // failed request returns before `times` is touched.
    if ((controller.*read)(raw) != 0) {
        return -1;
    }
    for (int i = 0; i < kLeds; ++i) {
        times[i] = LedTimeFromRaw(raw[i]);
    }
    return 0;
}

// Normalised times always fit; a value that does not (NaN from elsewhere) fails the write
// before anything of the group is sent.
std::optional<RawTimes> ToRaw(const LedTimes& times) {
    RawTimes raw{};
    for (int i = 0; i < kLeds; ++i) {
        const std::optional<int32_t> value = LedTimeToRaw(times[i]);
        // One time without a raw value discards the whole row, so the caller never gets a partly
        // filled array.
        if (!value) {
            return std::nullopt;
        }
        raw[i] = *value;
    }
    return raw;
}

// ---- TYPE ----

int16_t ReadType(Controller& controller, ParameterSet& set) {
    int16_t type = 0;
    // Read into a local first: on failure the set keeps the TYPE it had.
    if (controller.ReadActiveType(type) != 0) {
        return -1;
    }
    set.Type = type;
    return 0;
}

int16_t WriteType(Controller& controller, const ParameterSet& set) {
    // The value goes first, the apply second. If sending fails, the apply is skipped; otherwise
    // its result is the result of the write.
    if (controller.WriteTypeSelect(set.Type) != 0) {
        return -1;
    }
    return controller.ApplyTypeSelect();
}

void CopyType(const ParameterSet& from, ParameterSet& to) {
    to.Type = from.Type;
}

// ---- Temperature unit, output mode and buzzer switches: one request each way ----

int16_t ReadGeneral(Controller& controller, ParameterSet& set) {
    int16_t temp = 0;
    int16_t output = 0;
    std::array<int16_t, kBuzzers> switches{};
    // The three parts are stored together or not at all, so a failed read cannot mix old and new
    // settings.
    if (controller.ReadGeneralSettings(temp, output, switches) != 0) {
        return -1;
    }
    set.Temp = temp;
    set.Output = output;
    set.BZ = switches;
    return 0;
}

int16_t WriteGeneral(Controller& controller, const ParameterSet& set) {
    if (controller.WriteGeneralSettings(set.Temp, set.Output, set.BZ) != 0) {
        return -1;
    }
    return controller.ApplyGeneralSettings();
}

// Copies all that one general write sends; a field left out here would still differ from the
// baseline after the transfer.
void CopyGeneral(const ParameterSet& from, ParameterSet& to) {
    to.Temp = from.Temp;
    to.Output = from.Output;
    to.BZ = from.BZ;
}

// ---- Accumulated irradiation times ----

int16_t ReadAllTime(Controller& controller, ParameterSet& set) {
    LedTimes times{};
    if (ReadLedTimes(&Controller::ReadAccumTimes, controller, times) != 0) {
        return -1;
    }
    set.AllTime = times;
    return 0;
}

int16_t WriteAllTime(Controller& controller, const ParameterSet& set) {
    const std::optional<RawTimes> raw = ToRaw(set.AllTime);
    // The order of the test matters: `*raw` may only be evaluated once `raw` is known to hold a
    // value.
    if (!raw || controller.WriteAccumTimes(*raw) != 0) {
        return -1;
    }
    return controller.ApplyAccumTimes();
}

void CopyAllTime(const ParameterSet& from, ParameterSet& to) {
    to.AllTime = from.AllTime;
}

// ---- LED replacement times ----

int16_t ReadWarnSet(Controller& controller, ParameterSet& set) {
    LedTimes times{};
    if (ReadLedTimes(&Controller::ReadReplaceTimes, controller, times) != 0) {
        return -1;
    }
    set.WarnSet = times;
    return 0;
}

int16_t WriteWarnSet(Controller& controller, const ParameterSet& set) {
    const std::optional<RawTimes> raw = ToRaw(set.WarnSet);
    if (!raw || controller.WriteReplaceTimes(*raw) != 0) {
        return -1;
    }
    return controller.ApplyReplaceTimes();
}

void CopyWarnSet(const ParameterSet& from, ParameterSet& to) {
    to.WarnSet = from.WarnSet;
}

// ---- The table ----

constexpr std::array<GroupCaption, 1> kTypeCaptions = {{
    {&SettingsControls::lblType, &ParameterModel::TypeChanged},
}};
// One transfer group, three captions: each follows its own comparison, so changing only the
// buzzers leaves the other two unmarked.
constexpr std::array<GroupCaption, 3> kGeneralCaptions = {{
    {&SettingsControls::lblTempUnit, &ParameterModel::TempChanged},
    {&SettingsControls::lblOutput, &ParameterModel::OutputChanged},
    {&SettingsControls::lblBZ, &ParameterModel::BuzzerChanged},
}};
constexpr std::array<GroupCaption, 1> kAllTimeCaptions = {{
    {&SettingsControls::lblAllTimeSet, &ParameterModel::AllTimeChanged},
}};
constexpr std::array<GroupCaption, 1> kWarnSetCaptions = {{
    {&SettingsControls::lblTimeSet, &ParameterModel::WarnSetChanged},
}};

// Rows are placed by group constant, not by the order written here. A new group needs its own
// assignment, or its row stays empty.
constexpr std::array<SettingsPageGroup, kSettingsPageGroups> kGroups = [] {
    std::array<SettingsPageGroup, kSettingsPageGroups> groups{};
    groups[kTypeGroup] = {"type", kTypeCaptions, ReadType, WriteType, CopyType};
    groups[kGeneralGroup] = {"general", kGeneralCaptions, ReadGeneral, WriteGeneral, CopyGeneral};
    groups[kAllTimeGroup] = {"led-time", kAllTimeCaptions, ReadAllTime, WriteAllTime, CopyAllTime};
    groups[kWarnSetGroup] = {"warning", kWarnSetCaptions, ReadWarnSet, WriteWarnSet, CopyWarnSet};
    return groups;
}();

} // namespace

// Gives null for a number outside the table, such as -1 or kSettingsPageGroups itself. Otherwise
// the row is static and stays owned by the table.
const SettingsPageGroup* FindSettingsPageGroup(int group) {
    if (group < 0 || group >= kSettingsPageGroups) {
        return nullptr;
    }
    return &kGroups[static_cast<size_t>(group)];
}

} // namespace kt70
