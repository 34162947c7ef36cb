// Placeholder until the status display is built.
#include "StatusDisplay.h"

#include "MainWindow.h"

namespace kt70 {

StatusDisplay::StatusDisplay(frmMain& host) : QObject(&host), host_(host) {}

void StatusDisplay::PlcStatToCtl1() {}
void StatusDisplay::LedStatToCtl() {}
void StatusDisplay::ModeStatToCtl() {}
void StatusDisplay::ErrStatToCtl() {}
bool StatusDisplay::IsUvChkMode() const { return false; }
bool StatusDisplay::IsCalibMode() const { return false; }
bool StatusDisplay::IsReady() const { return false; }
void StatusDisplay::ShowErrorList() {}

} // namespace kt70
