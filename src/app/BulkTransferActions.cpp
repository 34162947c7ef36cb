// Placeholder until the bulk transfers are built.
#include "BulkTransferActions.h"

#include "MainWindow.h"

namespace kt70 {

void AllRead(frmMain&) {}
void AllWrite(frmMain&) {}

} // namespace kt70
