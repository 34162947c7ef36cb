/*
 * Writes a MonitorSnapshot as a JSON object and reads one back. Overloads of Integer and ReadValue
 * treat single values and fixed-length arrays alike, so both directions are plain lists of fields
 * whose types pick the conversion and the limits. Reading is strict about the listed fields,
 * ignores other members and touches the caller's snapshot only when every field was good. A field
 * added to one list must be added to the other under the same key, or it is lost or reported as
 * missing.
 */
#include "SnapshotJson.h"

#include "JsonLine.h"

#include <array>
#include <cstdint>
#include <limits>

namespace kt70 {
namespace {

// Every value goes in as a signed 64-bit integer, whatever width the snapshot holds it in.
template <typename T> int64_t Integer(T value) {
    return static_cast<int64_t>(value);
}

// The more specialised overload, chosen for the array members. Each element is widened as a single
// value is, so that narrow integer types do not differ in the JSON.
template <typename T, size_t N> nlohmann::ordered_json Integer(const std::array<T, N>& list) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const T& value : list) {
        array.push_back(static_cast<int64_t>(value));
    }
    return array;
}

// `what` brings its own leading space. The result is false in every case, for use in a return
// statement, and a null reason is allowed.
bool Fail(std::string* reason, const char* name, const char* what) {
    if (reason != nullptr) {
        *reason = std::string(name) + what;
    }
    return false;
}

// The limits come from the type of the field itself: 40000 is out of range for an int16_t field
// but fits an int32_t one. The comparison is done in 64 bits, before the cast could cut the
// number.
template <typename T>
bool ReadValue(const nlohmann::json& value, const char* name, T& out, std::string* reason) {
    if (!value.is_number_integer()) {
        return Fail(reason, name, " must be an integer");
    }
    const auto number = value.get<int64_t>();
    if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max()) {
        return Fail(reason, name, " is out of range");
    }
    out = static_cast<T>(number);
    return true;
}

template <typename T, size_t N>
bool ReadValue(const nlohmann::json& value, const char* name, std::array<T, N>& out,
               std::string* reason) {
    // A shorter or longer list is refused as a whole, so no element keeps an old value unnoticed.
    if (!value.is_array() || value.size() != N) {
        return Fail(reason, name,
                    (" must be a list of " + std::to_string(N) + " integers").c_str());
    }
    for (size_t i = 0; i < N; ++i) {
        // Elements are reported under the name of the list, without their index: a bad third entry
        // of Step reads "Step must be an integer".
        if (!ReadValue(value[i], name, out[i], reason)) {
            return false;
        }
    }
    return true;
}

// Both ReadValue overloads must stand above this template. Its argument types are integers,
// standard arrays and JSON values, which would not lead the compiler to an overload declared
// further down in this namespace.
template <typename T>
bool ReadField(const nlohmann::json& object, const char* name, T& out, std::string* reason) {
    const auto found = object.find(name);
    if (found == object.end()) {
        return Fail(reason, name, " is missing");
    }
    return ReadValue(*found, name, out, reason);
}

} // namespace

nlohmann::ordered_json SnapshotJsonObject(const MonitorSnapshot& s) {
    // An ordered_json keeps its keys in the order of insertion, so the order of the lines below is
    // the order in the output; a plain json would sort them by name.
    nlohmann::ordered_json json;
    json["AccumTime"] = Integer(s.AccumTime);
    json["ActiveType"] = Integer(s.ActiveType);
    json["ReleaseResetFlag"] = Integer(s.ReleaseResetFlag);
    json["CheckPower"] = Integer(s.CheckPower);
    json["CalibState"] = Integer(s.CalibState);
    json["TuningRate"] = Integer(s.TuningRate);
    json["CheckRange"] = Integer(s.CheckRange);
    json["Interlock"] = Integer(s.Interlock);
    json["StatusFlags"] = Integer(s.StatusFlags);
    json["WarnFlags"] = Integer(s.WarnFlags);
    json["ErrorFlags"] = Integer(s.ErrorFlags);
    json["Temperature"] = Integer(s.Temperature);
    json["Step"] = Integer(s.Step);
    json["StepTime"] = Integer(s.StepTime);
    json["Rate"] = Integer(s.Rate);
    json["ChannelSelect"] = Integer(s.ChannelSelect);
    json["OutputMode"] = Integer(s.OutputMode);
    json["TemperatureUnit"] = Integer(s.TemperatureUnit);
    json["ReplaceTime"] = Integer(s.ReplaceTime);
    json["RemainTime"] = Integer(s.RemainTime);
    json["ChannelReady"] = Integer(s.ChannelReady);
    json["ChannelBusy"] = Integer(s.ChannelBusy);
    json["TuningPowers"] = Integer(s.TuningPowers);
    json["TuningRates"] = Integer(s.TuningRates);
    return json;
}

std::string SnapshotJson(const MonitorSnapshot& snapshot) {
    return JsonLine(SnapshotJsonObject(snapshot));
}

bool SnapshotFromJson(const nlohmann::json& value, MonitorSnapshot& s, std::string* reason) {
    if (!value.is_object()) {
        return Fail(reason, "the snapshot", " must be an object");
    }
    // Filled in place of `s`, because a failure halfway leaves the earlier fields already written.
    MonitorSnapshot read;
    // The && chain stops at the first bad field, so the reason names that one and is not
    // overwritten by later ones.
    const bool good = ReadField(value, "AccumTime", read.AccumTime, reason) &&
                      ReadField(value, "ActiveType", read.ActiveType, reason) &&
                      ReadField(value, "ReleaseResetFlag", read.ReleaseResetFlag, reason) &&
                      ReadField(value, "CheckPower", read.CheckPower, reason) &&
                      ReadField(value, "CalibState", read.CalibState, reason) &&
                      ReadField(value, "TuningRate", read.TuningRate, reason) &&
                      ReadField(value, "CheckRange", read.CheckRange, reason) &&
                      ReadField(value, "Interlock", read.Interlock, reason) &&
                      ReadField(value, "StatusFlags", read.StatusFlags, reason) &&
                      ReadField(value, "WarnFlags", read.WarnFlags, reason) &&
                      ReadField(value, "ErrorFlags", read.ErrorFlags, reason) &&
                      ReadField(value, "Temperature", read.Temperature, reason) &&
                      ReadField(value, "Step", read.Step, reason) &&
                      ReadField(value, "StepTime", read.StepTime, reason) &&
                      ReadField(value, "Rate", read.Rate, reason) &&
                      ReadField(value, "ChannelSelect", read.ChannelSelect, reason) &&
                      ReadField(value, "OutputMode", read.OutputMode, reason) &&
                      ReadField(value, "TemperatureUnit", read.TemperatureUnit, reason) &&
                      ReadField(value, "ReplaceTime", read.ReplaceTime, reason) &&
                      ReadField(value, "RemainTime", read.RemainTime, reason) &&
                      ReadField(value, "ChannelReady", read.ChannelReady, reason) &&
                      ReadField(value, "ChannelBusy", read.ChannelBusy, reason) &&
                      ReadField(value, "TuningPowers", read.TuningPowers, reason) &&
                      ReadField(value, "TuningRates", read.TuningRates, reason);
    if (good) {
        s = read;
    }
    return good;
}

} // namespace kt70
