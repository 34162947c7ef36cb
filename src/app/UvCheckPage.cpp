// Placeholder until the page is built.
#include "UvCheckPage.h"
#include "MainWindow.h"
namespace kt70 {
UvCheckPage::UvCheckPage(frmMain& host, QWidget* parent) : QFrame(parent), host_(host) {
    for (int k = 1; k <= 2; ++k) fraChk[k] = new QFrame(this);
}
void UvCheckPage::UvChkToCtl() {}
void UvCheckPage::CtlToUvChk() {}
void UvCheckPage::SetOnline(bool) {}
} // namespace kt70
