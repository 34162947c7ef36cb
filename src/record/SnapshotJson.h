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

} // namespace kt70
