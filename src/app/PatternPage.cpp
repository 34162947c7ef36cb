// Placeholder until the page is built.
#include "PatternPage.h"
#include "MainWindow.h"
#include <QComboBox>
namespace kt70 {
PatternPage::PatternPage(frmMain& host, QWidget* parent) : QFrame(parent), host_(host) {
    cmbTypeSet = new QComboBox(this);
    cmbCHSet = new QComboBox(this);
}
void PatternPage::PatternToCtl() {}
void PatternPage::CtlToPattern() {}
void PatternPage::SelectFirstPattern() {}
int PatternPage::SelectedType() const { return 0; }
int PatternPage::SelectedChannel() const { return 0; }
void PatternPage::MarkPattern() {}
} // namespace kt70
