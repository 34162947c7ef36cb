// brivonkt70-sim: the simulated controller on a pseudo-terminal, for demos, training and tests.

#include "SimCommand.h"
#include "SimController.h"
#include "SimFaults.h"
#include "SimServer.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/signalfd.h>
#include <vector>

#ifndef KT70_VERSION
// Fallback for a build that defines no version; --version then prints "brivonkt70-sim 0".
#define KT70_VERSION "0"
#endif

namespace {

// This text is a printf format, not plain output: its single %s is filled with SimCommandHelp() in
// main. A literal percent sign added here must be written as %%.
constexpr const char* kUsage =
    "usage: brivonkt70-sim [options]\n"
    "Simulates a BrivonKT70 controller on a pseudo-terminal and prints \"ready <device>\" when\n"
    "it serves. Point the console's port at that device (or at --link).\n"
    "\n"
    "options:\n"
    "  --link PATH      keep a symbolic link PATH to the device; removed at exit while it is\n"
    "                   still the link the simulator made\n"
    "  --baud N         pace the line at N baud both ways, 10 bits a byte; 0: none (38400)\n"
    "  --fault CMD      run a fault command at start; repeatable\n"
    "  --seed N         seed of the measurement noise and the garbage fault (1)\n"
    "  --verbose        log every request and reply on standard error\n"
    "  --exit-on-eof    stop when standard input ends (else only quit or a signal stops it)\n"
    "  --help           this text\n"
    "  --version        the simulator's name and version\n"
    "\n"
    "commands, one per line on standard input; each is answered on standard output by one\n"
    "line: \"ok <command>\", \"error <why>\", \"ready <device>\" or the status line:\n"
    "%s"
    "  hangup                 close the device: the program sees it fail\n"
    "  reconnect              a new device; prints \"ready <device>\" and moves --link\n"
    "  status                 one line: device, requests, reply fault, replies queued and\n"
    "                         dropped, TYPE, channels, errors\n"
    "  quit                   stop\n";

// What the command line asked for, filled by ParseArguments and read once by main. The one seed
// goes both to the controller's options and to the reply faults, so a run can be repeated with the
// same number.
struct Arguments {
    kt70::ServerOptions server;
    uint32_t seed = 1;
    // Kept as raw text in the order given; main parses and applies them after the whole command
    // line has been accepted.
    std::vector<std::string> faults;
    bool help = false;
    bool version = false;
};

// The whole text must be the number: "12x" stops at the x, so `end` falls short and the result is
// false. Empty text, a leading space or plus sign, and a number too big for the type fail as well.
// `value` may already be changed on false ("12x" leaves 12), so callers must not go on to use it.
template <typename Number> bool ParseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// False (with a message printed) for a bad command line.
bool ParseArguments(int argc, char** argv, Arguments& arguments) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Steps `i` onto the value, so the loop does not take it for an option next. Without a
        // value `i` stays put, which is why the message below can still name the option through
        // argv[i].
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (option == "--help" || option == "-h") {
            arguments.help = true;
        } else if (option == "--version") {
            arguments.version = true;
        } else if (option == "--verbose") {
            arguments.server.verbose = true;
        } else if (option == "--exit-on-eof") {
            arguments.server.exitOnEof = true;
        } else if (option == "--link" || option == "--baud" || option == "--fault" ||
                   option == "--seed") {
            const char* text = value();
            if (text == nullptr) {
                std::fprintf(stderr, "brivonkt70-sim: %s needs a value\n", argv[i]);
                return false;
            }
            bool good = true;
            if (option == "--link") {
                arguments.server.link = text;
                good = !arguments.server.link.empty();
            } else if (option == "--baud") {
                // Zero passes and turns the pacing off; a negative number is refused here.
                good = ParseNumber(text, arguments.server.baud) && arguments.server.baud >= 0;
            } else if (option == "--seed") {
                good = ParseNumber(text, arguments.seed);
            } else {
                arguments.faults.emplace_back(text);
            }
            if (!good) {
                // By now argv[i] is the value, so the option's name has to come from `option`. A
                // string_view is printed with an explicit length because it does not promise a
                // terminating zero.
                std::fprintf(stderr, "brivonkt70-sim: bad value for %.*s: %s\n",
                             static_cast<int>(option.size()), option.data(), text);
                return false;
            }
        } else {
            std::fprintf(stderr, "brivonkt70-sim: unknown option %s (try --help)\n", argv[i]);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    // Exit status 2 stands for a bad command line, including a bad --fault below; 1 is for a
    // failed signal setup.
    if (!ParseArguments(argc, argv, arguments)) {
        return 2;
    }
    // Looked at only after the whole line has parsed, so --help next to an unknown option still
    // ends with the error. With both --help and --version, the help wins.
    if (arguments.help) {
        std::printf(kUsage, kt70::SimCommandHelp().c_str());
        return 0;
    }
    if (arguments.version) {
        std::printf("brivonkt70-sim %s\n", KT70_VERSION);
        return 0;
    }

    kt70::SimOptions simOptions;
    simOptions.seed = arguments.seed;
    kt70::SimController controller(simOptions);
    kt70::ReplyFaults faults(arguments.seed);
    // Faults are applied in command-line order before the server exists, so they are in place for
    // the first request. The first bad one ends the program.
    for (const std::string& line : arguments.faults) {
        const kt70::ParsedCommand parsed = kt70::ParseSimCommand(line);
        // Two failures end here: text that does not parse, and a command that parses but that
        // ApplyFaultCommand does not take. The message tells them apart by whether a command came
        // back.
        if (!parsed.command || !kt70::ApplyFaultCommand(*parsed.command, controller, faults)) {
            std::fprintf(stderr, "brivonkt70-sim: --fault \"%s\": %s\n", line.c_str(),
                         parsed.command ? "not a fault command" : parsed.error.c_str());
            return 2;
        }
    }

    // The stop signals arrive through a descriptor the serving loop polls, so stopping is an
    // ordinary step of the loop: the link is removed and the device closed on the way out.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocking has to come before signalfd: an unblocked SIGTERM or SIGINT would still take its
    // default action and end the process with no cleanup. Threads started later inherit this mask.
    if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
        std::perror("brivonkt70-sim: sigprocmask");
        return 1;
    }
    // Non-blocking, so a read with no signal pending returns at once instead of holding up the
    // loop that polls it.
    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        std::perror("brivonkt70-sim: signalfd");
        return 1;
    }
    // A closed standard output must not kill the simulator in the middle of a reply.
    std::signal(SIGPIPE, SIG_IGN);

    // Declared after the controller and the faults, so it is destroyed before them. What Run
    // returns becomes the exit status.
    kt70::SimServer server(controller, faults, arguments.server);
    return server.Run(signalFd);
}
