// The built brivonkt70-ctl against the built brivonkt70-sim on its pseudo-terminal: files,
// exit codes and output of whole runs, and a monitor ended by a signal.

#include "SpawnedProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace kt70 {
namespace {

using test::SpawnedProcess;

class CliEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string ready = sim.ReadLine();
        ASSERT_EQ(ready.rfind("ready /", 0), 0u) << ready;
        device = ready.substr(6);
    }

    void TearDown() override {
        ASSERT_EQ(::kill(sim.Pid(), SIGTERM), 0);
        EXPECT_EQ(sim.Finish().exit, 0);
    }

    // One whole run of the tool on the simulator's device.
    SpawnedProcess::Result Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", device});
        SpawnedProcess ctl(KT70_CTL_EXECUTABLE, args);
        return ctl.Finish();
    }

    SpawnedProcess sim{KT70_SIM_EXECUTABLE, {"--baud", "0"}};
    std::string device;
    test::TempFolder folder;
};

TEST_F(CliEndToEnd, TransfersSettingsAndDrivesTheChannels) {
    const std::string first = folder.Path("first.bk7");
    auto run = Ctl({"read-all", first});
    ASSERT_EQ(run.exit, 0) << run.err;
    std::string text = folder.Read("first.bk7");
    ASSERT_EQ(text.rfind("\"FILE\",\"BrivonKT70\",0,0,0,0,0,0,0,0,0,0,0,0,0\r\n", 0), 0u);
    const std::string ramp = "\"PRATE\",1,0,20,40,60,80,100,";
    ASSERT_NE(text.find(ramp), std::string::npos) << "the simulator's TYPE 1 CH1";

    // A changed ramp goes to the controller and comes back.
    text.replace(text.find(ramp), ramp.size(), "\"PRATE\",1,0,25,40,60,80,100,");
    const std::string changed = folder.Write("changed.bk7", text);
    run = Ctl({"write-all", changed});
    ASSERT_EQ(run.exit, 0) << run.err;
    run = Ctl({"read-all", folder.Path("back.bk7")});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(folder.Read("back.bk7"), text);

    run = Ctl({"start", "2"});
    ASSERT_EQ(run.exit, 0) << run.err;
    run = Ctl({"status", "--json"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("\"StatusFlags\":[1,1,1,1,0,1,0,0,0,1,0,0,"), std::string::npos)
        << run.out;

    run = Ctl({"write-all", changed});
    EXPECT_EQ(run.exit, 3);
    EXPECT_NE(run.err.find("CH2 irradiating"), std::string::npos) << run.err;

    run = Ctl({"--trace", "stop", "2"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.err, "-> <02#WDD085010850100004A\\r\n<- <02$WD09\\r\n");
    run = Ctl({"status"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("\nstate         connected     connected     connected     "
                           "connected\n"),
              std::string::npos)
        << run.out;

    run = Ctl({"write-all", folder.Path("missing.bk7")});
    EXPECT_EQ(run.exit, 4);
}

TEST_F(CliEndToEnd, FindsThePortInTheIniFileAndReportsMistakes) {
    folder.Write("BrivonKT70.ini", "[BaudRate]\nComNum=5\n[Ports]\nCOM5=" + device + "\n");
    SpawnedProcess viaIni(KT70_CTL_EXECUTABLE, {"--config-dir", folder.Path(), "status", "--json"});
    auto run = viaIni.Finish();
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out.rfind("{\"AccumTime\":[", 0), 0u) << run.out;

    SpawnedProcess usage(KT70_CTL_EXECUTABLE, {"--port", device, "launch"});
    run = usage.Finish();
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.err.rfind("brivonkt70-ctl: unknown command launch\nusage: brivonkt70-ctl ", 0),
              0u)
        << run.err;

    const std::string nowhere = folder.Path("no-such-tty");
    SpawnedProcess absent(KT70_CTL_EXECUTABLE, {"--port", nowhere, "reset"});
    run = absent.Finish();
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err.rfind("brivonkt70-ctl: cannot open " + nowhere + ": ", 0), 0u) << run.err;
}

TEST_F(CliEndToEnd, MonitorRunsItsCountOrUntilASignalStopsIt) {
    auto counted = Ctl({"monitor", "--csv", "--count", "2", "--interval", "10"});
    ASSERT_EQ(counted.exit, 0) << counted.err;
    EXPECT_EQ(std::count(counted.out.begin(), counted.out.end(), '\n'), 3) << counted.out;

    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        SpawnedProcess monitor(KT70_CTL_EXECUTABLE,
                               {"--port", device, "monitor", "--interval", "20"});
        // The signals are caught before the first read, so a printed line means they are.
        EXPECT_NE(monitor.ReadLine().find("TYPE 0"), std::string::npos);
        ASSERT_EQ(::kill(monitor.Pid(), signal), 0);
        const auto run = monitor.Finish();
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
}

} // namespace
} // namespace kt70
