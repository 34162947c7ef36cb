// read-all and write-all: the bulk transfers between the controller and a settings file.

#include "CliCommands.h"
#include "record/SnapshotText.h"

#include "comm/BulkTransfer.h"
#include "model/AtomicFile.h"
#include "model/ParameterSet.h"
#include "model/SettingsFile.h"

#include <string>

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
    // What the bulk read does not touch (Disp, TYPE 8..15) is saved with its default.
    ParameterModel model;
    model.InitWorkingSet();
    if (!session.Open()) {
        return kExitCommFailure;
    }
    if (RunAllRead(session.Control(), model.WorkingSet) != 0) {
        return session.CommFailure("reading the settings");
    }
    model.NormalizeWorkingSet();
    if (!WriteSettingsFile(model.WorkingSet, options.file, &reason)) {
        session.Error("cannot write the settings file: " + reason); // the reason names the file
        return kExitFileError;
    }
    return kExitOk;
}

int RunWriteAll(CliSession& session, const CliOptions& options) {
    // The file loads completely before the port opens: a file that does not load sends nothing.
    ParameterModel model;
    model.InitWorkingSet();
    std::string reason;
    if (!ReadSettingsFile(model.WorkingSet, options.file, &reason)) {
        session.Error("cannot load the settings file: " + reason); // the reason names the file
        return kExitFileError;
    }
    model.NormalizeWorkingSet();

    if (!session.Open()) {
        return kExitCommFailure;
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
    if (RunAllWrite(controller, model.WorkingSet) != 0) {
        return session.CommFailure("writing the settings");
    }
    return kExitOk;
}

} // namespace kt70
