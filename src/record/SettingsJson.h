#pragma once

// The controller's settings and the patterns of TYPE 0..7 as JSON, as settings.read_all returns
// them and settings.write_all takes them.

#include "model/ParameterSet.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kt70 {

/// {"type", "temp", "output", "buzzers": [12], "replace_times": [4], "accumulated_times": [4],
///  "patterns": [8 × {"type": n, "channels": [4 × {"power": [10], "time": [10]}]}]}.
/// Times are in the settings pages' units; a step time of 999.9 is continuous.
nlohmann::json SettingsToJson(const ParameterSet& set);

/// How SettingsFromJson leaves the values it read.
enum class SettingsValues {
    Normalised, ///< as the tool's write-all loads a file: what a write sends
    AsRead,     ///< as the controller holds them: what a comparison with the controller needs
};

/// Reads the same object into `set` (which starts from the defaults); false with the reason
/// naming the field. "accumulated_times" may be left out: the write does not send them.
bool SettingsFromJson(const nlohmann::json& value, ParameterSet& set, std::string* reason,
                      SettingsValues values = SettingsValues::Normalised);

} // namespace kt70
