/*
 * Writes a monitor snapshot as a JSON object by appending text, without a JSON library.
 * SnapshotJson feeds the fields one after another to a local JsonObject, which grows a single
 * string, so the order of the calls is the order of the keys.
 */
#include "SnapshotJson.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kt70 {
namespace {

// Field names are plain identifiers and values are integers: nothing needs escaping.
class JsonObject {
public:
    void Field(std::string_view name, int64_t value) {
        Key(name);
        text_ += std::to_string(value);
    }

    // Picked for std::array fields; single numbers go to the overload above. A list of 1, 0, 1
    // becomes [1,0,1].
    template <typename T, size_t N>
    void Field(std::string_view name, const std::array<T, N>& list) {
        Key(name);
        text_ += '[';
        for (size_t i = 0; i < N; ++i) {
            if (i > 0) {
                text_ += ',';
            }
            // The cast brings bool and enum elements to a number that to_string takes, so true is
            // written as 1.
            text_ += std::to_string(static_cast<int64_t>(list[i]));
        }
        text_ += ']';
    }

    // Returns a copy with the brace added; text_ itself stays open.
    std::string Close() { return text_ + '}'; }

private:
    void Key(std::string_view name) {
        // A size of 1 is the opening brace alone, so the first key gets no comma: Step 3 and Rate
        // 5 give {"Step":3,"Rate":5}.
        text_ += text_.size() > 1 ? ",\"" : "\"";
        text_ += name;
        text_ += "\":";
    }

    std::string text_ = "{";
};

} // namespace

std::string SnapshotJson(const MonitorSnapshot& s) {
    JsonObject json;
    json.Field("AccumTime", s.AccumTime);
    json.Field("ActiveType", s.ActiveType);
    json.Field("ReleaseResetFlag", s.ReleaseResetFlag);
    json.Field("CheckPower", s.CheckPower);
    json.Field("CalibState", s.CalibState);
    json.Field("TuningRate", s.TuningRate);
    json.Field("CheckRange", s.CheckRange);
    json.Field("Interlock", s.Interlock);
    json.Field("StatusFlags", s.StatusFlags);
    json.Field("WarnFlags", s.WarnFlags);
    json.Field("ErrorFlags", s.ErrorFlags);
    json.Field("Temperature", s.Temperature);
    json.Field("Step", s.Step);
    json.Field("StepTime", s.StepTime);
    json.Field("Rate", s.Rate);
    json.Field("ChannelSelect", s.ChannelSelect);
    json.Field("OutputMode", s.OutputMode);
    json.Field("TemperatureUnit", s.TemperatureUnit);
    json.Field("ReplaceTime", s.ReplaceTime);
    json.Field("RemainTime", s.RemainTime);
    json.Field("ChannelReady", s.ChannelReady);
    json.Field("ChannelBusy", s.ChannelBusy);
    json.Field("TuningPowers", s.TuningPowers);
    json.Field("TuningRates", s.TuningRates);
    return json.Close();
}

} // namespace kt70
