/*
 * Moves parameter sets between settings files, the controller and the console. A set is built in a
 * local ParameterModel and handed to the caller only once the whole step has worked. Sets from a
 * file are normalised on loading, sets from the controller only in the copy that is saved.
 * ReadBeforeWrite chains the steps: read, then backup, then the dry run's comparison.
 */
#include "SettingsSources.h"

#include "record/JsonLine.h"
#include "record/ParameterDiff.h"
#include "record/ParameterDiffReport.h"

#include "comm/BulkTransfer.h"
#include "model/AtomicFile.h"
#include "model/SettingsFile.h"

#include <filesystem>
#include <system_error>

namespace kt70 {

int LoadSettingsToWrite(CliSession& session, const std::string& path, ParameterSet& set) {
    ParameterModel model;
    model.InitWorkingSet();
    std::string reason;
    if (!ReadSettingsFile(model.WorkingSet, path, &reason)) {
        session.Error("cannot load the settings file: " + reason); // the reason names the file
        return kExitFileError;
    }
    model.NormalizeWorkingSet();
    set = model.WorkingSet;
    return kExitOk;
}

int ReadControllerSettings(CliSession& session, ParameterSet& set) {
    ParameterModel model;
    model.InitWorkingSet();
    // On failure `set` stays untouched, as the partly read values are left in the local model.
    if (RunAllRead(session.Control(), model.WorkingSet) != 0) {
        return session.CommFailure("reading the settings");
    }
    set = model.WorkingSet;
    return kExitOk;
}

bool SaveReadSettings(const ParameterSet& set, const std::string& path, std::string* reason) {
    ParameterModel model;
    // Normalising works on a copy: ReadBeforeWrite still compares the raw controller values after
    // the backup is saved.
    model.WorkingSet = set;
    model.NormalizeWorkingSet();
    return WriteSettingsFile(model.WorkingSet, path, reason);
}

int PrintChanges(CliSession& session, const ParameterSet& before, const ParameterSet& after,
                 const std::string& from, const std::string& to, bool json) {
    const std::vector<ParameterChange> changes = CompareParameterSets(before, after);
    if (json) {
        session.Out() << JsonLine(ParameterDiffJson(changes, from, to)) << '\n';
    } else {
        session.Out() << ParameterDiffText(changes);
    }
    session.Out().flush();
    return changes.empty() ? kExitOk : kExitDiffers;
}

// A backup that cannot be saved, or that would replace the file about to be written, is found
// out before the port opens.
int CheckBackupPath(CliSession& session, const CliOptions& options) {
    std::error_code error;
    // Compares the files themselves, not the spelling of the paths, so a link to the settings file
    // is caught too. A backup that does not exist yet gives false and goes on to the next check.
    if (std::filesystem::equivalent(options.backup, options.file, error)) {
        session.Error("cannot write the backup: " + options.backup +
                      " is the settings file to write; nothing was written");
        return kExitFileError;
    }
    std::string reason;
    if (!CanReplaceFile(options.backup, &reason)) {
        session.Error("cannot write the backup: " + reason + "; nothing was written");
        return kExitFileError;
    }
    return kExitOk;
}

std::optional<int> ReadBeforeWrite(CliSession& session, const CliOptions& options,
                                   const ParameterSet& file,
                                   const std::function<int(ParameterSet&)>& read) {
    ParameterSet controller;
    if (const int exit = read(controller); exit != kExitOk) {
        return exit;
    }
    std::string reason;
    // The backup comes before the dry-run test, so --backup together with --dry-run still saves
    // the file.
    if (!options.backup.empty() && !SaveReadSettings(controller, options.backup, &reason)) {
        session.Error("cannot write the backup: " + reason + "; nothing was written");
        return kExitFileError;
    }
    if (options.dryRun) {
        // The result holds a value even when it is kExitOk, so the caller, which tests for a value
        // and not for zero, ends here and writes nothing.
        return PrintChanges(session, controller, file, "controller", options.file, options.json);
    }
    return std::nullopt;
}

} // namespace kt70
