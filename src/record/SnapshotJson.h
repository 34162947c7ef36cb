#pragma once

#include "comm/MonitorSnapshot.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kt70 {

/// The snapshot as one JSON object keyed by the field names in their declared order; channel
/// and step lists as arrays of integers, flags as 0 and 1.
nlohmann::ordered_json SnapshotJsonObject(const MonitorSnapshot& snapshot);

/// The same object on one line, without spaces and without a line break at the end.
std::string SnapshotJson(const MonitorSnapshot& snapshot);

/// Reads such an object back into `snapshot` (as the station service sends it; other members
/// are passed over). False with the reason naming the field when one is missing, is not an
/// integer (list) of the field's length or does not fit the field.
bool SnapshotFromJson(const nlohmann::json& value, MonitorSnapshot& snapshot, std::string* reason);

} // namespace kt70
