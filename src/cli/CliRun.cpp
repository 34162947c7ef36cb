#include "CliRun.h"

#include "CliCommands.h"
#include "CliSession.h"

#include <exception>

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

} // namespace

int RunCli(const CliOptions& options, SerialPort& port, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment) {
    try {
        CliSession session(port, options, environment, out, err);
        return Dispatch(session, options);
    } catch (const std::exception& error) {
        // Only running out of memory can get here; the controller operations never throw.
        err << "brivonkt70-ctl: " << error.what() << '\n';
        return kExitCommFailure;
    }
}

int RunCommandLine(const std::vector<std::string>& args, SerialPort& port, std::ostream& out,
                   std::ostream& err, const CliEnvironment& environment) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.options) {
        err << "brivonkt70-ctl: " << parsed.error << '\n' << UsageText();
        return kExitUsage;
    }
    if (parsed.options->help) {
        out << UsageText();
        return kExitOk;
    }
    return RunCli(*parsed.options, port, out, err, environment);
}

} // namespace kt70
