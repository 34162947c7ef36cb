// brivonkt70-ctl --server against brivonkt70d on the simulator's pseudo-terminal, compared with
// the same command run directly on a simulator of its own: the same output, files and exit code,
// and the same frames at the controller apart from the status reads, which are the service's.

#include "StationClient.h"

#include "ChildProcess.h"
#include "SimProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kt70::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The requests in a stretch of the simulator's log, as their frames.
std::vector<std::string> Requests(const std::string& log) {
    std::vector<std::string> frames;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("rx ", 0) == 0) {
            frames.push_back(line.substr(3));
        }
    }
    return frames;
}

ChildProcess::Result Ctl(std::vector<std::string> args) {
    ChildProcess ctl(KT70_CTL_EXECUTABLE, std::move(args));
    return ctl.Finish();
}

// A simulator on a link of `folder`, with or without the station service on it.
struct Line {
    Line(TempFolder& folder, const std::string& name, bool served)
        : link(folder.Path() + "/" + name + ".tty"), socket(folder.Path() + "/" + name + ".sock"),
          sim(std::make_unique<e2e::SimProcess>(link)) {
        if (!sim->WaitReady()) {
            return;
        }
        if (!served) {
            ready = true;
            return;
        }
        daemon = std::make_unique<ChildProcess>(
            KT70_STATION_EXECUTABLE,
            std::vector<std::string>{"--port", link, "--config-dir", folder.Path(), "--station",
                                     name, "--socket", socket},
            ChildOptions{.captureErrors = false});
        const auto giveUp = Clock::now() + 20s;
        while (!ready && Clock::now() < giveUp) {
            StationClient probe(socket);
            ready = probe.Connected() && probe.Call("status.get").contains("result");
            if (!ready) {
                std::this_thread::sleep_for(100ms);
            }
        }
    }

    /// The tool on this line: through the service when it runs, else on the port.
    ChildProcess::Result Run(const std::vector<std::string>& args) const {
        std::vector<std::string> full = daemon ? std::vector<std::string>{"--server", socket}
                                               : std::vector<std::string>{"--port", link};
        full.insert(full.end(), args.begin(), args.end());
        return Ctl(full);
    }

    /// The log so far, once the simulator's last words have been read.
    std::string SettledLog() const {
        std::this_thread::sleep_for(300ms);
        return sim->Log();
    }

    std::string link;
    std::string socket;
    std::unique_ptr<e2e::SimProcess> sim;
    std::unique_ptr<ChildProcess> daemon;
    bool ready = false;
};

// Time stamps differ from run to run; everything else must not.
std::string WithoutStamps(const std::string& text) {
    static const std::regex csvStamp("\n[0-9]+,");
    return std::regex_replace(text, csvStamp, "\nT,");
}

TEST(CtlThroughService, EveryCommandGivesWhatItGivesDirectly) {
    TempFolder folder;
    // A settings file with a changed ramp, as an engineer would write it.
    {
        Line source(folder, "source", false);
        ASSERT_TRUE(source.ready);
        ASSERT_EQ(source.Run({"read-all", folder.Path("read.bk7")}).exit, 0);
    }
    std::string changed = folder.Read("read.bk7");
    const std::string ramp = "\"PRATE\",1,0,20,40,60,80,100,";
    ASSERT_NE(changed.find(ramp), std::string::npos);
    changed.replace(changed.find(ramp), ramp.size(), "\"PRATE\",1,0,25,40,60,80,100,");
    const std::string file = folder.Write("changed.bk7", changed);

    struct Case {
        std::vector<std::string> setup; ///< run first on either line, directly
        std::vector<std::string> args;  ///< "OUT" stands for a file the command writes
        int exit;
    };
    const Case cases[] = {
        {{}, {"status"}, 0},
        {{}, {"status", "--json"}, 0},
        {{}, {"monitor", "--count", "2", "--csv"}, 0},
        {{}, {"start", "2"}, 0},
        {{"start", "2"}, {"start", "2"}, 3},
        {{"start", "2"}, {"start", "all", "--restart"}, 0},
        {{"start", "all"}, {"stop"}, 0},
        {{"start", "all"}, {"stop", "all"}, 0},
        {{"start", "3"}, {"stop", "3"}, 0},
        {{}, {"reset"}, 0},
        {{}, {"release"}, 0},
        {{}, {"read-all", "OUT"}, 0},
        {{}, {"write-all", file}, 0},
        {{"start", "1"}, {"write-all", file}, 3},
        {{}, {"write-all", file, "--dry-run"}, 5},
        {{}, {"write-all", file, "--dry-run", "--json"}, 5},
        {{}, {"write-all", file, "--backup", "OUT"}, 0},
        {{}, {"diff", file}, 5},
        {{}, {"diff", folder.Path("read.bk7")}, 0},
        {{}, {"write-all", folder.Path("missing.bk7")}, 4},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& arg : c.args) {
            label += arg + ' ';
        }
        SCOPED_TRACE(label);
        ChildProcess::Result results[2];
        std::vector<std::string> frames[2];
        std::string written[2];
        std::set<std::string> statusReads;
        for (int served = 0; served < 2; ++served) {
            const std::string name = "l" + std::to_string(n++);
            Line line(folder, name, served == 1);
            ASSERT_TRUE(line.ready);
            if (served == 1) {
                // What the service sends while nobody asks for anything: its status reads.
                for (const std::string& frame : Requests(line.SettledLog())) {
                    statusReads.insert(frame);
                }
            }
            if (!c.setup.empty()) {
                ASSERT_EQ(line.Run(c.setup).exit, 0);
            }
            const std::string before = line.SettledLog();
            std::vector<std::string> args = c.args;
            const std::string out = folder.Path(name + ".out");
            for (std::string& arg : args) {
                arg = arg == "OUT" ? out : arg;
            }
            results[served] = line.Run(args);
            const std::string log = line.SettledLog();
            ASSERT_EQ(log.rfind(before, 0), 0u) << "the log was cut";
            frames[served] = Requests(log.substr(before.size()));
            written[served] = folder.Read(name + ".out");
        }
        ASSERT_FALSE(statusReads.empty());
        for (auto& list : frames) {
            std::erase_if(list, [&](const std::string& f) { return statusReads.contains(f); });
        }
        EXPECT_EQ(results[0].exit, c.exit) << results[0].err;
        EXPECT_EQ(results[1].exit, results[0].exit) << results[1].err;
        EXPECT_EQ(WithoutStamps(results[1].out), WithoutStamps(results[0].out));
        EXPECT_EQ(results[1].err, results[0].err);
        EXPECT_EQ(frames[1], frames[0]);
        EXPECT_EQ(written[1], written[0]);
    }
}

