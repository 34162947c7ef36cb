/*
 * Turns a control line into a SimCommand and carries out those that act on the simulated machine
 * or its replies. ParseSimCommand splits the line, tries the names without argument, then those
 * with one number, then interlock and the channel commands, and gives either a command or a
 * reason. ApplyFaultCommand takes the parsed command and returns false for the kinds its caller
 * has to handle itself.
 */
#include "SimCommand.h"

#include "SimController.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace kt70 {
namespace {

// The views point into `line`, so they are valid only as long as its characters are. A run of
// blanks counts as one separator: "warn  2 temp" gives warn, 2 and temp.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        const size_t begin = line.find_first_not_of(" \t\r\n", at);
        if (begin == std::string_view::npos) {
            break;
        }
        // The last word may have no blank after it; find_first_of then returns npos, which min
        // turns into the line's length.
        const size_t end = std::min(line.find_first_of(" \t\r\n", begin), line.size());
        words.push_back(line.substr(begin, end - begin));
        at = end;
    }
    return words;
}

// The whole text must be a number within lowest..highest, both included. from_chars stops at the
// first character that does not fit, so the check of `end` refuses "12x". It takes no leading plus
// sign or blank, and a value too large for int comes back as an error.
std::optional<int> Number(std::string_view text, int lowest, int highest) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest ||
        value > highest) {
        return std::nullopt;
    }
    return value;
}

ParsedCommand Fail(std::string why) {
    return {std::nullopt, std::move(why)};
}

ParsedCommand Make(SimCommand command) {
    return {command, {}};
}

} // namespace

// Names must match exactly, in lower case. On success the reason is empty; on failure there is no
// command.
ParsedCommand ParseSimCommand(std::string_view line) {
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) {
        return Fail("empty command");
    }
    const std::string_view name = words[0];
    const size_t arguments = words.size() - 1;
    using Kind = SimCommand::Kind;

    struct Plain {
        std::string_view name;
        Kind kind;
        ReplyFault fault;
    };
    // "normal" is a Reply with fault None, which ApplyFaultCommand turns into clearing the reply
    // faults.
    static constexpr Plain kPlain[] = {
        {"silence", Kind::Reply, ReplyFault::Silence},
        {"no-dollar", Kind::Reply, ReplyFault::NoDollar},
        {"late-cr", Kind::Reply, ReplyFault::LateCr},
        {"garbage", Kind::Reply, ReplyFault::Garbage},
        {"normal", Kind::Reply, ReplyFault::None},
        {"clear", Kind::Clear, ReplyFault::None},
        {"hangup", Kind::HangUp, ReplyFault::None},
        {"reconnect", Kind::Reconnect, ReplyFault::None},
        {"status", Kind::Status, ReplyFault::None},
        {"quit", Kind::Quit, ReplyFault::None},
    };
    for (const Plain& plain : kPlain) {
        if (name == plain.name) {
            if (arguments != 0) {
                return Fail(std::string(name) + " takes no argument");
            }
            SimCommand command;
            command.kind = plain.kind;
            command.fault = plain.fault;
            return Make(command);
        }
    }

    SimCommand command;
    struct Counted {
        std::string_view name;
        Kind kind;
        ReplyFault fault;
        int lowest;
        int highest;
        const char* usage;
    };
    // The limits are inclusive: "late 60000" passes, while "late 60001" and "pieces 0" give the
    // usage text.
    static constexpr Counted kCounted[] = {
        {"pieces", Kind::Reply, ReplyFault::Pieces, 1, 1000000, "usage: pieces N (N >= 1)"},
        {"late", Kind::Reply, ReplyFault::Late, 0, 60000, "usage: late MS (0..60000)"},
        {"fail-after", Kind::FailAfter, ReplyFault::None, 0, 1000000,
         "usage: fail-after N (N >= 0)"},
    };
    for (const Counted& counted : kCounted) {
        if (name != counted.name) {
            continue;
        }
        // words[1] exists only when there is an argument, so the count is tested first; a wrong
        // count and a bad number end in the same usage text.
        const std::optional<int> number =
            arguments == 1 ? Number(words[1], counted.lowest, counted.highest) : std::nullopt;
        if (!number) {
            return Fail(counted.usage);
        }
        command.kind = counted.kind;
        command.fault = counted.fault;
        command.number = *number;
        return Make(command);
    }
    if (name == "interlock") {
        if (arguments != 1 || (words[1] != "open" && words[1] != "closed")) {
            return Fail("usage: interlock open|closed");
        }
        command.kind = Kind::Interlock;
        command.open = words[1] == "open";
        return Make(command);
    }

    // The rest name a channel first.
    const std::optional<int> channel =
        arguments >= 1 ? Number(words[1], 1, limits::kChannelCount) : std::nullopt;
    // A missing or bad channel is not refused yet, since the name may be unknown and that is then
    // the error to report. The 0 is no channel: each command below refuses the line when `channel`
    // is empty.
    command.number = channel.value_or(0);
    if (name == "error") {
        const std::optional<ChannelError> error =
            arguments == 2 ? ChannelErrorFromText(words[2]) : std::nullopt;
        if (!channel || !error) {
            return Fail("usage: error CH E10|E40|E50|E00|E30|E20|E60 (CH 1..4)");
        }
        command.kind = Kind::Error;
        command.error = *error;
        return Make(command);
    }
    if (name == "warn") {
        if (!channel || arguments != 2 || (words[2] != "temp" && words[2] != "second")) {
            return Fail("usage: warn CH temp|second (CH 1..4)");
        }
        command.kind = Kind::Warn;
        command.warning = words[2] == "temp" ? ChannelWarning::Temperature : ChannelWarning::Second;
        return Make(command);
    }
    if (name == "disconnect" || name == "connect") {
        if (!channel || arguments != 1) {
            return Fail("usage: " + std::string(name) + " CH (CH 1..4)");
        }
        command.kind = name == "connect" ? Kind::Connect : Kind::Disconnect;
        return Make(command);
    }
    return Fail("unknown command: " + std::string(name));
}

