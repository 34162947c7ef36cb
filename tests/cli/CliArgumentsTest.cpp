// The command line: what each accepted line means, and the lines that are refused with a
// usage error.

#include "CliFixture.h"

#include "cli/CliArguments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kt70 {
namespace {

const char* CommandName(CliCommand command) {
    switch (command) {
    case CliCommand::Status:
        return "status";
    case CliCommand::ReadAll:
        return "read-all";
    case CliCommand::WriteAll:
        return "write-all";
    case CliCommand::Diff:
        return "diff";
    case CliCommand::Start:
        return "start";
    case CliCommand::Stop:
        return "stop";
    case CliCommand::Reset:
        return "reset";
    case CliCommand::Release:
        return "release";
    case CliCommand::Monitor:
        return "monitor";
    }
    return "?";
}

// Every field of the options in one line, so a table row states the whole result.
std::string Describe(const CliOptions& o) {
    std::string port = "ini";
    if (o.port) {
        port = o.port->device.empty() ? "#" + std::to_string(o.port->number) : o.port->device;
    }
    return "port=" + port + " dir=" + o.configDir + " trace=" + std::to_string(o.trace) +
           " help=" + std::to_string(o.help) + " version=" + std::to_string(o.version) + " " +
           CommandName(o.command) + " json=" + std::to_string(o.json) + " file=" + o.file +
           " ch=" + std::to_string(o.channel) + " interval=" + std::to_string(o.intervalMs) +
           " count=" + (o.count ? std::to_string(*o.count) : "-") +
           " csv=" + std::to_string(o.csv) + (o.time ? " time=1" : "") +
           (o.file2.empty() ? "" : " file2=" + o.file2) +
           (o.backup.empty() ? "" : " backup=" + o.backup) + (o.dryRun ? " dry-run=1" : "");
}

TEST(CliArguments, AcceptedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string options;
    };
    const std::string rest = " json=0 file= ch=-1 interval=500 count=- csv=0";
    const Case cases[] = {
        {{"status"}, "port=ini dir= trace=0 help=0 version=0 status" + rest},
        {{"status", "--json"},
         "port=ini dir= trace=0 help=0 version=0 status json=1 file= ch=-1 interval=500 count=- "
         "csv=0"},
        {{"--port", "COM3", "--config-dir", "/etc/kt70", "--trace", "reset"},
         "port=#3 dir=/etc/kt70 trace=1 help=0 version=0 reset" + rest},
        {{"--port=com12", "release"}, "port=#12 dir= trace=0 help=0 version=0 release" + rest},
        {{"--port", "7", "status"}, "port=#7 dir= trace=0 help=0 version=0 status" + rest},
        {{"--port", "32767", "status"}, "port=#32767 dir= trace=0 help=0 version=0 status" + rest},
        {{"--port", "/dev/serial/by-id/usb-x", "status"},
         "port=/dev/serial/by-id/usb-x dir= trace=0 help=0 version=0 status" + rest},
        {{"read-all", "out.bk7"},
         "port=ini dir= trace=0 help=0 version=0 read-all json=0 file=out.bk7 ch=-1 interval=500 "
         "count=- csv=0"},
        {{"write-all", "/tmp/a b.bk7"},
         "port=ini dir= trace=0 help=0 version=0 write-all json=0 file=/tmp/a b.bk7 ch=-1 "
         "interval=500 count=- csv=0"},
        {{"write-all", "a.bk7", "--dry-run", "--json", "--backup=old.bk7"},
         "port=ini dir= trace=0 help=0 version=0 write-all json=1 file=a.bk7 ch=-1 interval=500 "
         "count=- csv=0 backup=old.bk7 dry-run=1"},
        {{"write-all", "a.bk7", "--backup", "-old.bk7"},
         "port=ini dir= trace=0 help=0 version=0 write-all json=0 file=a.bk7 ch=-1 interval=500 "
         "count=- csv=0 backup=-old.bk7"},
        {{"diff", "a.bk7"},
         "port=ini dir= trace=0 help=0 version=0 diff json=0 file=a.bk7 ch=-1 interval=500 "
         "count=- csv=0"},
        {{"diff", "a.bk7", "b.bk7", "--json"},
         "port=ini dir= trace=0 help=0 version=0 diff json=1 file=a.bk7 ch=-1 interval=500 "
         "count=- csv=0 file2=b.bk7"},
        {{"start", "all"},
         "port=ini dir= trace=0 help=0 version=0 start json=0 file= ch=0 interval=500 count=- "
         "csv=0"},
        {{"start", "4"},
         "port=ini dir= trace=0 help=0 version=0 start json=0 file= ch=4 interval=500 count=- "
         "csv=0"},
        {{"stop"}, "port=ini dir= trace=0 help=0 version=0 stop" + rest},
        {{"stop", "all"},
         "port=ini dir= trace=0 help=0 version=0 stop json=0 file= ch=0 interval=500 count=- "
         "csv=0"},
        {{"stop", "1"},
         "port=ini dir= trace=0 help=0 version=0 stop json=0 file= ch=1 interval=500 count=- "
         "csv=0"},
        {{"monitor"}, "port=ini dir= trace=0 help=0 version=0 monitor" + rest},
        {{"monitor", "--csv", "--count", "3", "--interval=1"},
         "port=ini dir= trace=0 help=0 version=0 monitor json=0 file= ch=-1 interval=1 count=3 "
         "csv=1"},
        {{"monitor", "--time", "--csv"},
         "port=ini dir= trace=0 help=0 version=0 monitor json=0 file= ch=-1 interval=500 count=- "
         "csv=1 time=1"},
        {{"monitor", "--count=18446744073709551615", "--interval", "2147483647"},
         "port=ini dir= trace=0 help=0 version=0 monitor json=0 file= ch=-1 interval=2147483647 "
         "count=18446744073709551615 csv=0"},
        // Help wins over everything, mistakes included.
        {{"--help"}, "port=ini dir= trace=0 help=1 version=0 status" + rest},
        {{"bogus", "-h", "--port"}, "port=ini dir= trace=0 help=1 version=0 status" + rest},
        {{"--version", "--help"}, "port=ini dir= trace=0 help=1 version=0 status" + rest},
        // Then the version, also after a command and before a mistake.
        {{"--version"}, "port=ini dir= trace=0 help=0 version=1 status" + rest},
        {{"status", "--version", "--port"}, "port=ini dir= trace=0 help=0 version=1 status" + rest},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.args);
        ASSERT_TRUE(parsed.options) << c.options << ": " << parsed.error;
        EXPECT_EQ(Describe(*parsed.options), c.options);
    }
}