class CtlThroughServiceTest : public ::testing::Test {
protected:
    TempFolder folder;
    Line line{folder, "line3", true};
};

TEST_F(CtlThroughServiceTest, ThreeClientsAtOnceShareTheServicesOneReadPerPoll) {
    ASSERT_TRUE(line.ready);
    const int before = line.sim->Requests();
    const auto start = Clock::now();
    ChildProcess monitor(KT70_CTL_EXECUTABLE,
                         {"--server", line.socket, "monitor", "--count", "6", "--csv"});
    int asked = 0;
    // status and status --json again and again while the monitor runs, two at a time.
    while (Clock::now() - start < 2500ms) {
        ChildProcess text(KT70_CTL_EXECUTABLE, {"--server", line.socket, "status"});
        ChildProcess json(KT70_CTL_EXECUTABLE, {"--server", line.socket, "status", "--json"});
        const auto textRun = text.Finish();
        const auto jsonRun = json.Finish();
        ASSERT_EQ(textRun.exit, 0) << textRun.err;
        ASSERT_EQ(jsonRun.exit, 0) << jsonRun.err;
        EXPECT_NE(textRun.out.find("\nstate "), std::string::npos) << textRun.out;
        EXPECT_EQ(jsonRun.out.rfind("{\"AccumTime\":[", 0), 0u) << jsonRun.out;
        asked += 2;
    }
    const auto monitored = monitor.Finish();
    const auto window = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    const int requests = line.sim->Requests() - before;
    ASSERT_EQ(monitored.exit, 0) << monitored.err;
    EXPECT_EQ(std::count(monitored.out.begin(), monitored.out.end(), '\n'), 7) << monitored.out;
    // A status read is two requests, one read per 500 ms whatever the clients ask.
    const double expected = 2.0 * static_cast<double>(window.count()) / 500.0;
    EXPECT_LE(requests, expected + 6) << asked << " status commands in " << window.count() << " ms";
    EXPECT_GT(asked, 4);
}

TEST_F(CtlThroughServiceTest, TheBusyPortNamesTheServicesSocketAndAMissingServiceIsACommFailure) {
    ASSERT_TRUE(line.ready);
    auto run = Ctl({"--port", line.link, "status"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("busy: held by brivonkt70d (pid "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("use it with --server " + line.socket + "\n"), std::string::npos)
        << run.err;

    const std::string nowhere = folder.Path("nobody.sock");
    run = Ctl({"--server", nowhere, "reset"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, "brivonkt70-ctl: cannot reach the station service at " + nowhere +
                           ": no such file or directory\n");

    // The controller silent: the service's reason, as a failed exchange.
    ASSERT_TRUE(line.sim->Expect("silence"));
    StationClient watcher(line.socket);
    ASSERT_EQ(watcher.Call("status.subscribe")["result"], true);
    ASSERT_TRUE(watcher.NextNotification("server.state"));
    run = Ctl({"--server", line.socket, "stop"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err.rfind("brivonkt70-ctl: the stop command failed: ", 0), 0u) << run.err;
    run = Ctl({"--server", line.socket, "status"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err.rfind("brivonkt70-ctl: reading the status failed: ", 0), 0u) << run.err;
}

TEST_F(CtlThroughServiceTest, AUserWhoseRoleDoesNotAllowTheCommandEndsWithItsOwnStatus) {
    ASSERT_TRUE(line.ready);
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a client of another user needs root to be made";
    }
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(line.socket.c_str(), 0666), 0);
    // The build tree may sit in a folder only its owner can enter: nobody runs a copy of the tool.
    const std::string tool = folder.Path("brivonkt70-ctl");
    std::filesystem::copy_file(KT70_CTL_EXECUTABLE, tool);
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    // The tool as nobody, a viewer: status is answered, a start is not permitted.
    auto asNobody = [&](const std::vector<std::string>& args) {
        const pid_t child = ::fork();
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(10);
            }
            std::vector<char*> argv = {const_cast<char*>(tool.c_str()),
                                       const_cast<char*>("--server"), line.socket.data()};
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return WaitForExit(child, Clock::now() + 30s);
    };
    EXPECT_EQ(asNobody({"status"}), 0);
    EXPECT_EQ(asNobody({"start", "all"}), 6);
    EXPECT_EQ(asNobody({"write-all", folder.Path("none.bk7")}), 4) << "the file comes first";
}

} // namespace
} // namespace kt70::test
