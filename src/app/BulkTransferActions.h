#pragma once

#include <string>

namespace kt70 {

class frmMain;
struct ParameterSet;

/// The communication menu's All Read and All Write: every transferable setting in one run, with
/// the progress window. Before All Write the controller is read for the preview of the changes
/// and for the backup, as the INI's "Write" section asks.
void AllRead(frmMain& host);
void AllWrite(frmMain& host);

/// All Write of a backup, `backup` as loaded from `backupPath`: the designed question, the read,
/// the preview, a backup of what the controller holds now (the oldest beyond the bound removed,
/// never `backupPath`) and the designed write. Once written, the pages show what was written,
/// the values All Write does not send kept as they were.
void WriteBackupBack(frmMain& host, const ParameterSet& backup, const std::string& backupPath);

} // namespace kt70
