#pragma once

// What the controller held before each bulk write, kept as settings files so that a write can be
// undone.

#include "RecordTime.h"
#include "model/ParameterSet.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kt70 {

/// What the list of backups tells besides the time: the write a backup was taken before.
struct BackupNote {
    std::string written;  ///< the settings file whose values were written; empty: never saved
    bool edited = false;  ///< the pages differed from that file when they were written
    int changes = 0;      ///< settings the write changed on the controller
    std::string restored; ///< the backup that was written back, when the write was a restore

    bool operator==(const BackupNote&) const = default;
};

/// One backup as the list shows it.
struct BackupEntry {
    std::string path;               ///< the backup's settings file
    std::string time;               ///< the local time it was taken, "2026-12-13 19:30:00"
    std::optional<BackupNote> note; ///< none when its note is missing or cannot be read
};

/// The backups of one record folder, in its folder "backups": one settings file per write,
/// "BrivonKT70-YYYYMMDD-HHMMSS-before-write.bk7" by the local time it was taken (a second one
/// in the same second ends in "-2", "-3", ... before ".bk7"), and beside it its note, the same
/// name ending in ".json" in place of ".bk7". Only files named so are listed and removed; a
/// backup whose note is lost is still listed.
class WriteBackups {
public:
    /// How many backups are kept.
    static constexpr size_t kKept = 50;

    explicit WriteBackups(const std::string& recordFolder);

    const std::string& Folder() const { return folder_; }

    /// Saves `set`, normalised, as a new backup taken at `time`, then its note; the folder and
    /// its parents are created when missing. The backup's path; nothing, with a reason that
    /// names the file or folder, when either could not be saved, and then nothing of this backup
    /// is left (a folder that is a file, or a link to nothing, read-only, full or gone).
    std::optional<std::string> Save(const ParameterSet& set, const BackupNote& note,
                                    WallClock::time_point time, std::string* reason) const;

    /// Every backup, newest first. An unreadable or missing folder has none.
    std::vector<BackupEntry> List() const;

    /// Removes the oldest backups with their notes until `kept` are left, never the one at
    /// `keep` (the backup being restored). The paths of the backups removed.
    std::vector<std::string> Prune(const std::string& keep, size_t kept = kKept) const;

private:
    std::string folder_;
};

/// The path of a backup's note.
std::string BackupNotePath(const std::string& backupPath);

} // namespace kt70
