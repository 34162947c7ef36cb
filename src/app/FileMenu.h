#pragma once

namespace kt70 {

class frmMain;

/// The File menu: open, close, save and save as, with the questions about unsaved changes.
/// (Exit closes the main window, whose closing sequence asks its own question.)
void FileOpen(frmMain& host);
void FileClose(frmMain& host);
void FileSave(frmMain& host);
void FileSaveAs(frmMain& host);

/// The communication menu's port setting: the port dialog, modal.
void PortSetting(frmMain& host);

} // namespace kt70
