// Placeholder until the page is built.
#include "SettingsPage.h"
#include "MainWindow.h"
#include <QComboBox>
namespace kt70 {
SettingsPage::SettingsPage(frmMain& host, QWidget* parent) : QFrame(parent), host_(host) {
    cmbType = new QComboBox(this);
    for (int k = 1; k <= 2; ++k) fraSet[k] = new QFrame(this);
}
void SettingsPage::SettingToCtl() {}
void SettingsPage::CtlToSetting() {}
void SettingsPage::SetOnline(bool) {}
void SettingsPage::MarkGroups() {}
} // namespace kt70
