// Placeholder until the file menu is built.
#include "FileMenu.h"

#include "MainWindow.h"

namespace kt70 {

void FileOpen(frmMain&) {}
void FileClose(frmMain&) {}
void FileSave(frmMain&) {}
void FileSaveAs(frmMain&) {}
void PortSetting(frmMain&) {}

} // namespace kt70
