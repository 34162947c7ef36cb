#include "CliRun.h"

#include "CliCommands.h"
#include "CliSession.h"
#include "ServerCommands.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <sys/stat.h>

namespace kt70 {
namespace {

int Dispatch(CliSession& session, const CliOptions& options) {
    switch (options.command) {
    case CliCommand::Status:
        return RunStatus(session, options);
    case CliCommand::ReadAll:
        return RunReadAll(session, options);
    case CliCommand::WriteAll:
        return RunWriteAll(session, options);
    case CliCommand::Diff:
        return RunDiff(session, options);
    case CliCommand::Start:
        return RunStart(session, options);
    case CliCommand::Stop:
        return RunStop(session, options);
    case CliCommand::Reset:
        return RunReset(session);
    case CliCommand::Release:
        return RunRelease(session);
    case CliCommand::Monitor:
        return RunMonitor(session, options);
    }
    return kExitUsage;
}

// A --config-dir that names no folder is a mistake on the command line: without it the tool
// would quietly fall back to a per-user INI and talk to whatever port that one names.
std::string ConfigDirMistake(const std::string& folder) {
    if (folder.empty()) {
        return {};
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return "--config-dir " + folder + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return "--config-dir " + folder + ": not a folder";
    }
    return {};
}

} // namespace

int RunCli(const CliOptions& options, SerialPort& port, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment) {
    try {
        CliSession session(port, options, environment, out, err);
        return options.server ? RunThroughServer(session, options) : Dispatch(session, options);
    } catch (const std::exception& error) {
        // Only running out of memory can get here; the controller operations never throw.
        err << "brivonkt70-ctl: " << error.what() << '\n';
        return kExitCommFailure;
    }
}

int RunCommandLine(const std::vector<std::string>& args, SerialPort& port, std::ostream& out,
                   std::ostream& err, const CliEnvironment& environment) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (parsed.options && parsed.options->help) {
        out << UsageText();
        return kExitOk;
    }
    if (parsed.options && parsed.options->version) {
        out << VersionText();
        return kExitOk;
    }
    std::string mistake =
        parsed.options ? ConfigDirMistake(parsed.options->configDir) : parsed.error;
    if (!mistake.empty()) {
        // The mistake alone: a page of usage text would bury it in a script's log.
        err << "brivonkt70-ctl: " << mistake << " (see brivonkt70-ctl --help)\n";
        return kExitUsage;
    }
    return RunCli(*parsed.options, port, out, err, environment);
}

} // namespace kt70