// A path is a device wherever it starts; only a slash makes it one.
TEST(CliArguments, APathWithASlashIsADeviceAndRestartIsAFlagOfStart) {
    for (const std::string device : {"./ttyKT70", "../dev/ttyKT70", "dev/ttyUSB0", "/dev/ttyS0"}) {
        const ParsedCommandLine parsed = ParseCommandLine({"--port", device, "status"});
        ASSERT_TRUE(parsed.options) << device << ": " << parsed.error;
        ASSERT_TRUE(parsed.options->port);
        EXPECT_EQ(parsed.options->port->device, device);
    }
    const ParsedCommandLine plain = ParseCommandLine({"start", "2"});
    const ParsedCommandLine forced = ParseCommandLine({"start", "all", "--restart"});
    ASSERT_TRUE(plain.options && forced.options);
    EXPECT_FALSE(plain.options->restart);
    EXPECT_TRUE(forced.options->restart);
    EXPECT_EQ(forced.options->channel, kAllChannels);
}

TEST(CliArguments, RefusedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{}, "no command"},
        {{"--trace"}, "no command"},
        {{"frobnicate"}, "unknown command frobnicate"},
        {{"STATUS"}, "unknown command STATUS"},
        {{"--verbose", "status"}, "unknown option --verbose"},
        {{"status", "--csv"}, "unknown option --csv for status"},
        {{"status", "extra"}, "unexpected argument \"extra\""},
        {{"status", "--json", "--json"}, "--json given twice"},
        {{"--trace=1", "status"}, "--trace takes no value"},
        {{"--port"}, "--port needs a value"},
        {{"--port", "COM0", "status"}, "bad port \"COM0\""},
        {{"--port", "COM", "status"}, "bad port"},
        {{"--port", "-3", "status"}, "bad port"},
        {{"--port", "+3", "status"}, "bad port"},
        {{"--port", "32768", "status"}, "bad port"},
        {{"--port", "COM3x", "status"}, "bad port"},
        {{"--port", "ttyUSB0", "status"}, "bad port"},
        {{"start", "2", "--restart=yes"}, "--restart takes no value"},
        {{"start", "2", "--restart", "--restart"}, "--restart given twice"},
        {{"stop", "2", "--restart"}, "unknown option --restart for stop"},
        {{"--restart", "start", "2"}, "unknown option --restart"},
        {{"--port", "", "status"}, "bad port"},
        {{"--port", "1", "--port", "2", "status"}, "--port given twice"},
        {{"--config-dir", "", "status"}, "--config-dir needs a folder"},
        {{"status", "--port", "COM1"}, "unknown option --port for status"},
        {{"read-all"}, "read-all needs a FILE"},
        {{"write-all", ""}, "write-all needs a FILE"},
        {{"read-all", "--json"}, "read-all needs a FILE"},
        {{"read-all", "a.bk7", "b.bk7"}, "unexpected argument \"b.bk7\""},
        {{"read-all", "a.bk7", "--dry-run"}, "unknown option --dry-run for read-all"},
        {{"write-all", "a.bk7", "b.bk7"}, "unexpected argument \"b.bk7\""},
        {{"write-all", "a.bk7", "--json"}, "--json for write-all needs --dry-run"},
        {{"write-all", "a.bk7", "--dry-run", "--dry-run"}, "--dry-run given twice"},
        {{"write-all", "a.bk7", "--backup"}, "--backup needs a value"},
        {{"write-all", "a.bk7", "--backup="}, "--backup needs a file"},
        {{"write-all", "a.bk7", "--backup", "b", "--backup", "c"}, "--backup given twice"},
        {{"diff"}, "diff needs a FILE"},
        {{"diff", "--json", "a.bk7"}, "diff needs a FILE"},
        {{"diff", "a.bk7", "b.bk7", "c.bk7"}, "unexpected argument \"c.bk7\""},
        {{"diff", "a.bk7", "--dry-run"}, "unknown option --dry-run for diff"},
        {{"start"}, "start needs a channel"},
        {{"start", "0"}, "bad channel \"0\""},
        {{"start", "5"}, "bad channel \"5\""},
        {{"stop", "ALL"}, "bad channel \"ALL\""},
        {{"stop", "1", "2"}, "unexpected argument \"2\""},
        {{"reset", "now"}, "unexpected argument \"now\""},
        {{"monitor", "--interval"}, "--interval needs a value"},
        {{"monitor", "--interval", "0"}, "bad interval \"0\""},
        {{"monitor", "--interval", "2147483648"}, "bad interval"},
        {{"monitor", "--interval", "1.5"}, "bad interval"},
        {{"monitor", "--interval", " 5"}, "bad interval"},
        {{"monitor", "--count", "0"}, "bad count \"0\""},
        {{"monitor", "--count", "-1"}, "bad count"},
        {{"monitor", "--count", "18446744073709551616"}, "bad count"},
        {{"monitor", "--count", "1", "--count", "2"}, "--count given twice"},
        {{"monitor", "--json"}, "unknown option --json for monitor"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.args);
        std::string line;
        for (const std::string& arg : c.args) {
            line += "[" + arg + "]";
        }
        EXPECT_FALSE(parsed.options) << line;
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << line << ": " << parsed.error;
    }
}

