#pragma once

// brivonkt70d's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt70 {

struct StationOptions {
    std::string port;       ///< as given: "COM3" or a device path
    int16_t portNumber = 0; ///< 1 or more for "COM<n>"
    std::string device;     ///< the device path given instead of a port number
    std::string configDir;  ///< empty: $XDG_CONFIG_HOME/BrivonKT70
    std::string station;    ///< empty: the port
    std::string socket;     ///< empty: $XDG_RUNTIME_DIR/brivonkt70/<station>.sock
    bool help = false;
    bool version = false;
};

extern const char* const kStationUsage;

/// The options, or nothing with the reason in `error`.
std::optional<StationOptions> ParseStationArguments(const std::vector<std::string>& args,
                                                    std::string* error);

/// Fills what was left out: the station's name, the configuration folder and the socket path.
/// False with the reason when no default can be found (no $XDG_RUNTIME_DIR for the socket) or the
/// station's name cannot name a file.
bool CompleteStationOptions(StationOptions& options, std::string* error);

} // namespace kt70
