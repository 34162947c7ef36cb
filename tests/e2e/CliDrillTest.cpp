// brivonkt70-ctl on the simulator's pseudo-terminal when the line goes wrong: its exit code
// must follow from what the exchanges got, and the tool must work again once the line does.

#include "ChildProcess.h"
#include "PtyConsole.h"
#include "SimProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kt70::e2e {
namespace {

constexpr int kOk = 0;
constexpr int kCommFailure = 1;

class CliDrill : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.WaitReady()); }
    void TearDown() override { EXPECT_EQ(sim.Stop(), 0) << sim.Log(); }

    test::ChildProcess::Result Ctl(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--port", sim.Link()});
        test::ChildProcess tool(KT70_CTL_EXECUTABLE, arguments);
        return tool.Finish();
    }

    /// The tool's --trace output as trace entries; the bytes stay escaped as printed.
    static std::vector<TraceEntry> ParseTrace(const std::string& text) {
        std::vector<TraceEntry> trace;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const std::string mark = line.substr(0, 3);
            const std::string bytes = line.size() > 3 ? line.substr(3) : std::string();
            if (mark == "-> ") {
                trace.push_back({SerialLink::TraceEvent::Sent, bytes});
            } else if (mark == "<x ") {
                trace.push_back({SerialLink::TraceEvent::Abandoned, bytes});
            } else if (mark == "<- ") {
                trace.push_back({SerialLink::TraceEvent::Received, bytes});
            } else if (mark == "<# ") {
                trace.push_back({SerialLink::TraceEvent::Discarded, bytes});
            }
        }
        return trace;
    }

    test::TempFolder folder;
    SimProcess sim{folder.Path("tty")};
};

TEST_F(CliDrill, StatusExitsAsTheExchangesDecide) {
    const auto whole = Ctl({"status", "--json"});
    ASSERT_EQ(whole.exit, kOk) << whole.err;

    struct Drill {
        const char* name;
        std::vector<std::string> commands;
        int exit;
        bool hungUp;
    };
    const Drill drills[] = {
        {"silence", {"silence"}, kCommFailure, false},
        {"replies without $", {"no-dollar"}, kCommFailure, false},
        {"replies in 100-byte pieces", {"pieces 100"}, kOk, false},
        {"noise before the replies", {"garbage"}, kOk, false},
        {"device hung up", {"hangup"}, kCommFailure, true},
    };
    for (const Drill& drill : drills) {
        SCOPED_TRACE(drill.name);
        for (const std::string& command : drill.commands) {
            ASSERT_TRUE(sim.Expect(command));
        }
        const auto run = Ctl({"status", "--json"});
        EXPECT_EQ(run.exit, drill.exit) << run.err;
        if (drill.exit == kOk) {
            EXPECT_EQ(run.out, whole.out) << "the same values as from whole replies";
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err, "") << "the operator is told why";
        }

        if (drill.hungUp) {
            ASSERT_TRUE(sim.Reconnect());
        }
        ASSERT_TRUE(sim.Expect("normal"));
        const auto again = Ctl({"--trace", "status", "--json"});
        EXPECT_EQ(again.exit, kOk) << again.err << sim.Log();
        EXPECT_EQ(again.out, whole.out);
    }
}

TEST_F(CliDrill, ALateCarriageReturnFailsAsALateReply) {
    ASSERT_TRUE(sim.Expect("late-cr"));
    const auto run = Ctl({"--trace", "status"});

    // Each attempt collects a reply but its carriage return; the late carriage return that the
    // next attempt reads is thrown away. status stops at its first failed request.
    ExpectLateCarriageReturns(ParseTrace(run.err), "\\r");
    EXPECT_EQ(run.exit, kCommFailure) << run.err;
    EXPECT_NE(run.err.find("the controller's reply came too late"), std::string::npos) << run.err;

    ASSERT_TRUE(sim.Expect("normal"));
    const auto again = Ctl({"status"});
    EXPECT_EQ(again.exit, kOk) << again.err;
}

} // namespace
} // namespace kt70::e2e
