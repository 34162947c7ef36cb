#pragma once

// brivonkt70d's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt70 {

struct StationOptions {
    std::string port;           ///< as given: "COM3" or a device path
    int16_t portNumber = 0;     ///< 1 or more for "COM<n>"
    std::string device;         ///< the device path given instead of a port number
    std::string configDir;      ///< empty: $XDG_CONFIG_HOME/BrivonKT70
    std::string station;        ///< empty: the port
    std::string socket;         ///< empty: $XDG_RUNTIME_DIR/brivonkt70/<station>.sock
    std::string metricsAddress; ///< where /metrics listens: an IPv4 or IPv6 address
    int metricsPort = 0;        ///< 0: no metrics
    bool help = false;
    bool version = false;
};

extern const char* const kStationUsage;

/// The options, or nothing with the reason in `error`.
std::optional<StationOptions> ParseStationArguments(const std::vector<std::string>& args,
                                                    std::string* error);

/// --metrics [ADDRESS:]PORT: "9170" and ":9170" listen on 127.0.0.1, "0.0.0.0:9170" on every
/// IPv4 address, "[::1]:9170" on an IPv6 address. False with the reason for anything else.
bool ParseMetricsEndpoint(const std::string& text, std::string* address, int* port,
                          std::string* error);

/// Fills what was left out: the station's name, the configuration folder and the socket path.
/// False with the reason when no default can be found (no $XDG_RUNTIME_DIR for the socket) or the
/// station's name cannot name a file.
bool CompleteStationOptions(StationOptions& options, std::string* error);

} // namespace kt70
