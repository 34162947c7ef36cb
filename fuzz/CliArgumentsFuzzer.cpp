// The command line of brivonkt70-ctl: the input is its arguments, separated by NUL bytes as the
// kernel hands them over. Whatever an operator or a script types, the parser answers with
// options that make sense or with a reason, never both and never neither.

#include "FuzzSupport.h"
#include "cli/CliArguments.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kt70::fuzz {
namespace {

// A NUL ends an argument rather than starting another: "a\0\0b\0" gives "a", "" and "b", with no
// empty argument after the last NUL. Empty input gives no arguments at all.
std::vector<std::string> SplitAtNul(std::string_view data) {
    std::vector<std::string> args;
    while (!data.empty()) {
        const size_t nul = data.find('\0');
        // Without a NUL, nul is npos and substr takes all that is left, so an unterminated last
        // argument is kept.
        args.emplace_back(data.substr(0, nul));
        if (nul == std::string_view::npos) {
            break;
        }
        data.remove_prefix(nul + 1);
    }
    return args;
}

void Parse(const std::vector<std::string>& args) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.options) {
        Require(!parsed.error.empty(), "a refused command line gives no reason");
        return;
    }
    Require(parsed.error.empty(), "an accepted command line also gives an error");
    const CliOptions& o = *parsed.options;
    // Help ends the checks here, so the rules below bind only command lines without it.
    if (o.help) {
        return;
    }
    if (o.port) {
        // Exactly one side must hold: number 3 with an empty device passes, as does number 0 with
        // a device, while 0 with no device or 3 with one fails.
        Require((o.port->number >= 1) != !o.port->device.empty(),
                "a port is neither a number nor a device, or both");
        Require(o.port->device.empty() || o.port->device.find('/') != std::string::npos,
                "a port device is not a path");
    }
    Require(o.channel == kNoChannel || (o.channel >= kAllChannels && o.channel <= 4),
            "a channel outside all and 1..4");
    // These rules read as "if the first part is false, the second must hold": a start must carry a
    // channel, other commands may lack one.
    Require(o.command != CliCommand::Start || o.channel != kNoChannel, "start without a channel");
    Require(o.command == CliCommand::Start || !o.restart,
            "--restart on another command than start");
    Require(o.intervalMs >= 1, "a monitor interval below 1 ms");
    Require(!o.count || *o.count >= 1, "a monitor count below 1");
    const bool takesFile = o.command == CliCommand::ReadAll || o.command == CliCommand::WriteAll ||
                           o.command == CliCommand::Diff;
    // Unequal means right: a command that takes a file has a non-empty one, any other has an empty
    // one.
    Require(takesFile != o.file.empty(), "a file where none belongs, or none where one does");
    Require(o.command == CliCommand::Diff || o.file2.empty(),
            "a second file on another command than diff");
    Require(o.command == CliCommand::WriteAll || (!o.dryRun && o.backup.empty()),
            "--dry-run or --backup on another command than write-all");
    Require(o.command != CliCommand::WriteAll || !o.json || o.dryRun,
            "write-all --json without --dry-run");
}

} // namespace
} // namespace kt70::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The explicit size keeps NUL bytes inside the view, where a plain C string would end at the
    // first.
    kt70::fuzz::Parse(
        kt70::fuzz::SplitAtNul(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
