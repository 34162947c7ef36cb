#pragma once

// The simulator's control commands, one line each (standard input of brivonkt70-sim, its
// --fault options, LoopbackPort::Command in tests):
//
//   silence | no-dollar | late-cr | garbage | pieces N   spoil every reply from now on
//   late MS              the next reply only after MS ms (those after it queue behind it)
//   fail-after N         the next N requests are answered normally, then the chosen fault applies
//   normal               replies as they are again
//   error CH CODE        CODE one of E10 E40 E50 E00 E30 E20 E60; stops the channel
//   warn CH temp|second  the channel's temperature or second warning
//   disconnect CH | connect CH
//   interlock open|closed
//   clear                every fault above undone: normal replies, all channels connected,
//                        interlock closed, errors and warnings gone
//   hangup | reconnect | status | quit   for the transport (see brivonkt70-sim --help)

#include "SimFaults.h"
#include "SimMachine.h"

#include <optional>
#include <string>
#include <string_view>

namespace kt70 {

class SimController;

struct SimCommand {
    enum class Kind {
        Reply,     ///< fault (and number: the piece size)
        FailAfter, ///< number: requests still answered normally
        Error,     ///< number: channel; error
        Warn,      ///< number: channel; warning
        Disconnect,
        Connect,
        Interlock, ///< open
        Clear,
        HangUp,
        Reconnect,
        Status,
        Quit,
    };
    Kind kind = Kind::Status;
    ReplyFault fault = ReplyFault::None;
    int number = 0;
    ChannelError error = ChannelError::E10;
    ChannelWarning warning = ChannelWarning::Temperature;
    bool open = false;
};

/// A command, or why the line is not one.
struct ParsedCommand {
    std::optional<SimCommand> command;
    std::string error;
};
ParsedCommand ParseSimCommand(std::string_view line);

/// Carries out a fault command. False for the transport's own commands (hangup, reconnect,
/// status, quit), which it leaves alone.
bool ApplyFaultCommand(const SimCommand& command, SimController& controller, ReplyFaults& faults);

/// The command list for a usage text, one command per line.
std::string SimCommandHelp();

} // namespace kt70
