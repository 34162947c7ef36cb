#pragma once

#include "comm/MonitorSnapshot.h"

#include <string>

namespace kt70 {

/// The snapshot as one JSON object on one line, keyed by the field names in their declared
/// order; channel and step lists as arrays, flags as 0 and 1. No line break at the end.
std::string SnapshotJson(const MonitorSnapshot& snapshot);

} // namespace kt70
