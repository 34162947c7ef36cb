/*
 * Creates the error code list on first demand and shows that same window again on later calls.
 */
#include "StatusDisplay.h"

#include "ErrorListWindow.h"
#include "MainWindow.h"

namespace kt70 {

StatusDisplay::StatusDisplay(frmMain& host) : QObject(&host), host_(host) {}

void StatusDisplay::ShowErrorList() {
    // The QPointer turns null when the window is destroyed, so the next call builds a new one.
    if (errorList_ == nullptr) {
        errorList_ = new frmErrorMsg(&host_, host_.Services().language);
    }
    errorList_->show();
    errorList_->raise();
    errorList_->activateWindow();
}

} // namespace kt70
