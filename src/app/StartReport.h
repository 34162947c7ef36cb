#pragma once

#include "comm/MonitorSnapshot.h"

#include <cstdint>

namespace kt70 {

class frmMain;

/// After the status read that followed a START (`request` 0: ALL, 1..4: a channel; `before` the
/// read it was decided on): each channel it left idle is told in the status bar, "START did
/// nothing: CH1 TYPE 0 has no step in its pattern", and as a "not-started" event. Whether a
/// pattern has a step is judged by the DeviceBaseline, the patterns as last read from or written
/// to the controller (or loaded from a file since).
void TellIdleStarts(frmMain& host, int16_t request, const MonitorSnapshot& before,
                    const MonitorSnapshot& after);

} // namespace kt70
