#pragma once

#include "CliArguments.h"
#include "CliSession.h"

namespace kt70 {

/// The command of `options` through the station service (--server) instead of the port: the
/// same output, files and exit codes as the command run directly. The session gives the output
/// streams, the tool's messages and the station's name; its port is never opened.
int RunThroughServer(CliSession& session, const CliOptions& options);

} // namespace kt70
