/*
 * Turns the tool's arguments into a CliOptions, or into one message saying why they are not
 * understood. A Parser walks the list with a single index: options before the command word go to
 * Global, the word itself to Command, which takes the positional arguments and leaves the options
 * after them to CommandOptions. A step that fails stores its message through Fail, and Run then
 * returns no options at all, so half-filled ones never reach the caller. Position matters: a
 * global option placed after the command is refused as unknown for that command.
 */
#include "CliArguments.h"

#include <charconv>
#include <limits>
#include <string_view>

#ifndef KT70_VERSION
// Must be a string literal, because VersionText joins it to its neighbours at compile time.
#define KT70_VERSION "0"
#endif

namespace kt70 {
namespace {

// The defaults and exit codes in this text are typed by hand, so a change to CliOptions or
// CliExit, such as the 500 ms interval, must be repeated here.
constexpr const char* kUsage =
    "usage: brivonkt70-ctl [--port PORT] [--config-dir DIR] [--trace]\n"
    "                      [--server [PATH]] [--station NAME] COMMAND [ARGS]\n"
    "Talks to a BrivonKT70 controller over its serial port, or through its station service.\n"
    "\n"
    "options:\n"
    "  --port PORT       COM<n>, a port number n, or the path of a terminal device such as\n"
    "                    /dev/ttyUSB0 or ./ttyKT70 (a path holds a /)\n"
    "                    (default: ComNum of BrivonKT70.ini; its [Ports] section maps COM<n>\n"
    "                    to a device, else COM<n> is /dev/ttyS<n-1>)\n"
    "  --config-dir DIR  folder of BrivonKT70.ini (default: the program's folder)\n"
    "  --trace           every frame sent (->), reply (<-), unanswered attempt (<x) and\n"
    "                    stale byte thrown away (<#) on standard error, CR shown as \\r\n"
    "  --server [PATH]   every command through the station service (brivonkt70d) that owns\n"
    "                    the port, at the socket PATH (a path holds a /; default: the\n"
    "                    station's socket, $XDG_RUNTIME_DIR/brivonkt70/NAME.sock or else\n"
    "                    /run/brivonkt70/NAME.sock); --trace then shows the messages\n"
    "  --station NAME    the station's name for the default socket (default: the port's\n"
    "                    name, COM<n> or the device's file name, as the service names it)\n"
    "  --help            this text\n"
    "  --version         the tool's name and version\n"
    "\n"
    "commands:\n"
    "  status [--json]     one monitor read; --json: one JSON object of the snapshot fields\n"
    "  read-all FILE       read the settings and patterns TYPE 0..7 into the settings file\n"
    "  write-all FILE [--backup PATH] [--dry-run [--json]]\n"
    "                      load the settings file and write it to the controller; refused\n"
    "                      while a channel irradiates or operates; --backup: read the\n"
    "                      controller's settings first and save them to PATH, writing\n"
    "                      nothing if that fails; --dry-run: read the controller and print\n"
    "                      what the write would change (as diff), writing nothing\n"
    "  diff FILE [FILE2] [--json]\n"
    "                      what writing FILE would change on the controller (read as\n"
    "                      read-all does), or what FILE2 changes against FILE: the active\n"
    "                      TYPE, temperature unit, output mode, buzzer switches, LED\n"
    "                      replacement times and patterns TYPE 0..7, one line per change,\n"
    "                      old -> new; --json: one JSON object\n"
    "  start all|1..4 [--restart]\n"
    "                      leave UV check work, then start all channels or channel n;\n"
    "                      refused while one of them irradiates or operates, unless\n"
    "                      --restart begins its pattern anew\n"
    "  stop [all|1..4]     no argument: the stop command; all: all channels; n: channel n\n"
    "  reset               reset the errors\n"
    "  release             leave UV check and calibration work\n"
    "  monitor [--interval MS] [--count N] [--csv] [--time]\n"
    "                      one line per read every MS milliseconds (500), N times or until\n"
    "                      interrupted; --csv: a header line, then one CSV row per read;\n"
    "                      --time: each line or row begins with the local time of the read\n"
    "                      (ISO 8601 with milliseconds and UTC offset; CSV column \"time\")\n"
    "\n"
    "exit status: 0 ok (diff: no changes), 1 communication failure, 2 usage, 3 refused (a\n"
    "channel irradiates or operates), 4 settings-file error, 5 diff or write-all --dry-run:\n"
    "the settings differ, 6 (--server) the service does not permit this user the command\n";

// A whole text of decimal digits as a number in min..max.
template <typename Number>
std::optional<Number> ParseCount(std::string_view text, Number min, Number max) {
    // The emptiness test comes first because front() needs at least one character. from_chars
    // would take a minus for a signed type, so the sign is refused here for each Number alike.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt; // no sign, no blanks
    }
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Three kinds of bad text end here: "99999" as int16_t overflows and sets error, "12x" stops
    // at the x so end falls short, and "5" with the range 1..4 converts but is too large.
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

// Only text is folded to upper case, so prefix must be given in capitals: "com3" matches "COM",
// but a prefix "com" would match nothing. The folding covers a to z and does not depend on the
// locale.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 32) : text[i];
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Fills exactly one field: device for a path, number otherwise. "COM3", "com3" and "3" all give
// number 3. "COM" alone leaves an empty text and "COM0" lies below the minimum, so both give
// nullopt.
std::optional<CliPort> ParsePort(std::string_view text) {
    CliPort port;
    // Any text with a slash is a path, so "./ttyKT70" and "dev/tty" are devices too; a bare
    // name without one stays a port number, as COM3 always was.
    if (text.find('/') != std::string_view::npos) {
        // Kept as typed and before the COM prefix is looked at, so "COM3/x" is a device too.
        port.device = std::string(text);
        return port;
    }
    if (StartsWithIgnoringCase(text, "COM")) {
        text.remove_prefix(3);
    }
    const auto number = ParseCount<int16_t>(text, int16_t{1}, std::numeric_limits<int16_t>::max());
    if (!number) {
        return std::nullopt;
    }
    port.number = *number;
    return port;
}

// Walks the arguments once, left to right; a step that finds a mistake records it with Fail
// and returns false.
class Parser {
public:
    explicit Parser(const std::vector<std::string>& args) : args_(args) {}

