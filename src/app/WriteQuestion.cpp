/*
 * Puts the designed question and the text of what is written into one Yes/No warning box.
 */
#include "WriteQuestion.h"

#include "MainWindow.h"

#include <QLabel>

namespace kt70 {

bool AskToWrite(frmMain& host, const QString& what) {
    const QString question = host.Messages().lblWriteMsg1->text() + QLatin1Char('\n') + what;
    return host.ShowMessage(question, msg::kYesNo, msg::kWarningIcon) == msg::kYes;
}

} // namespace kt70
