/*
 * Renders a list of parameter changes as indented text for people or as a JSON object for
 * programs. Both forms take the old and new texts as the comparison made them and derive the
 * labels from each change's kind. Channel, step, LED and switch indexes count from 0 in the list
 * and from 1 in the output, while TYPE keeps its number. The text form starts a new heading
 * whenever the heading differs from the previous one, so it needs the list in the order
 * CompareParameterSets returns.
 */
#include "ParameterDiffReport.h"

#include <string_view>

namespace kt70 {
namespace {

// Has to match the word the comparison writes for a long step time; if the two differed, the
// report would read "CON s".
constexpr std::string_view kContinuousText = "CON";

std::string WithUnit(const std::string& value, SettingKind kind) {
    const std::string_view unit = UnitOf(kind);
    if (unit.empty() || value == kContinuousText) {
        return value;
    }
    return value + ' ' + std::string(unit);
}

// The heading a change stands under; changes with the same heading come one after another.
std::string Heading(const ParameterChange& change) {
    switch (GroupOf(change.kind)) {
    case SettingsGroup::ActiveType:
        return "active TYPE";
    case SettingsGroup::General:
        return "general settings";
    case SettingsGroup::ReplaceTime:
        return "LED replacement time";
    case SettingsGroup::Pattern:
        break;
    }
    // Type 0 with channel index 0 reads "TYPE 0 CH1".
    return "TYPE " + std::to_string(change.type) + " CH" + std::to_string(change.channel + 1);
}

std::string FieldText(const ParameterChange& change) {
    // Used by the two pattern kinds only; for the others step is 0 and the text is dropped.
    const std::string step = "STEP" + std::to_string(change.step + 1);
    switch (change.kind) {
    case SettingKind::ActiveType:
        return "TYPE";
    case SettingKind::TemperatureUnit:
        return "temperature unit";
    case SettingKind::OutputMode:
        return "output mode";
    case SettingKind::BuzzerOff:
        return std::string("buzzer off, ") + BuzzerName(change.index);
    case SettingKind::ReplaceTime:
        return "LED" + std::to_string(change.index + 1);
    case SettingKind::UvPower:
        return step + " UV power";
    case SettingKind::StepTime:
        break;
    }
    return step + " time";
}

// These words are the "group" values in the JSON, so a program reading it depends on their exact
// spelling.
const char* GroupName(SettingsGroup group) {
    switch (group) {
    case SettingsGroup::ActiveType:
        return "type";
    case SettingsGroup::General:
        return "general";
    case SettingsGroup::ReplaceTime:
        return "replace-time";
    case SettingsGroup::Pattern:
        break;
    }
    return "pattern";
}

const char* FieldName(SettingKind kind) {
    switch (kind) {
    case SettingKind::ActiveType:
        return "active-type";
    case SettingKind::TemperatureUnit:
        return "temperature-unit";
    case SettingKind::OutputMode:
        return "output-mode";
    case SettingKind::BuzzerOff:
        return "buzzer-off";
    case SettingKind::ReplaceTime:
        return "replace-time";
    case SettingKind::UvPower:
        return "power";
    case SettingKind::StepTime:
        break;
    }
    return "time";
}

nlohmann::ordered_json ChangeJson(const ParameterChange& change) {
    // An ordered_json keeps its keys in the order they are first assigned, so the order of the
    // statements below is the order in the output.
    nlohmann::ordered_json json;
    json["group"] = GroupName(GroupOf(change.kind));
    json["field"] = FieldName(change.kind);
    switch (GroupOf(change.kind)) {
    case SettingsGroup::General:
        if (change.kind == SettingKind::BuzzerOff) {
            json["switch"] = change.index + 1;
            json["name"] = BuzzerName(change.index);
        }
        break;
    case SettingsGroup::ReplaceTime:
        json["led"] = change.index + 1;
        break;
    case SettingsGroup::Pattern:
        json["type"] = change.type;
        json["channel"] = change.channel + 1;
        json["step"] = change.step + 1;
        break;
    // The active TYPE is a single setting, so it has no place to name.
    case SettingsGroup::ActiveType:
        break;
    }
    // A kind without a unit gets no "unit" key at all, not an empty one.
    if (const std::string_view unit = UnitOf(change.kind); !unit.empty()) {
        json["unit"] = unit;
    }
    json["old"] = change.before;
    json["new"] = change.after;
    return json;
}

} // namespace

std::string ParameterDiffText(const std::vector<ParameterChange>& changes) {
    if (changes.empty()) {
        return "no changes\n";
    }
    std::string text;
    std::string heading;
    for (const ParameterChange& change : changes) {
        // The heading starts empty and Heading never returns an empty text, so the first change
        // always prints one.
        if (std::string next = Heading(change); next != heading) {
            heading = std::move(next);
            text += heading + '\n';
        }
        // A power change from 50 to 60 with type 3, channel 1 and step 0 stands under "TYPE 3 CH2"
        // as "STEP1 UV power: 50 % -> 60 %".
        text += "  " + FieldText(change) + ": " + WithUnit(change.before, change.kind) + " -> " +
                WithUnit(change.after, change.kind) + '\n';
    }
    text += std::to_string(changes.size()) + (changes.size() == 1 ? " change\n" : " changes\n");
    return text;
}

nlohmann::ordered_json ParameterDiffJson(const std::vector<ParameterChange>& changes,
                                         const std::string& from, const std::string& to) {
    nlohmann::ordered_json json;
    json["from"] = from;
    json["to"] = to;
    json["equal"] = changes.empty();
    // Set before the loop so that a comparison without changes still yields an empty array instead
    // of a missing key.
    json["changes"] = nlohmann::ordered_json::array();
    for (const ParameterChange& change : changes) {
        json["changes"].push_back(ChangeJson(change));
    }
    return json;
}

} // namespace kt70
