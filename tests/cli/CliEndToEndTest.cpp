// The built brivonkt70-ctl against the built brivonkt70-sim on its pseudo-terminal: files,
// exit codes and output of whole runs, and a monitor ended by a signal.

#include "ChildProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kt70 {
namespace {

using test::ChildProcess;
using namespace std::chrono_literals;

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
    ChildProcess::Result Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", device});
        ChildProcess ctl(KT70_CTL_EXECUTABLE, args);
        return ctl.Finish();
    }

    ChildProcess sim{KT70_SIM_EXECUTABLE, {"--baud", "0"}};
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
    EXPECT_NE(run.out.find("\nstate         idle          idle          idle          idle\n"),
              std::string::npos)
        << run.out;

    run = Ctl({"write-all", folder.Path("missing.bk7")});
    EXPECT_EQ(run.exit, 4);
}

TEST_F(CliEndToEnd, FindsThePortInTheIniFileAndReportsMistakes) {
    folder.Write("BrivonKT70.ini", "[BaudRate]\nComNum=5\n[Ports]\nCOM5=" + device + "\n");
    ChildProcess viaIni(KT70_CTL_EXECUTABLE, {"--config-dir", folder.Path(), "status", "--json"});
    auto run = viaIni.Finish();
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out.rfind("{\"AccumTime\":[", 0), 0u) << run.out;

    // A relative mapping lies beside the INI file, wherever the tool is started from.
    std::filesystem::create_symlink(device, folder.Path("ttyMapped"));
    folder.Write("BrivonKT70.ini", "[BaudRate]\nComNum=5\n[Ports]\nCOM5=ttyMapped\n");
    ChildProcess besideIni(KT70_CTL_EXECUTABLE, {"--config-dir", folder.Path(), "status"});
    run = besideIni.Finish();
    EXPECT_EQ(run.exit, 0) << run.err;

    ChildProcess usage(KT70_CTL_EXECUTABLE, {"--port", device, "launch"});
    run = usage.Finish();
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.err, "brivonkt70-ctl: unknown command launch (see brivonkt70-ctl --help)\n");

    const std::string nowhere = folder.Path("no-such-tty");
    ChildProcess absent(KT70_CTL_EXECUTABLE, {"--port", nowhere, "reset"});
    run = absent.Finish();
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err.rfind("brivonkt70-ctl: cannot open " + nowhere + ": ", 0), 0u) << run.err;

    // A mapping to a file: refused before a byte is written, and the file stays as it was.
    const std::string notes = folder.Write("notes.txt", "keep me\n");
    folder.Write("BrivonKT70.ini", "[BaudRate]\nComNum=5\n[Ports]\nCOM5=" + notes + "\n");
    ChildProcess toFile(KT70_CTL_EXECUTABLE, {"--config-dir", folder.Path(), "reset"});
    run = toFile.Finish();
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err.rfind(
                  "brivonkt70-ctl: cannot open COM5 (" + notes + "): not a terminal device; ", 0),
              0u)
        << run.err;
    EXPECT_EQ(folder.Read("notes.txt"), "keep me\n");

    // A relative path to the device, as it is written on the command line.
    ASSERT_EQ(::symlink(device.c_str(), folder.Path("ttyKT70").c_str()), 0);
    const std::string relative = "./" + std::filesystem::relative(folder.Path("ttyKT70")).string();
    ChildProcess viaRelative(KT70_CTL_EXECUTABLE, {"--port", relative, "status", "--json"});
    run = viaRelative.Finish();
    EXPECT_EQ(run.exit, 0) << relative << ": " << run.err;
}

TEST_F(CliEndToEnd, MonitorRunsItsCountOrUntilASignalStopsIt) {
    auto counted = Ctl({"monitor", "--csv", "--count", "2", "--interval", "10"});
    ASSERT_EQ(counted.exit, 0) << counted.err;
    EXPECT_EQ(std::count(counted.out.begin(), counted.out.end(), '\n'), 3) << counted.out;

    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ChildProcess monitor(KT70_CTL_EXECUTABLE,
                             {"--port", device, "monitor", "--interval", "20"});
        // The signals are caught before the first read, so a printed line means they are.
        EXPECT_NE(monitor.ReadLine().find("TYPE 0"), std::string::npos);
        ASSERT_EQ(::kill(monitor.Pid(), signal), 0);
        const auto run = monitor.Finish();
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
}