    // Meant for one call per Parser, since the index, the options and the error are not reset.
    ParsedCommandLine Run() {
        // A request for help, then one for the version, wins over everything else on the line,
        // mistakes included.
        for (const std::string& argument : args_) {
            // The whole list is scanned, so --help counts even where a value or a FILE would
            // stand, as in "read-all --help". Only the exact text matches; "--help=x" is left to
            // the option loops, which refuse it.
            if (argument == "--help" || argument == "-h") {
                options_.help = true;
                return {options_, {}};
            }
        }
        // A second pass, so that "--version --help" still prints the help.
        for (const std::string& argument : args_) {
            if (argument == "--version") {
                options_.version = true;
                return {options_, {}};
            }
        }
        // Command does not run after Global has failed, so error_ keeps the first mistake.
        if (!Global() || !Command()) {
            return {std::nullopt, error_};
        }
        return {options_, {}};
    }

private:
    bool AtEnd() const { return next_ >= args_.size(); }
    // Peek and Take index without a check, so callers must test AtEnd() first.
    std::string_view Peek() const { return args_[next_]; }
    std::string_view Take() { return args_[next_++]; }

    // Returns false so that a step can store its message and leave in one statement.
    bool Fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // An option's value: "--name VALUE" or "--name=VALUE".
    bool Value(std::string_view option, std::optional<std::string_view> attached,
               std::string_view& value) {
        // An attached value may be empty, as in "--port=", and is passed on for the caller to
        // judge. A separate value is taken whatever it looks like: in "--port --trace" the text
        // "--trace" becomes the value and then fails as a port.
        if (attached) {
            value = *attached;
        } else if (AtEnd()) {
            return Fail(std::string(option) + " needs a value");
        } else {
            value = Take();
        }
        return true;
    }

    // Splits "--name=value"; a flag must not carry a value.
    static std::string_view SplitOption(std::string_view argument,
                                        std::optional<std::string_view>& attached) {
        // Cuts at the first equals sign, so "--backup=a=b.bk7" gives the value "a=b.bk7". An
        // argument with a single dash is not cut. "--port=" yields a value that is present but
        // empty, which differs from no attached value.
        const size_t equals = argument.find('=');
        if (argument.starts_with("--") && equals != std::string_view::npos) {
            attached = argument.substr(equals + 1);
            return argument.substr(0, equals);
        }
        return argument;
    }

    // The bool itself records that the option was given, so it must start as false in CliOptions
    // for the duplicate test to work.
    bool Flag(std::string_view option, const std::optional<std::string_view>& attached,
              bool& flag) {
        if (attached) {
            return Fail(std::string(option) + " takes no value");
        }
        if (flag) {
            return Fail(std::string(option) + " given twice");
        }
        flag = true;
        return true;
    }

