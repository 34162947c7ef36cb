#pragma once

// Runs the tool's commands in-process against the simulated controller behind a loopback port.
// The fixture keeps a second line to the same controller for setting it up and looking at it,
// so the frames the tool sends are the only ones on the tool's port.

#include "TempFolder.h"

#include "cli/CliRun.h"
#include "comm/Controller.h"
#include "comm/SerialLink.h"
#include "sim/LoopbackPort.h"
#include "sim/SimController.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kt70::test {

struct CliResult {
    int exit = -1;
    std::string out;
    std::string err;
};

class CliFixture : public ::testing::Test {
protected:
    static constexpr const char* kDevice = "/dev/ttyKT70";

    CliFixture() {
        setupLink.SetResolver([](int) { return std::string(LoopbackPort::kDefaultDevice); });
        EXPECT_EQ(setupLink.OpenLink(), 0);
        environment.programDir = folder.Path();
    }

    /// The tool with exactly these arguments.
    CliResult RunArgs(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        CliResult result;
        result.exit = RunCommandLine(args, port, out, err, environment);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    /// The tool on the simulator's port: "--port <device>" before the arguments.
    CliResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", kDevice});
        return RunArgs(args);
    }

    /// The controller as the tool left it, through the fixture's own line.
    MonitorSnapshot ReadSnapshot() {
        EXPECT_EQ(setup.ReadMonitor(), 0);
        return setup.Snapshot();
    }

    SimController sim{SimOptions{.noisePercent = 0}};
    LoopbackPort port{sim, {.anyDevice = true}};
    LoopbackPort setupPort{sim};
    SerialLink setupLink{setupPort};
    Controller setup{setupLink};
    TempFolder folder;
    CliEnvironment environment;
};

} // namespace kt70::test
