// brivonkt70-ctl: the controller's operations from the command line, for scripts and automation.

#include "CliRun.h"
#include "StopSignals.h"

#include "comm/PosixSerialPort.h"

#include <csignal>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The folder of the running executable, where BrivonKT70.ini lives beside it; the folder of
// argv[0] when /proc is not there.
std::string ExecutableDir(const char* argv0) {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n > 0 && static_cast<size_t>(n) < path.size()) {
        path.resize(static_cast<size_t>(n));
    } else {
        path = argv0 != nullptr ? argv0 : "";
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

    // A reader that goes away (monitor | head) is the end of the output, not a crash: writes
    // then fail with EPIPE and the command ends quietly.
    std::signal(SIGPIPE, SIG_IGN);

    kt70::StopSignals stopSignals;
    kt70::CliEnvironment environment;
    environment.programDir = ExecutableDir(argc > 0 ? argv[0] : nullptr);
    environment.showProgress = ::isatty(STDERR_FILENO) == 1;
    environment.monitorStarting = [&stopSignals] { stopSignals.Catch(); };
    environment.pause = [&stopSignals](std::chrono::milliseconds duration) {
        return stopSignals.Wait(duration);
    };

    kt70::PosixSerialPort port;
    return kt70::RunCommandLine(args, port, std::cout, std::cerr, environment);
}