    // Stops at the first argument that does not begin with a dash, which Command then takes as its
    // name. An empty argument stops it too and ends as an unknown command.
    bool Global() {
        bool configDirGiven = false;
        while (!AtEnd() && Peek().starts_with("-")) {
            std::optional<std::string_view> attached;
            const std::string_view option = SplitOption(Take(), attached);
            std::string_view value;
            if (option == "--trace") {
                if (!Flag(option, attached, options_.trace)) {
                    return false;
                }
            } else if (option == "--port") {
                // The optional doubles as the mark that --port was given, because a bad value ends
                // the parse below.
                if (options_.port) {
                    return Fail("--port given twice");
                }
                if (!Value(option, attached, value)) {
                    return false;
                }
                options_.port = ParsePort(value);
                if (!options_.port) {
                    return Fail("bad port \"" + std::string(value) +
                                "\": COM<n>, a number from 1, or a device path such as ./ttyKT70");
                }
            } else if (option == "--server") {
                if (options_.server) {
                    return Fail("--server given twice");
                }
                // Its path is optional: the next argument is one when it holds a slash.
                if (attached) {
                    // Refused because an empty string in options_.server already stands for the
                    // default socket.
                    if (attached->empty()) {
                        return Fail("--server= needs a socket path");
                    }
                    // An attached path needs no slash: "--server=kt.sock" is accepted, while in
                    // "--server kt.sock" the second word is read as the command.
                    options_.server = std::string(*attached);
                } else if (!AtEnd() && Peek().find('/') != std::string_view::npos) {
                    options_.server = std::string(Take());
                } else {
                    options_.server = std::string();
                }
            } else if (option == "--station") {
                // An empty name is refused below, so a non-empty one means the option was already
                // given.
                if (!options_.station.empty()) {
                    return Fail("--station given twice");
                }
                if (!Value(option, attached, value)) {
                    return false;
                }
                // The name becomes the file name NAME.sock of the default socket, so a slash would
                // point into another folder. Testing empty() first keeps front() valid.
                if (value.empty() || value.find('/') != std::string_view::npos ||
                    value.front() == '.') {
                    return Fail("bad station name \"" + std::string(value) +
                                "\": a file name without / that does not begin with a dot");
                }
                options_.station = std::string(value);
            } else if (option == "--config-dir") {
                if (configDirGiven) {
                    return Fail("--config-dir given twice");
                }
                if (!Value(option, attached, value)) {
                    return false;
                }
                if (value.empty()) {
                    return Fail("--config-dir needs a folder");
                }
                options_.configDir = std::string(value);
                configDirGiven = true;
            } else {
                return Fail("unknown option " + std::string(option));
            }
        }
        return true;
    }

    bool Command() {
        if (AtEnd()) {
            return Fail("no command");
        }
        const std::string_view name = Take();
        bool good = false;
        if (name == "status") {
            options_.command = CliCommand::Status;
            good = CommandOptions(name);
        } else if (name == "read-all" || name == "write-all") {
            options_.command = name == "read-all" ? CliCommand::ReadAll : CliCommand::WriteAll;
            // FileArgument must run first, since it reads the --json and --dry-run flags that the
            // second check compares.
            good = FileArgument(name) && WriteAllOptionsAgree();
        } else if (name == "diff") {
            options_.command = CliCommand::Diff;
            good = DiffArguments(name);
        } else if (name == "start" || name == "stop") {
            options_.command = name == "start" ? CliCommand::Start : CliCommand::Stop;
            good = ChannelArgument(name, name == "start");
        } else if (name == "reset" || name == "release") {
            options_.command = name == "reset" ? CliCommand::Reset : CliCommand::Release;
            good = CommandOptions(name);
        } else if (name == "monitor") {
            options_.command = CliCommand::Monitor;
            good = CommandOptions(name);
        } else {
            return Fail("unknown command " + std::string(name));
        }
        // Looks for leftovers only after success, so that an earlier message is not overwritten.
        // In "start 1 2" the channel is 1, the option loop stops at "2", and that is reported
        // here.
        if (good && !AtEnd()) {
            return Fail("unexpected argument \"" + std::string(Peek()) + "\" after " +
                        std::string(name));
        }
        return good;
    }

    // The file must come directly after the command: "write-all --dry-run FILE" is refused. A file
    // whose name begins with a dash can be given with its folder, as "./-old.bk7".
    bool FileArgument(std::string_view command) {
        if (AtEnd() || Peek().empty() || Peek().starts_with("-")) {
            return Fail(std::string(command) + " needs a FILE");
        }
        options_.file = std::string(Take());
        return CommandOptions(command);
    }

    // diff FILE [FILE2] [--json]
    bool DiffArguments(std::string_view command) {
        if (AtEnd() || Peek().empty() || Peek().starts_with("-")) {
            return Fail(std::string(command) + " needs a FILE");
        }
        options_.file = std::string(Take());
        // An empty second argument is not taken, so Command refuses it as unexpected. Taking it
        // would leave file2 empty, which means a comparison with the controller.
        if (!AtEnd() && !Peek().empty() && !Peek().starts_with("-")) {
            options_.file2 = std::string(Take());
        }
        return CommandOptions(command);
    }

