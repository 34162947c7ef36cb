#pragma once

#include "CliArguments.h"
#include "CliSession.h"

namespace kt70 {

// One function per command. Each opens the link itself (write-all and diff only after their
// files have loaded), prints its own messages and returns the tool's exit code.

int RunStatus(CliSession& session, const CliOptions& options);
int RunReadAll(CliSession& session, const CliOptions& options);
int RunWriteAll(CliSession& session, const CliOptions& options);
int RunDiff(CliSession& session, const CliOptions& options);
int RunStart(CliSession& session, const CliOptions& options);
int RunStop(CliSession& session, const CliOptions& options);
int RunReset(CliSession& session);
int RunRelease(CliSession& session);
int RunMonitor(CliSession& session, const CliOptions& options);

} // namespace kt70
