#include "SnapshotJson.h"

#include "JsonLine.h"

#include <array>
#include <cstdint>

namespace kt70 {
namespace {

// Every value goes in as a signed 64-bit integer, whatever width the snapshot holds it in.
template <typename T> int64_t Integer(T value) {
    return static_cast<int64_t>(value);
}

template <typename T, size_t N> nlohmann::ordered_json Integer(const std::array<T, N>& list) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const T& value : list) {
        array.push_back(static_cast<int64_t>(value));
    }
    return array;
}

} // namespace

nlohmann::ordered_json SnapshotJsonObject(const MonitorSnapshot& s) {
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

} // namespace kt70
