#pragma once

// The changes of a parameter comparison for people (text) and for programs (JSON).

#include "ParameterDiff.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace kt70 {

/// One line per change, under a heading per group ("general settings", "TYPE 3 CH2"), each
/// "field: old -> new" with the page's unit, then the number of changes; "no changes" when there
/// are none. Every line ends in a line break.
std::string ParameterDiffText(const std::vector<ParameterChange>& changes);

/// {"from": from, "to": to, "equal": …, "changes": [...]}: one object per change with its
/// "group" and "field", the place where it applies ("switch" 1..12 with its "name", "led" 1..4,
/// or "type" 0..7, "channel" 1..4 and "step" 1..10), the page's "unit" where it shows one, and
/// the texts "old" and "new".
nlohmann::ordered_json ParameterDiffJson(const std::vector<ParameterChange>& changes,
                                         const std::string& from, const std::string& to);

} // namespace kt70
