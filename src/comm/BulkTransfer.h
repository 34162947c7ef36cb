#pragma once

#include "Controller.h"
#include "model/ParameterSet.h"

#include <functional>

namespace kt70 {

/// TYPEs that the bulk transfers move: the ones the window lets the operator choose.
inline constexpr int kBulkTypes = 8;

/// Called once per step of a bulk transfer, for a progress display.
using ProgressStep = std::function<void()>;

/// True when any channel irradiates (status flags 4..7) or operates (flags 8..11).
bool AnyChEmitting(const MonitorSnapshot& snapshot);
bool AnyChOperating(const MonitorSnapshot& snapshot);

/// Reads the active TYPE, the general settings, the replacement and accumulated times and the
/// patterns of TYPE 0..7 into `set`, in that order, stopping at the first failure. Values read
/// before a failure stay in `set`. 37 progress steps in a complete run. 0 or -1.
int16_t RunAllRead(Controller& controller, ParameterSet& set, const ProgressStep& step = {});

/// Writes the active TYPE, the general settings, the replacement times and the patterns of
/// TYPE 0..7 from `set`, then their apply words, stopping at the first failure. The accumulated
/// times are not written. 38 progress steps in a complete run. 0 or -1.
int16_t RunAllWrite(Controller& controller, const ParameterSet& set, const ProgressStep& step = {});

} // namespace kt70
