#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt70 {

/// The tool's exit codes; scripts rely on them.
enum CliExit : int {
    kExitOk = 0,
    kExitCommFailure = 1,  ///< the port did not open or an exchange failed
    kExitUsage = 2,        ///< the command line was not understood
    kExitRefused = 3,      ///< a channel irradiates or operates, so nothing was written
    kExitFileError = 4,    ///< a settings file could not be read or written
    kExitDiffers = 5,      ///< diff, write-all --dry-run: the settings compared differ
    kExitNotPermitted = 6, ///< --server: the service does not let this user do it
};

enum class CliCommand { Status, ReadAll, WriteAll, Diff, Start, Stop, Reset, Release, Monitor };

/// The port named by --port: a port number ("COM3" or "3"), or a device path used as it is.
struct CliPort {
    int16_t number = 0; ///< 1 or more when a port number was given
    std::string device; ///< not empty when a device path was given
};

/// Channel argument of start and stop.
inline constexpr int kNoChannel = -1;  ///< stop without an argument
inline constexpr int kAllChannels = 0; ///< "all"

struct CliOptions {
    // Global options.
    std::optional<CliPort> port; ///< empty: the port of the INI file
    std::string configDir;       ///< empty: the executable's folder
    bool trace = false;
    /// --server: through the station service instead of the port; the socket's path, empty for
    /// the station's default socket.
    std::optional<std::string> server;
    std::string station;  ///< --station: the station's name; empty: the port's name
    bool help = false;    ///< print the usage text and do nothing else
    bool version = false; ///< print the name and version and do nothing else

    CliCommand command = CliCommand::Status;
    bool json = false;             ///< status --json, diff --json, write-all --dry-run --json
    std::string file;              ///< read-all / write-all / diff
    std::string file2;             ///< diff FILE1 FILE2; empty: diff against the controller
    std::string backup;            ///< write-all --backup PATH
    bool dryRun = false;           ///< write-all --dry-run
    int channel = kNoChannel;      ///< start / stop: kAllChannels or 1..4
    bool restart = false;          ///< start --restart: also a channel that already runs
    int intervalMs = 500;          ///< monitor
    std::optional<uint64_t> count; ///< monitor; empty: until stopped
    bool csv = false;              ///< monitor --csv
    bool time = false;             ///< monitor --time: each read stamped with the local time
};

/// The options, or why the command line is not understood.
struct ParsedCommandLine {
    std::optional<CliOptions> options;
    std::string error;
};

/// Parses the arguments that follow the program name. Pure: no I/O, never exits, never throws
/// on any input (only std::bad_alloc can escape).
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

/// The usage text, ending in a line break.
const char* UsageText();

/// What --version prints: the tool's name and the project's version, ending in a line break.
const char* VersionText();

} // namespace kt70
