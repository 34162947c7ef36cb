#pragma once

// What the console does before a bulk write, when the INI asks for it: reads what the controller
// holds, shows what the write would change and keeps what it read as a backup.

#include "model/AppConfig.h"
#include "model/ParameterSet.h"
#include "record/WriteBackups.h"

#include <QString>

namespace kt70 {

class frmMain;
class RunProgress;

/// What a bulk write writes, as the preview and the backup's note name it.
struct WriteSource {
    QString shown;   ///< "line3.bk7", "pages not saved", "backup BrivonKT70-…bk7"
    BackupNote note; ///< its changes are counted by the preparation
};

/// The source of an All Write of the pages: the current settings file, whether the pages differ
/// from it, or that they were never saved.
WriteSource PagesSource(frmMain& host);

enum class Preparation {
    Go,           ///< the write may go ahead
    Cancelled,    ///< the operator cancelled the preview; nothing was written
    ReadFailed,   ///< the read failed; the caller tells it as a failed transfer
    BackupFailed, ///< the backup could not be saved; the operator was told why
};

/// On the open link, before the designed bulk write of `toWrite`: the All Read sequence with its
/// progress window into a set of its own (the pages keep what they show), then, as `safeguards`
/// ask, the preview of the changes and the backup of what was read in the record folder's
/// "backups" (the oldest beyond WriteBackups::kKept removed, never the backup being written
/// back). Nothing is written to the controller here.
Preparation PrepareBulkWrite(frmMain& host, RunProgress& progress, const ParameterSet& toWrite,
                             const WriteSource& source, const WriteSafeguards& safeguards);

} // namespace kt70
