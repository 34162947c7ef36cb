// The operator's commands and the port: the frames each command sends, the messages of a failed
// exchange, and how the port is chosen and reported when it does not open.

#include "CliFixture.h"
#include "ScriptedPort.h"

#include "comm/RequestBuilders.h"

#include <gtest/gtest.h>

#include "model/ParameterSet.h"
#include "model/SettingsFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace kt70 {
namespace {

using Frames = std::vector<std::string>;

/// The system's text for an errno as it reads after a colon: "no such file or directory".
std::string Phrase(int error) {
    // Copied into a string because strerror may reuse its buffer at the next call.
    std::string text = std::strerror(error);
    // Only the first letter changes. The cast to unsigned char is needed because tolower is
    // undefined for negative values other than EOF, which a plain char can hold.
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Puts the parts one after the other in the order given, so an expected sequence can be built from
// the shared pieces below.
Frames Join(std::initializer_list<Frames> parts) {
    Frames all;
    for (const Frames& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The requests of one monitor read, in order. Start and release send them first, because the reply
// decides what follows: a refusal, a release, or a release with a reset.
const Frames kMonitorRead = {BuildReadStatusBlock(), BuildReadSettingsCalibBlock()};
// The order counts, since tests compare complete frame lists. The failure test also relies on the
// length of 3 to place its faults.
const Frames kRelease = {BuildWriteCheckMode(false), BuildWriteTuningSelect(false),
                         BuildWriteCheckSelect(false)};
// The reset comes after the three release frames. It is built from kRelease, which therefore has
// to be defined above it.
const Frames kReleaseWithReset = Join({kRelease, {BuildWriteReset(true)}});

using CliOperator = test::CliFixture;

// A start writes false to the start line and then true, so the line changes to true whatever it
// held before.
TEST_F(CliOperator, StartReleasesFirstThenDrivesTheStartLine) {
    struct Case {
        std::vector<std::string> args;
        const char* pendingError; // a channel error makes the controller ask for a reset
        Frames frames;
        std::vector<int> irradiating;
    };
    // In the last case the error is on channel 3 while channel 1 is started: the reset request
    // concerns the whole controller, so the release includes the reset all the same.
    const Case cases[] = {
        {{"start", "2"},
         nullptr,
         Join({kMonitorRead,
               kRelease,
               {BuildWriteChannelStart(2, false), BuildWriteChannelStart(2, true)}}),
         {2}},
        {{"start", "all"},
         nullptr,
         Join({kMonitorRead, kRelease, {BuildWriteStartAll(false), BuildWriteStartAll(true)}}),
         {1, 2, 3, 4}},
        {{"start", "1"},
         "error 3 E10",
         Join({kMonitorRead,
               kReleaseWithReset,
               {BuildWriteChannelStart(1, false), BuildWriteChannelStart(1, true)}}),
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // Ends what the case before started, since a start on a running channel is refused. It
        // goes over the fixture's own line and adds no frame to the tool's port.
        ASSERT_EQ(setup.StopAll(), 0);
        if (c.pendingError != nullptr) {
            ASSERT_TRUE(port.Command(c.pendingError));
        }
        // Also drops the frames of the case before.
        port.ClearFrames();
        const test::CliResult result = Run(c.args);
        EXPECT_EQ(result.exit, kExitOk) << result.err;
        EXPECT_EQ(result.out + result.err, "");
        EXPECT_EQ(port.Frames(), c.frames);
        // Goes through all four channels, so a channel that started without being asked for is
        // found too.
        for (int channel = 1; channel <= 4; ++channel) {
            const bool expected = std::find(c.irradiating.begin(), c.irradiating.end(), channel) !=
                                  c.irradiating.end();
            EXPECT_EQ(sim.Machine().Irradiating(channel), expected) << "CH" << channel;
        }
    }
}

// A start on a running channel would begin its pattern again from the first step: refused
// after the read, before anything is written, unless --restart asks for it.
TEST_F(CliOperator, ARunningChannelStartsAgainOnlyWithRestart) {
    // Exactly the frames of a start on an idle channel: --restart lifts the refusal and changes
    // nothing in what is sent.
    const Frames startTwo =
        Join({kMonitorRead,
              kRelease,
              {BuildWriteChannelStart(2, false), BuildWriteChannelStart(2, true)}});
    struct Case {
        std::vector<std::string> args;
        int exit;
        Frames frames;
        std::string err;
    };
    // CH2 and CH3 run in each case. "start all" is refused with both named, while "start 1" goes
    // through because only the channels to be started count. A refused start has sent the two
    // reads and nothing more.
    const Case cases[] = {
        {{"start", "2"},
         kExitRefused,
         kMonitorRead,
         "brivonkt70-ctl: refused: CH2 irradiating; nothing was written (--restart starts "
         "anew)\n"},
        {{"start", "all"},
         kExitRefused,
         kMonitorRead,
         "brivonkt70-ctl: refused: CH2 irradiating, CH3 irradiating; nothing was written "
         "(--restart starts anew)\n"},
        {{"start", "1"},
         kExitOk,
         Join({kMonitorRead,
               kRelease,
               {BuildWriteChannelStart(1, false), BuildWriteChannelStart(1, true)}}),
         ""},
        {{"start", "2", "--restart"}, kExitOk, startTwo, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
        // Brings each case to the same state, as the one before may have started CH1 or begun CH2
        // again.
        ASSERT_EQ(setup.StopAll(), 0);
        ASSERT_EQ(setup.StartChannel(2), 0);
        ASSERT_EQ(setup.StartChannel(3), 0);
        port.ClearFrames();
        const test::CliResult result = Run(c.args);
        EXPECT_EQ(result.exit, c.exit);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(port.Frames(), c.frames);
        // Holds for the refused cases as well as the others: a refusal leaves the running channel
        // alone.
        EXPECT_TRUE(sim.Machine().Irradiating(2));
    }
}

TEST_F(CliOperator, StopResetAndReleaseSendTheirFrames) {
    struct Case {
        std::vector<std::string> args;
        Frames frames;
    };
    // The three forms of stop use different frames: plain "stop" sends the stop command, "all"
    // takes the common start line back and a number takes back that channel's line. Only release
    // reads first.
    const Case cases[] = {
        {{"stop"}, {BuildWriteStop(true)}},
        {{"stop", "all"}, {BuildWriteStartAll(false)}},
        {{"stop", "4"}, {BuildWriteChannelStart(4, false)}},
        {{"reset"}, {BuildWriteReset(true)}},
        {{"release"}, Join({kMonitorRead, kRelease})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        port.ClearFrames();
        const test::CliResult result = Run(c.args);
        EXPECT_EQ(result.exit, kExitOk) << result.err;
        EXPECT_EQ(result.out + result.err, "");
        EXPECT_EQ(port.Frames(), c.frames);
    }

    // The controller's reset request reaches the release through the read before it.
    ASSERT_TRUE(port.Command("error 2 E40"));
    // The frames of the last case in the loop are still recorded.
    port.ClearFrames();
    EXPECT_EQ(Run({"release"}).exit, kExitOk);
    EXPECT_EQ(port.Frames(), Join({kMonitorRead, kReleaseWithReset}));
    // The 1 is CH2 counted from 0. The snapshot comes over the fixture's own line, so it shows the
    // controller's state and not what the tool reports.
    EXPECT_EQ(ReadSnapshot().ErrorFlags[4 + 1], 0) << "the reset cleared the error";
}

TEST_F(CliOperator, AFailedExchangeNamesTheOperationAndTheReason) {
    struct Case {
        std::vector<std::string> args;
        const char* fault;
        // How many exchanges succeed before the fault sets in; this chooses the request that
        // fails.
        int answered;
        const char* message;
    };
    // The simulator refuses on command with its code 09.
    const char* kRefused = "the controller refused the request (code 09)";
    // The counts follow from the frame order, two reads and then three release frames. For "start
    // 3", 2 answers let the first release frame fail and 5 the first start frame; for "start all",
    // 6 answers let the second start frame fail. For write-all, 0 hits the status flags read at
    // its beginning, and 20 falls among the writes.
    const Case cases[] = {
        {{"status"}, "silence", 0, "reading the status failed: no reply from the controller"},
        {{"status", "--json"}, "no-dollar", 1, "reading the status failed: "},
        {{"start", "3"}, "no-dollar", 2, "releasing UV check work failed: "},
        {{"start", "3"}, "no-dollar", 5, "starting CH3 failed: "},
        {{"start", "all"}, "silence", 6, "starting all channels failed: no reply"},
        {{"stop"}, "no-dollar", 0, "the stop command failed: "},
        {{"stop", "all"}, "silence", 0, "stopping all channels failed: no reply"},
        {{"stop", "2"}, "no-dollar", 0, "stopping CH2 failed: "},
        {{"reset"}, "silence", 0, "resetting the errors failed: no reply"},
        {{"release"}, "silence", 3, "releasing UV check work failed: no reply"},
        {{"write-all", "settings.bk7"}, "silence", 0, "reading the status flags failed: "},
        {{"write-all", "settings.bk7"}, "no-dollar", 20, "writing the settings failed: "},
    };
    ParameterModel model;
    // The write-all cases need a file that loads, or they would end with a file error before any
    // exchange.
    model.InitWorkingSet();
    std::string reason;
    ASSERT_TRUE(WriteSettingsFile(model.WorkingSet, folder.Path("settings.bk7"), &reason));
    // A copy of the case, because the file name in its arguments is replaced by the full path
    // below.
    for (Case c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.fault + " after " + std::to_string(c.answered));
        if (c.args.front() == "write-all") {
            c.args.back() = folder.Path(c.args.back());
        }
        // Held as a std::string so that the comparison with "no-dollar" further down compares text
        // and not pointers.
        const std::string fault = c.fault;
        ASSERT_TRUE(port.Command(fault));
        ASSERT_TRUE(port.Command("fail-after " + std::to_string(c.answered)));
        const test::CliResult result = Run(c.args);
        EXPECT_EQ(result.exit, kExitCommFailure);
        const std::string expected = std::string("brivonkt70-ctl: ") + c.message;
        EXPECT_EQ(result.err.rfind(expected, 0), 0u) << result.err;
        // The expected messages of these cases end at the colon; the reason after it is checked
        // here. The silence cases are not to mention a refusal code and are left out.
        if (fault == "no-dollar") {
            EXPECT_NE(result.err.find(kRefused), std::string::npos) << result.err;
        }
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line";
        ASSERT_TRUE(port.Command("normal"));
        // Should a start have taken effect although its exchange failed, the channel would still
        // run and the next start would be refused instead of reaching its fault.
        ASSERT_EQ(setup.StopAll(), 0);
    }
}

using CliPort = test::CliFixture;

TEST_F(CliPort, ThePortComesFromTheOptionOrTheIniFile) {
    // CRLF line ends here and plain LF in the next file: both have to be read.
    folder.Write("mapped/BrivonKT70.ini", "[BaudRate]\r\nComNum=3\r\n[Ports]\r\n"
                                          "COM3=/dev/serial/by-id/kt70\r\n");
    // The fixture names this folder as the program's, so the file is used when --config-dir is
    // absent. ComNum=4.5 counts as COM4.
    folder.Write("BrivonKT70.ini", "[BaudRate]\nComNum=4.5\n"); // beside the program
    const std::string mappedDir = folder.Path("mapped");
    std::filesystem::create_directory(folder.Path("empty"));
    struct Case {
        std::vector<std::string> args;
        std::string device;
    };
    // A COM number without a mapping becomes /dev/ttyS with one less: 2 gives ttyS1, 4 gives
    // ttyS3. A mapping in [Ports] goes before that rule, --port goes before ComNum, and a device
    // path is taken as it stands. With no INI file at all the port is COM1, so ttyS0.
    const Case cases[] = {
        {{"--config-dir", mappedDir, "status"}, "/dev/serial/by-id/kt70"},
        {{"--config-dir", mappedDir, "--port", "COM3", "status"}, "/dev/serial/by-id/kt70"},
        {{"--config-dir", mappedDir, "--port", "2", "status"}, "/dev/ttyS1"},
        {{"--config-dir", mappedDir, "--port", "/dev/ttyACM0", "status"}, "/dev/ttyACM0"},
        {{"--config-dir", mappedDir, "--port", "./ttyKT70", "status"}, "./ttyKT70"},
        {{"status"}, "/dev/ttyS3"},
        {{"--config-dir", folder.Path("empty"), "status"}, "/dev/ttyS0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // RunArgs and not Run, which would put a --port of its own in front and hide the choice
        // under test.
        const test::CliResult result = RunArgs(c.args);
        EXPECT_EQ(result.exit, kExitOk) << result.err;
        ASSERT_FALSE(port.Opens().empty());
        EXPECT_EQ(port.Opens().back(), c.device);
    }
}

TEST_F(CliPort, APortThatDoesNotOpenIsReportedWithItsNameDeviceAndReason) {
    // No INI file is written in this test; the message names the place where a mapping would go.
    const std::string ini = folder.Path("BrivonKT70.ini");
    struct Case {
        std::vector<std::string> args;
        int error;
        std::string message;
    };
    // A COM name is reported together with the device it stands for, a path alone. The advice
    // depends on the error, and the [Ports] section is mentioned only for COM names, since a path
    // given directly has no mapping to correct.
    const Case cases[] = {
        {{"--port", "/dev/ttyUSB3", "status"},
         ENOENT,
         "cannot open /dev/ttyUSB3: " + Phrase(ENOENT)},
        {{"--port", "COM2", "start", "1"},
         EACCES,
         "cannot open COM2 (/dev/ttyS1): " + Phrase(EACCES) +
             "; you need access to the device, e.g. membership of the dialout group"},
        {{"--port", "/dev/ttyUSB0", "monitor"},
         EBUSY,
         "cannot open /dev/ttyUSB0: " + Phrase(EBUSY) + "; another program uses the port"},
        {{"--port", "./notes.txt", "status"},
         ENOTTY,
         "cannot open ./notes.txt: not a terminal device; a port must be a serial device, such "
         "as /dev/ttyUSB0"},
        {{"--port", "COM6", "monitor"},
         ENOTTY,
         "cannot open COM6 (/dev/ttyS5): not a terminal device; a port must be a serial device, "
         "such as /dev/ttyUSB0; correct COM6 in the [Ports] section of " +
             ini},
        {{"--port", "/tmp", "reset"},
         EISDIR,
         "cannot open /tmp: " + Phrase(EISDIR) +
             "; a port must be a serial device, such as /dev/ttyUSB0"},
        {{"--port", "5", "read-all", "x.bk7"},
         ENOENT,
         "cannot open COM5 (/dev/ttyS4): " + Phrase(ENOENT) +
             "; map COM5 to a device in the [Ports] section of " + ini +
             ", or give --port with a device path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new port for each case, so the check for writes at the end covers this run alone.
        test::ScriptedPort refusing;
        refusing.openError = c.error;
        std::ostringstream out;
        std::ostringstream err;
        // Called directly because the fixture's Run uses the simulator's port, which would open.
        EXPECT_EQ(RunCommandLine(c.args, refusing, out, err, environment), kExitCommFailure);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "brivonkt70-ctl: " + c.message + "\n");
        EXPECT_TRUE(refusing.writes.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path("x.bk7")));
}

} // namespace
} // namespace kt70
