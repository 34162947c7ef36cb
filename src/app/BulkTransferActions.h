#pragma once

namespace kt70 {

class frmMain;

/// The communication menu's All Read and All Write: every transferable setting in one run, with
/// the progress window.
void AllRead(frmMain& host);
void AllWrite(frmMain& host);

} // namespace kt70
