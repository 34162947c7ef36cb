// Whether the simulator's port is busy, as the port dialog, the console and the tool judge it:
// the simulator keeps its own side of the pseudo-terminal open, which is no use of the port; a
// program that has taken the port is named, with its process id.

#include "ChildProcess.h"
#include "SimProcess.h"
#include "TempFolder.h"

#include "comm/FailureText.h"
#include "comm/PosixSerialPort.h"
#include "comm/SerialDevices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace kt70::e2e {
namespace {

constexpr int kCommFailure = 1;

class PortHolderDrill : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.WaitReady()); }
    void TearDown() override { EXPECT_EQ(sim.Stop(), 0) << sim.Log(); }

    test::TempFolder folder;
    SimProcess sim{folder.Path("tty")};
};

TEST_F(PortHolderDrill, TheSimulatorsOwnSideIsNoUse) {
    const DeviceVerdict verdict = CheckSerialDevice(sim.Link());
    EXPECT_EQ(verdict.state, DeviceState::Usable);
    EXPECT_EQ(DeviceVerdictReason(verdict), sim.Link() + ": usable");
}

TEST_F(PortHolderDrill, AProgramThatHoldsThePortIsNamedByTheVerdictAndTheTool) {
    struct Holder {
        const char* what;
        std::string name;
        // Takes the port; returns the holder's process id once it has it.
        std::function<pid_t()> take;
    };
    std::unique_ptr<test::ChildProcess> monitor;
    PosixSerialPort own;
    const Holder holders[] = {
        {"the tool's monitor", "brivonkt70-ctl",
         [&] {
             monitor = std::make_unique<test::ChildProcess>(
                 KT70_CTL_EXECUTABLE,
                 std::vector<std::string>{"--port", sim.Link(), "monitor", "--interval", "100"});
             // Its first reading has come over the port.
             return monitor->ReadLine().empty() ? -1 : monitor->Pid();
         }},
        {"a port of this process", "e2e_tests",
         [&] { return own.Open(sim.Link()) == 0 ? ::getpid() : -1; }},
    };
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.what);
        const pid_t pid = holder.take();
        ASSERT_GT(pid, 0);
        const std::string held =
            "busy: held by " + holder.name + " (pid " + std::to_string(pid) + ")";

        const DeviceVerdict verdict = CheckSerialDevice(sim.Link());
        EXPECT_EQ(verdict.state, DeviceState::Busy);
        EXPECT_EQ(verdict.holder.pid, pid);
        EXPECT_EQ(DeviceVerdictReason(verdict), sim.Link() + ": " + held);

        test::ChildProcess tool(KT70_CTL_EXECUTABLE, {"--port", sim.Link(), "status"});
        const test::ChildProcess::Result refused = tool.Finish();
        EXPECT_EQ(refused.exit, kCommFailure);
        EXPECT_EQ(refused.err, "brivonkt70-ctl: cannot open " + sim.Link() + ": " + held +
                                   "; another program uses the port\n");

        // Free again once it has let go.
        if (monitor) {
            EXPECT_TRUE(monitor->Stop().has_value());
            monitor.reset();
        }
        own.Close();
        EXPECT_EQ(CheckSerialDevice(sim.Link()).state, DeviceState::Usable);
    }
}

} // namespace
} // namespace kt70::e2e