// Numbers are passed on without a range check here, so a command not made by ParseSimCommand must
// already hold a channel of 1..4.
bool ApplyFaultCommand(const SimCommand& command, SimController& controller, ReplyFaults& faults) {
    SimMachine& machine = controller.Machine();
    switch (command.kind) {
    case SimCommand::Kind::Reply:
        if (command.fault == ReplyFault::None) {
            faults.Clear();
        } else {
            faults.Set(command.fault, command.number);
        }
        return true;
    case SimCommand::Kind::FailAfter:
        faults.FailAfter(command.number);
        return true;
    case SimCommand::Kind::Error:
        machine.RaiseError(command.number, command.error);
        return true;
    case SimCommand::Kind::Warn:
        machine.RaiseWarning(command.number, command.warning);
        return true;
    case SimCommand::Kind::Disconnect:
    case SimCommand::Kind::Connect:
        machine.SetConnected(command.number, command.kind == SimCommand::Kind::Connect);
        return true;
    case SimCommand::Kind::Interlock:
        machine.SetInterlockOpen(command.open);
        return true;
    case SimCommand::Kind::Clear:
        // "normal" makes only this first call; errors, warnings, connections and the interlock
        // contact belong to the machine and need the second.
        faults.Clear();
        machine.ClearFaults();
        return true;
    case SimCommand::Kind::HangUp:
    case SimCommand::Kind::Reconnect:
    case SimCommand::Kind::Status:
    case SimCommand::Kind::Quit:
        // The caller must act on these itself, as LoopbackPort::Command does for HangUp before it
        // calls here.
        break;
    }
    return false;
}

// This text is separate from the tables in ParseSimCommand, so a new command or a changed range
// needs an edit here too. It lists only what ApplyFaultCommand carries out; hangup, reconnect,
// status and quit are left to the caller.
std::string SimCommandHelp() {
    return "  silence                no reply at all\n"
           "  no-dollar              a refusal (no \"$\") instead of each reply\n"
           "  pieces N               each reply in pieces of N bytes\n"
           "  late-cr                the final CR only after the console's reads of an attempt\n"
           "  late MS                the next reply MS ms late (the ones after it queue behind)\n"
           "  garbage                random printable bytes before each reply\n"
           "  fail-after N           the next N requests answered normally, then the fault\n"
           "  normal                 replies as they are again\n"
           "  error CH CODE          CODE: E10 E40 E50 E00 E30 E20 E60; stops the channel\n"
           "  warn CH temp|second    raise a warning of the channel\n"
           "  disconnect CH          the channel's LED unplugged; connect CH plugs it back\n"
           "  interlock open|closed  open stops irradiating channels with E00 while the\n"
           "                         interlock is on\n"
           "  clear                  all faults undone (replies, errors, warnings, connections,\n"
           "                         interlock contact)\n";
}

} // namespace kt70
