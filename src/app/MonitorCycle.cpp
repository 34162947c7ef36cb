// Placeholder until the monitor cycle is built.
#include "MonitorCycle.h"

#include "MainWindow.h"

namespace kt70 {

MonitorCycle::MonitorCycle(frmMain& host) : QObject(&host), host_(host) {}

void MonitorCycle::Tick() {}

int16_t MonitorCycle::ReadPlcStat() { return 0; }

} // namespace kt70
