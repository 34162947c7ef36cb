// diff: what writing a settings file would change on the controller, or between two files.

#include "CliCommands.h"
#include "SettingsSources.h"

namespace kt70 {

int RunDiff(CliSession& session, const CliOptions& options) {
    // Files as write-all would send them, the controller as it holds its settings. The files
    // load before the port opens, so a file that does not load reads nothing.
    ParameterSet before;
    ParameterSet after;
    if (!options.file2.empty()) {
        int exit = LoadSettingsToWrite(session, options.file, before);
        if (exit == kExitOk) {
            exit = LoadSettingsToWrite(session, options.file2, after);
        }
        return exit != kExitOk ? exit
                               : PrintChanges(session, before, after, options.file, options.file2,
                                              options.json);
    }
    if (const int exit = LoadSettingsToWrite(session, options.file, after); exit != kExitOk) {
        return exit;
    }
    if (!session.Open()) {
        return kExitCommFailure;
    }
    if (const int exit = ReadControllerSettings(session, before); exit != kExitOk) {
        return exit;
    }
    return PrintChanges(session, before, after, "controller", options.file, options.json);
}

} // namespace kt70
