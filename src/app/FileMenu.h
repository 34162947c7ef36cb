#pragma once

class QString;

namespace kt70 {

class frmMain;

/// The File menu: open, close, save and save as, with the questions about unsaved changes (and,
/// before a save of values never read nor loaded, whether to save them).
/// (Exit closes the main window, whose closing sequence asks its own question.)
void FileOpen(frmMain& host);
/// Opens `path` as File > Open opens the file its dialog chose (the recent-files list).
void FileOpenPath(frmMain& host, const QString& path);
void FileClose(frmMain& host);
void FileSave(frmMain& host);
void FileSaveAs(frmMain& host);
/// "Restore Backup": the backups taken before bulk writes, newest first; the one chosen is
/// loaded (a damaged one is refused with the reason, nothing written) and written back through
/// the preview, as All Write writes.
void FileRestoreBackup(frmMain& host);

/// The communication menu's port setting: the port dialog, modal.
void PortSetting(frmMain& host);

} // namespace kt70
