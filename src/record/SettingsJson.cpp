/*
 * Converts a ParameterSet to a JSON object and back. Writing copies the values as they stand.
 * Reading checks shape, type and range field by field, stops at the first fault and words it with
 * the path to the value, such as "patterns[2].channels[1].power[3] must be an integer". It fills
 * the working set of a local ParameterModel, which is copied to the caller only after the last
 * check, so a failed read leaves the caller's set as it was.
 */
#include "SettingsJson.h"

#include "comm/BulkTransfer.h"

#include <cmath>
#include <limits>
#include <span>

namespace kt70 {
namespace {

using nlohmann::json;

// Callers must name T, because a span's element type is not deduced from an array argument. Floats
// widen to double here, and ReadFloat narrows them back to the same value.
template <typename T> json List(std::span<const T> values) {
    json list = json::array();
    for (const T value : values) {
        list.push_back(value);
    }
    return list;
}

// Returns false in every case, so that a check can report and leave in one statement. A null
// reason just drops the text.
bool Fail(std::string* reason, const std::string& text) {
    if (reason != nullptr) {
        *reason = text;
    }
    return false;
}

// A number written as 2.0 is a float to the JSON library and is refused. The range is checked in
// 64 bits before narrowing: 40000 fails, as an int16_t ends at 32767.
bool ReadInt(const json& value, const std::string& name, int16_t& out, std::string* reason) {
    if (!value.is_number_integer()) {
        return Fail(reason, name + " must be an integer");
    }
    const auto number = value.get<int64_t>();
    if (number < std::numeric_limits<int16_t>::min() ||
        number > std::numeric_limits<int16_t>::max()) {
        return Fail(reason, name + " is out of range");
    }
    out = static_cast<int16_t>(number);
    return true;
}

bool ReadFloat(const json& value, const std::string& name, float& out, std::string* reason) {
    if (!value.is_number()) {
        return Fail(reason, name + " must be a number");
    }
    const double number = value.get<double>();
    // Tested as a double, before the cast to float; exactly 1e9 still passes.
    if (!std::isfinite(number) || std::fabs(number) > 1e9) {
        return Fail(reason, name + " is out of range");
    }
    out = static_cast<float>(number);
    return true;
}

// The list must have exactly as many values as `out`. On a bad element the ones before it are
// already stored, so `out` should be a scratch copy, as it is in SettingsFromJson.
template <typename T, typename Read>
bool ReadList(const json& object, const std::string& name, std::span<T> out, Read read,
              std::string* reason) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_array() || found->size() != out.size()) {
        return Fail(reason, name + " must be a list of " + std::to_string(out.size()) + " values");
    }
    for (size_t i = 0; i < out.size(); ++i) {
        if (!read((*found)[i], name + "[" + std::to_string(i) + "]", out[i], reason)) {
            return false;
        }
    }
    return true;
}

bool ReadField(const json& object, const std::string& name, int16_t& out, std::string* reason) {
    const auto found = object.find(name);
    if (found == object.end()) {
        return Fail(reason, name + " is missing");
    }
    return ReadInt(*found, name, out, reason);
}

} // namespace

json SettingsToJson(const ParameterSet& set) {
    json patterns = json::array();
    for (int type = 0; type < kBulkTypes; ++type) {
        json channels = json::array();
        for (int ch = 0; ch < kChannels; ++ch) {
            channels.push_back({{"power", List<int16_t>(set.PRate[type][ch])},
                                {"time", List<float>(set.PTime[type][ch])}});
        }
        patterns.push_back({{"type", type}, {"channels", channels}});
    }
    return {{"type", set.Type},
            {"temp", set.Temp},
            {"output", set.Output},
            {"buzzers", List<int16_t>(set.BZ)},
            {"replace_times", List<float>(set.WarnSet)},
            {"accumulated_times", List<float>(set.AllTime)},
            {"patterns", patterns}};
}

bool SettingsFromJson(const json& value, ParameterSet& set, std::string* reason,
                      SettingsValues values) {
    // The defaults set here remain in whatever the JSON leaves out, which can only be the
    // accumulated times.
    ParameterModel model;
    model.InitWorkingSet();
    ParameterSet& out = model.WorkingSet;
    if (!value.is_object()) {
        return Fail(reason, "the settings must be an object");
    }
    if (!ReadField(value, "type", out.Type, reason) ||
        !ReadField(value, "temp", out.Temp, reason) ||
        !ReadField(value, "output", out.Output, reason) ||
        !ReadList<int16_t>(value, "buzzers", out.BZ, ReadInt, reason) ||
        !ReadList<float>(value, "replace_times", out.WarnSet, ReadFloat, reason)) {
        return false;
    }
    // Optional, but a list that is present must still be well formed.
    if (value.contains("accumulated_times") &&
        !ReadList<float>(value, "accumulated_times", out.AllTime, ReadFloat, reason)) {
        return false;
    }
    const auto patterns = value.find("patterns");
    if (patterns == value.end() || !patterns->is_array() ||
        patterns->size() != static_cast<size_t>(kBulkTypes)) {
        return Fail(reason, "patterns must be a list of " + std::to_string(kBulkTypes) + " TYPEs");
    }
    // The position in the list decides the TYPE; the "type" number inside a pattern is not read.
    for (int type = 0; type < kBulkTypes; ++type) {
        const json& pattern = (*patterns)[static_cast<size_t>(type)];
        const std::string name = "patterns[" + std::to_string(type) + "]";
        const json* channels = nullptr;
        if (pattern.is_object() && pattern.contains("channels")) {
            channels = &pattern["channels"];
        }
        if (channels == nullptr || !channels->is_array() ||
            channels->size() != static_cast<size_t>(kChannels)) {
            return Fail(reason, name + ".channels must be a list of 4 channels");
        }
        for (int ch = 0; ch < kChannels; ++ch) {
            const json& channel = (*channels)[static_cast<size_t>(ch)];
            const std::string prefix = name + ".channels[" + std::to_string(ch) + "].";
            if (!channel.is_object()) {
                return Fail(reason, prefix + " must be an object");
            }
            // ReadList knows only the name within the channel, such as "time[4] must be a number",
            // so its text is caught here and the path is put in front.
            std::string why;
            if (!ReadList<int16_t>(channel, "power", out.PRate[type][ch], ReadInt, &why) ||
                !ReadList<float>(channel, "time", out.PTime[type][ch], ReadFloat, &why)) {
                return Fail(reason, prefix + why);
            }
        }
    }
    // Must come after all fields are read and before the copy to `set`, since it works on the
    // model's own working set.
    if (values == SettingsValues::Normalised) {
        model.NormalizeWorkingSet();
    }
    set = model.WorkingSet;
    return true;
}

} // namespace kt70
