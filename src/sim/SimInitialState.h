#pragma once

#include "SimRegisters.h"

namespace kt70 {

/// Fills a fresh register file with the state the simulated controller starts in: TYPE 0
/// active, output mode BUSY, replacement times 200000, accumulated times 0, and demo patterns
/// in TYPE 0, 1 and 2 (in the read and the write area alike) so that a start shows something.
void LoadInitialState(SimRegisters& registers);

} // namespace kt70
