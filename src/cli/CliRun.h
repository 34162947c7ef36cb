#pragma once

#include "CliArguments.h"
#include "CliEnvironment.h"

#include "comm/SerialPort.h"

#include <ostream>
#include <string>
#include <vector>

namespace kt70 {

/// Runs the command of `options` through `port`: results on `out`, messages (and the trace)
/// on `err`. Returns the exit code. Never throws.
int RunCli(const CliOptions& options, SerialPort& port, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment = {});

/// The whole tool from its arguments (without the program name): the usage text on `out` for
/// --help, a usage error as one line on `err` (exit 2), else RunCli. A --config-dir that is
/// not a folder is a usage error.
int RunCommandLine(const std::vector<std::string>& args, SerialPort& port, std::ostream& out,
                   std::ostream& err, const CliEnvironment& environment = {});

} // namespace kt70