    // --json tells how the changes of a dry run are printed; a write prints none.
    bool WriteAllOptionsAgree() {
        // Checked once all options are read, so --json may stand before or after --dry-run.
        if (options_.command == CliCommand::WriteAll && options_.json && !options_.dryRun) {
            return Fail("--json for write-all needs --dry-run");
        }
        return true;
    }

    // Without an argument, stop leaves channel at kNoChannel, which is a different command from
    // "all". An option in the channel's place counts as no channel, so "start --restart 1" is
    // refused.
    bool ChannelArgument(std::string_view command, bool required) {
        if (!AtEnd() && !Peek().starts_with("-")) {
            const std::string_view text = Take();
            if (text == "all") {
                options_.channel = kAllChannels;
            } else if (auto channel = ParseCount<int>(text, 1, 4)) {
                // The range begins at 1, so a typed "0" is refused and kAllChannels comes only
                // from the word "all".
                options_.channel = *channel;
            } else {
                return Fail(std::string(command) + ": bad channel \"" + std::string(text) +
                            "\": all or 1..4");
            }
        } else if (required) {
            return Fail(std::string(command) + " needs a channel: all or 1..4");
        }
        return CommandOptions(command);
    }

    // The options that follow a command; each command accepts only its own.
    bool CommandOptions(std::string_view command) {
        // intervalMs starts at 500, so its value cannot tell whether the option was given; typing
        // 500 twice must fail as well.
        bool intervalGiven = false;
        bool countGiven = false;
        while (!AtEnd() && Peek().starts_with("-")) {
            std::optional<std::string_view> attached;
            const std::string_view option = SplitOption(Take(), attached);
            std::string_view value;
            // The command is tested together with the option, so an option of another command
            // falls through to the last branch: "reset --json" is reported as unknown for reset.
            if (command == "start" && option == "--restart") {
                if (!Flag(option, attached, options_.restart)) {
                    return false;
                }
            } else if ((command == "status" || command == "diff" || command == "write-all") &&
                       option == "--json") {
                if (!Flag(option, attached, options_.json)) {
                    return false;
                }
            } else if (command == "write-all" && option == "--dry-run") {
                if (!Flag(option, attached, options_.dryRun)) {
                    return false;
                }
            } else if (command == "write-all" && option == "--backup") {
                // An empty path is refused below, so a non-empty one marks the option as given.
                if (!options_.backup.empty()) {
                    return Fail("--backup given twice");
                }
                if (!Value(option, attached, value)) {
                    return false;
                }
                if (value.empty()) {
                    return Fail("--backup needs a file");
                }
                options_.backup = std::string(value);
            } else if (command == "monitor" && option == "--csv") {
                if (!Flag(option, attached, options_.csv)) {
                    return false;
                }
            } else if (command == "monitor" && option == "--time") {
                if (!Flag(option, attached, options_.time)) {
                    return false;
                }
            } else if (command == "monitor" && option == "--interval") {
                if (intervalGiven) {
                    return Fail("--interval given twice");
                }
                if (!Value(option, attached, value)) {
                    return false;
                }
                // The whole value must be digits, so "250ms" fails, as does 0.
                const auto ms = ParseCount<int>(value, 1, std::numeric_limits<int>::max());
                if (!ms) {
                    return Fail("bad interval \"" + std::string(value) +
                                "\": milliseconds, 1 or more");
                }
                options_.intervalMs = *ms;
                intervalGiven = true;
            } else if (command == "monitor" && option == "--count") {
                if (countGiven) {
                    return Fail("--count given twice");
                }
                if (!Value(option, attached, value)) {
                    return false;
                }
                // Stored before it is tested: a bad value leaves count empty, which otherwise
                // means reading until stopped, so the failure below must stay.
                options_.count =
                    ParseCount<uint64_t>(value, 1, std::numeric_limits<uint64_t>::max());
                if (!options_.count) {
                    return Fail("bad count \"" + std::string(value) + "\": 1 or more");
                }
                countGiven = true;
            } else {
                return Fail("unknown option " + std::string(option) + " for " +
                            std::string(command));
            }
        }
        return true;
    }

    // A reference, and the views from Peek and Take point into its strings. The list must outlive
    // the parser unchanged, and what options_ keeps is copied into strings of its own.
    const std::vector<std::string>& args_;
    // Index of the first argument not yet taken; it only grows and stops at the size of the list.
    size_t next_ = 0;
    CliOptions options_;
    std::string error_;
};

} // namespace

// The temporary parser lives until the result is returned by value, so nothing in the result
// refers to args.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    return Parser(args).Run();
}

const char* UsageText() {
    return kUsage;
}

const char* VersionText() {
    return "brivonkt70-ctl " KT70_VERSION "\n";
}

} // namespace kt70
