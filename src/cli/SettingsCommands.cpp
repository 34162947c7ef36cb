// read-all and write-all: the bulk transfers between the controller and a settings file, and
// write-all's backup and dry run.

#include "CliCommands.h"
#include "SettingsSources.h"
#include "record/SnapshotText.h"

#include "comm/BulkTransfer.h"
#include "model/AtomicFile.h"
#include "model/ParameterSet.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace kt70 {
namespace {

// "CH1 irradiating, CH3 operating": what stands in the way of a write.
std::string BusyChannels(const MonitorSnapshot& snapshot) {
    std::string text;
    for (int i = 0; i < kChannels; ++i) {
        if (ChannelBusy(snapshot, i)) {
            text += (text.empty() ? "CH" : ", CH") + std::to_string(i + 1) + ' ' +
                    ChannelState(snapshot, i);
        }
    }
    return text;
}

} // namespace

int RunReadAll(CliSession& session, const CliOptions& options) {
    // A file that cannot be saved is found out before the port opens, not after the whole read.
    std::string reason;
    if (!CanReplaceFile(options.file, &reason)) {
        session.Error("cannot write the settings file: " + reason); // the reason names the file
        return kExitFileError;
    }
    if (!session.Open()) {
        return kExitCommFailure;
    }
    ParameterSet set;
    if (const int exit = ReadControllerSettings(session, set); exit != kExitOk) {
        return exit;
    }
    if (!SaveReadSettings(set, options.file, &reason)) {
        session.Error("cannot write the settings file: " + reason); // the reason names the file
        return kExitFileError;
    }
    return kExitOk;
}

int RunWriteAll(CliSession& session, const CliOptions& options) {
    // The file loads completely before the port opens: a file that does not load sends nothing.
    ParameterSet file;
    if (const int exit = LoadSettingsToWrite(session, options.file, file); exit != kExitOk) {
        return exit;
    }
    const bool readFirst = options.dryRun || !options.backup.empty();
    if (!options.backup.empty()) {
        if (const int exit = CheckBackupPath(session, options); exit != kExitOk) {
            return exit;
        }
    }

    if (!session.Open()) {
        return kExitCommFailure;
    }
    if (readFirst) {
        // What the controller holds is read, and kept, before anything is written.
        const auto read = [&session](ParameterSet& set) {
            return ReadControllerSettings(session, set);
        };
        if (const std::optional<int> exit = ReadBeforeWrite(session, options, file, read)) {
            return *exit;
        }
    }

    Controller& controller = session.Control();
    if (controller.ReadStatusFlags() != 0) {
        return session.CommFailure("reading the status flags");
    }
    const MonitorSnapshot& snapshot = controller.Snapshot();
    if (AnyChEmitting(snapshot) || AnyChOperating(snapshot)) {
        session.Error("refused: the controller is working (" + BusyChannels(snapshot) +
                      "); nothing was written");
        return kExitRefused;
    }
    if (RunAllWrite(controller, file) != 0) {
        return session.CommFailure("writing the settings");
    }
    return kExitOk;
}

} // namespace kt70
