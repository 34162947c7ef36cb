/*
 * Turns the daemon's argument list into StationOptions and fills the gaps with defaults. Parsing
 * comes first: it collects raw strings, checks the metrics endpoint and sorts the port into a
 * number or a device path. CompleteStationOptions then derives what is still empty from the port
 * and the environment, so it needs the port fields already set. Each parser reports failure by an
 * empty or false result with a sentence in the caller's error string, which must not be null. The
 * helpers accept a text only when the number fills it to its end.
 */
#include "StationArguments.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace kt70 {

const char* const kStationUsage =
    "usage: brivonkt70d --port COM<n>|PATH [--config-dir DIR] [--station NAME] [--socket PATH]\n"
    "                   [--metrics [ADDRESS:]PORT]\n"
    "Owns the controller's serial line and serves its clients over a Unix socket (JSON-RPC 2.0,\n"
    "one message per line). Runs in the foreground and logs to standard error.\n"
    "\n"
    "  --port COM<n>|PATH  the controller's port: a port number mapped in the INI's [Ports],\n"
    "                      or a device path\n"
    "  --config-dir DIR    BrivonKT70.ini and brivonkt70d.roles ($XDG_CONFIG_HOME/BrivonKT70)\n"
    "  --station NAME      the station's name: socket and record files (the port's name)\n"
    "  --socket PATH       the socket ($XDG_RUNTIME_DIR/brivonkt70/NAME.sock)\n"
    "  --metrics [ADDRESS:]PORT\n"
    "                      serve Prometheus metrics at http://ADDRESS:PORT/metrics (off;\n"
    "                      ADDRESS 127.0.0.1 unless given, 0.0.0.0 for every address)\n"
    "  --help, --version\n";

namespace {

// Accepts the prefix in all capitals or all small letters, so "Com3" is no port number. At least
// four characters are required, which leaves one or more behind the prefix. "COM12x" fails because
// parsing stops before the end, "COM256" because of the range. The limit of 255 also keeps the
// cast to int16_t exact.
std::optional<int16_t> ComNumber(const std::string& text) {
    if (text.size() < 4 || (text.compare(0, 3, "COM") != 0 && text.compare(0, 3, "com") != 0)) {
        return std::nullopt;
    }
    int value = 0;
    const char* begin = text.data() + 3;
    const char* end = text.data() + text.size();
    const auto [stop, failed] = std::from_chars(begin, end, value);
    if (failed != std::errc() || stop != end || value < 1 || value > 255) {
        return std::nullopt;
    }
    return static_cast<int16_t>(value);
}

// Both bounds are inclusive. A number too large for int is reported by from_chars and refused like
// any other bad text; a leading space or plus sign is refused too.
std::optional<int> Number(std::string_view text, int lowest, int highest) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failed] = std::from_chars(text.data(), end, value);
    if (text.empty() || failed != std::errc() || stop != end || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

bool IsIpv4(std::string_view text) {
    for (int part = 0; part < 4; ++part) {
        const size_t dot = text.find('.');
        const std::string_view number = text.substr(0, dot);
        if (number.empty() || number.size() > 3 || !Number(number, 0, 255)) {
            return false;
        }
        // The last part must have no dot behind it and the three before it must have one. "1.2.3"
        // fails at part 2, where no dot is found; "1.2.3.4.5" fails at part 3, where one still is.
        if ((dot == std::string_view::npos) != (part == 3)) {
            return false; // fewer or more than four parts
        }
        text.remove_prefix(dot == std::string_view::npos ? text.size() : dot + 1);
    }
    return true;
}

// Hexadecimal groups and colons (and the dotted tail of a mapped IPv4 address): the bind itself
// judges the rest.
bool LooksLikeIpv6(std::string_view text) {
    return text.find(':') != std::string_view::npos &&
           text.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
}

} // namespace