// The kernel function a process sleeps in; empty when the kernel does not tell.
std::string WaitChannel(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
    std::string name;
    std::getline(in, name);
    return name;
}

// Waits for the end of a child that does not end by itself only in a fault; the destructor kills
// it if the wait is over first.
constexpr test::ChildProcess::Options kEnding{.patience = 10s};

TEST_F(CliEndToEnd, MonitorEndsOnASignalWhileNobodyReadsItsOutput) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ChildProcess monitor(KT70_CTL_EXECUTABLE, {"--port", device, "monitor", "--interval", "1"},
                             kEnding);
        ASSERT_GT(monitor.Pid(), 0);
        // The smallest pipe the kernel allows fills after a few lines.
        ::fcntl(monitor.OutputFd(), F_SETPIPE_SZ, 4096);
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (WaitChannel(monitor.Pid()).find("pipe_write") == std::string::npos &&
               std::chrono::steady_clock::now() < giveUp) {
            ::poll(nullptr, 0, 20);
        }
        EXPECT_NE(WaitChannel(monitor.Pid()).find("pipe_write"), std::string::npos)
            << "the monitor never waited on its full output";

        ASSERT_TRUE(monitor.Signal(signal));
        EXPECT_EQ(monitor.WaitExit(), 0);
        EXPECT_EQ(monitor.Finish().err, "");
    }
}

TEST_F(CliEndToEnd, MonitorEndsQuietlyWhenItsReaderGoes) {
    ChildProcess monitor(KT70_CTL_EXECUTABLE,
                         {"--port", device, "monitor", "--csv", "--interval", "5"}, kEnding);
    ASSERT_GT(monitor.Pid(), 0);
    std::array<char, 64> header{};
    EXPECT_GT(::read(monitor.OutputFd(), header.data(), header.size()), 0);
    monitor.CloseOutput();

    EXPECT_EQ(monitor.WaitExit(), 0);
    EXPECT_EQ(monitor.Finish().err, "");
}

// Root opens a tty that another program holds exclusively, so a flag left behind shows only
// to everyone else: as root, the simulator and the tool run as nobody.
std::vector<std::string> AsUser(std::vector<std::string> arguments) {
    if (::geteuid() == 0) {
        arguments.insert(arguments.begin(),
                         {"--reuid=65534", "--regid=65534", "--clear-groups", "--"});
        arguments.insert(arguments.begin(), "/usr/bin/setpriv");
    }
    return arguments;
}

ChildProcess Spawn(std::vector<std::string> command) {
    const std::string program = command.front();
    command.erase(command.begin());
    return ChildProcess(program, command);
}

TEST(CliPortLock, AKilledToolLeavesThePortToTheNextOne) {
    ChildProcess sim = Spawn(AsUser({KT70_SIM_EXECUTABLE, "--baud", "0"}));
    const std::string ready = sim.ReadLine();
    ASSERT_EQ(ready.rfind("ready /", 0), 0u) << ready;
    const std::string device = ready.substr(6);

    ChildProcess first = Spawn(AsUser({KT70_CTL_EXECUTABLE, "--port", device, "monitor"}));
    // A line read means the port is open and held for exclusive use.
    EXPECT_NE(first.ReadLine().find("TYPE 0"), std::string::npos);
    ChildProcess meanwhile = Spawn(AsUser({KT70_CTL_EXECUTABLE, "--port", device, "status"}));
    auto run = meanwhile.Finish();
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("another program uses the port"), std::string::npos) << run.err;

    ASSERT_EQ(::kill(first.Pid(), SIGKILL), 0);
    EXPECT_EQ(first.Finish().exit, 128 + SIGKILL);
    // The simulator has taken the news of the departure once it answers a command sent after.
    sim.Send("status");
    EXPECT_EQ(sim.ReadLine().rfind("status ", 0), 0u);

    ChildProcess next = Spawn(AsUser({KT70_CTL_EXECUTABLE, "--port", device, "status"}));
    run = next.Finish();
    EXPECT_EQ(run.exit, 0) << run.err;

    ASSERT_EQ(::kill(sim.Pid(), SIGTERM), 0);
    EXPECT_EQ(sim.Finish().exit, 0);
}

} // namespace
} // namespace kt70
