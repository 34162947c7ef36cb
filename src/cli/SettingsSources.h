#pragma once

// Where the settings commands get their parameter sets and how they tell the changes between
// two of them; each prints its own failure and names the exit code to end with.

#include "CliSession.h"

#include "model/ParameterSet.h"

#include <functional>
#include <optional>
#include <string>

namespace kt70 {

/// Loads a settings file into `set` as write-all sends it: unread fields with their defaults,
/// everything normalised. kExitOk, or kExitFileError with the reason on the error stream.
int LoadSettingsToWrite(CliSession& session, const std::string& path, ParameterSet& set);

/// The All Read sequence on the open link into `set`, which starts from the defaults, so that
/// what the sequence does not read is saved as read-all saves it. The values stay as the
/// controller holds them. kExitOk, or kExitCommFailure with the reason.
int ReadControllerSettings(CliSession& session, ParameterSet& set);

/// Saves `set`, normalised, as read-all saves what it read; false with the reason, which names
/// the file, when the save failed.
bool SaveReadSettings(const ParameterSet& set, const std::string& path, std::string* reason);

/// Prints what writing `after` over `before` changes, as text or as one JSON line; `from` and
/// `to` name the two sides in the JSON. kExitOk when nothing changes, else kExitDiffers.
int PrintChanges(CliSession& session, const ParameterSet& before, const ParameterSet& after,
                 const std::string& from, const std::string& to, bool json);

/// write-all --backup: a backup that cannot be saved, or that would replace the file about to
/// be written, is found out before anything is read. kExitOk, or kExitFileError with the reason.
int CheckBackupPath(CliSession& session, const CliOptions& options);

/// write-all --backup and --dry-run, before anything is written: reads what the controller holds
/// through `read` (which prints its own failure), saves it to the backup and, for a dry run,
/// prints the changes `file` would make. The exit code when the command ends here (a failed read
/// or backup, or a dry run); nothing when the write goes on.
std::optional<int> ReadBeforeWrite(CliSession& session, const CliOptions& options,
                                   const ParameterSet& file,
                                   const std::function<int(ParameterSet&)>& read);

} // namespace kt70