using CliCommandLine = test::CliFixture;

TEST_F(CliCommandLine, AUsageErrorIsOneLineOnStandardErrorAndSendsNothing) {
    const std::string file = folder.Write("notes.txt", "");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--port", kDevice, "start", "9"}, "start: bad channel \"9\": all or 1..4"},
        {{"--config-dir", folder.Path("missing"), "status"},
         "--config-dir " + folder.Path("missing") + ": No such file or directory"},
        {{"--config-dir", file, "--port", kDevice, "status"},
         "--config-dir " + file + ": not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const test::CliResult bad = RunArgs(c.args);
        EXPECT_EQ(bad.exit, kExitUsage);
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err, "brivonkt70-ctl: " + c.message + " (see brivonkt70-ctl --help)\n");
        EXPECT_TRUE(port.Opens().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path("missing")));

    const test::CliResult help = Run({"--help"});
    EXPECT_EQ(help.exit, kExitOk);
    EXPECT_EQ(help.out, UsageText());
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(port.Opens().empty());

    const test::CliResult version = Run({"--version"});
    EXPECT_EQ(version.exit, kExitOk);
    EXPECT_EQ(version.out, "brivonkt70-ctl " KT70_PROJECT_VERSION "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(port.Opens().empty());
}

} // namespace
} // namespace kt70
