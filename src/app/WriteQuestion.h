#pragma once

#include <QString>

namespace kt70 {

class frmMain;

/// The question before a page's write: the designed "書き込みを開始しますか？", then on its own
/// line what is written (a settings group's caption, "TYPE 3 CH2"). True only when the answer
/// is Yes.
bool AskToWrite(frmMain& host, const QString& what);

} // namespace kt70