// Values are stored as they come, so an option given twice keeps its last value. They are checked
// after the loop, which means an unknown option is an error even next to --help.
std::optional<StationOptions> ParseStationArguments(const std::vector<std::string>& args,
                                                    std::string* error) {
    StationOptions options;
    std::string metrics;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--version") {
            options.version = true;
            continue;
        }
        // The metrics text goes to a local string because it is split into address and port later;
        // the other values land in the options directly.
        std::string* target = option == "--port"         ? &options.port
                              : option == "--config-dir" ? &options.configDir
                              : option == "--station"    ? &options.station
                              : option == "--socket"     ? &options.socket
                              : option == "--metrics"    ? &metrics
                                                         : nullptr;
        if (target == nullptr) {
            *error = "unknown option " + option;
            return std::nullopt;
        }
        // The next argument is taken as the value whatever it looks like, even if it begins with
        // dashes. An empty one counts as missing, so an empty field later means that the option
        // was not given.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            *error = option + " needs a value";
            return std::nullopt;
        }
        *target = args[++i];
    }
    // Help and version return before the checks below, so they work without --port.
    if (options.help || options.version) {
        return options;
    }
    if (!metrics.empty() &&
        !ParseMetricsEndpoint(metrics, &options.metricsAddress, &options.metricsPort, error)) {
        return std::nullopt;
    }
    if (options.port.empty()) {
        *error = "--port is required";
        return std::nullopt;
    }
    // The port's name is rebuilt from the number, so "com3" and "COM03" both become "COM3" and
    // lead to the same default station name. The device stays empty here, which is how
    // CompleteStationOptions tells the two kinds of port apart.
    if (const auto number = ComNumber(options.port)) {
        options.portNumber = *number;
        options.port = "COM" + std::to_string(*number);
    } else if (options.port.front() == '/') {
        options.device = options.port;
    } else {
        *error = "--port takes COM<n> (1..255) or a device path, not " + options.port;
        return std::nullopt;
    }
    return options;
}

// Writes address and port only on success; on failure the caller's values stay as they were.
bool ParseMetricsEndpoint(const std::string& text, std::string* address, int* port,
                          std::string* error) {
    std::string host = "127.0.0.1";
    std::string_view portText = text;
    bool hostGiven = false;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find("]:");
        if (close == std::string::npos) {
            *error =
                "--metrics takes [ADDRESS:]PORT, an IPv6 address as [ADDRESS]:PORT, not " + text;
            return false;
        }
        // For "[::1]:9170" the closing bracket is at index 4: the host is the three characters
        // from index 1, and the port text starts at index 6.
        host = text.substr(1, close - 1);
        portText = std::string_view(text).substr(close + 2);
        hostGiven = true;
        if (!LooksLikeIpv6(host)) {
            *error = "--metrics: not an IPv6 address: " + host;
            return false;
        }
    } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
        // A colon in first place, as in ":9170", leaves the host at 127.0.0.1. The split is at the
        // last colon, so an IPv6 address without brackets ends up as a host that IsIpv4 refuses.
        if (colon > 0) {
            host = text.substr(0, colon);
            hostGiven = true;
        }
        portText = std::string_view(text).substr(colon + 1);
        if (hostGiven && !IsIpv4(host)) {
            *error = "--metrics: not an IPv4 address: " + host +
                     " (give an address such as 127.0.0.1 or 0.0.0.0, an IPv6 one in brackets)";
            return false;
        }
    }
    const std::optional<int> number = Number(portText, 1, 65535);
    if (!number) {
        *error = "--metrics takes [ADDRESS:]PORT with a port of 1..65535, not " + text;
        return false;
    }
    *address = host;
    *port = *number;
    return true;
}

bool CompleteStationOptions(StationOptions& options, std::string* error) {
    if (options.station.empty()) {
        const std::string& port = options.port;
        // A device path gives its last component: "/dev/ttyUSB0" becomes "ttyUSB0". A path that
        // ends in a slash gives an empty name, which the next check refuses.
        options.station = options.device.empty() ? port : port.substr(port.rfind('/') + 1);
    }
    // Applies to a given name as well as a derived one. A slash would lead into another folder,
    // and refusing a leading dot also rules out "." and "..".
    if (options.station.empty() || options.station.find('/') != std::string::npos ||
        options.station.front() == '.') {
        *error = "the station's name must name a file: " + options.station;
        return false;
    }
    if (options.configDir.empty()) {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        // Only an absolute path counts. An unset, empty or relative variable falls through to the
        // home folder, and then to the error.
        if (config != nullptr && *config == '/') {
            options.configDir = std::string(config) + "/BrivonKT70";
        } else if (home != nullptr && *home == '/') {
            options.configDir = std::string(home) + "/.config/BrivonKT70";
        } else {
            *error = "no configuration folder: give --config-dir";
            return false;
        }
    }
    if (options.socket.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime != '/') {
            *error = "XDG_RUNTIME_DIR is not set: give --socket";
            return false;
        }
        // Uses the station's name, so this step has to follow the one that fills and checks it.
        options.socket = std::string(runtime) + "/brivonkt70/" + options.station + ".sock";
    }
    return true;
}

} // namespace kt70
