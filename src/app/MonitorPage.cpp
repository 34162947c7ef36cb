// Placeholder until the page is built.
#include "MonitorPage.h"
#include "MainWindow.h"
namespace kt70 {
MonitorPage::MonitorPage(frmMain& host, QWidget* parent) : QFrame(parent), host_(host) {}
void MonitorPage::SetOnline(bool) {}
} // namespace kt70
