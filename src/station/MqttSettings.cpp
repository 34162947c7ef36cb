/*
 * Turns the MQTT section of the configuration into checked settings and a list of problems.
 * ReadMqttSettings first settles whether MQTT is on, then takes the keys in turn, with Integer,
 * Flag and TopicSafe judging the values. A bad value adds a line to the list and the reading goes
 * on, so several mistakes show up at once. The settings are handed out only if that list is still
 * empty at the end.
 */
#include "MqttSettings.h"

#include <charconv>
#include <fstream>
#include <unistd.h>

namespace kt70 {
namespace {

// A whole integer within [low, high]; nothing for anything else.
std::optional<int> Integer(const std::string& text, int low, int high) {
    // from_chars accepts no leading space or plus sign and reports overflow as an error. Requiring
    // it to stop at the very end also refuses trailing text, so "1883x" gives nothing rather than
    // 1883.
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// 0 or 1; nothing for anything else.
std::optional<bool> Flag(const std::string& text) {
    if (text == "0" || text == "1") {
        return text == "1";
    }
    return std::nullopt;
}

// Neither '+', '#' nor an empty level: a topic level the station's topics can be built on.
bool TopicSafe(const std::string& text) {
    // A slash at either end or two in a row would make an empty level; "plant/line3" passes. The
    // characters + and # are MQTT's subscription wildcards and may not stand in a topic that is
    // published to.
    if (text.empty() || text.front() == '/' || text.back() == '/' ||
        text.find("//") != std::string::npos) {
        return false;
    }
    return text.find_first_of("+#") == std::string::npos;
}

} // namespace

MqttConfigRead ReadMqttSettings(const AppConfig& config, const std::string& station) {
    MqttConfigRead read;
    const std::optional<std::string> enabled = config.ReadText("MQTT", "Enabled");
    if (!enabled || enabled->empty()) {
        // While MQTT is off the other keys are not looked at, so mistakes in them are reported
        // only once Enabled is 1.
        return read;
    }
    const std::optional<bool> on = Flag(*enabled);
    if (!on) {
        read.problems.push_back("Enabled=" + *enabled + " is neither 0 nor 1");
        return read;
    }
    read.enabled = *on;
    if (!read.enabled) {
        return read;
    }
    auto bad = [&read](const std::string& key, const std::string& why) {
        read.problems.push_back(key + ": " + why);
    };
    auto text = [&config](const char* key) {
        return config.ReadText("MQTT", key).value_or(std::string());
    };
    auto path = [&config](const char* key) {
        return config.ReadPath("MQTT", key).value_or(std::string());
    };

    MqttSettings settings;
    settings.station = station;
    if (const std::string host = text("Host"); !host.empty()) {
        settings.host = host;
    }
    settings.caFile = path("CAFile");
    settings.certFile = path("CertFile");
    settings.keyFile = path("KeyFile");
    // Tls() looks at caFile, so the paths must be read before this. With a CAFile and no Port the
    // result is 8883; a valid Port then replaces either default.
    settings.port = settings.Tls() ? 8883 : 1883;
    if (const std::string port = text("Port"); !port.empty()) {
        if (const std::optional<int> number = Integer(port, 1, 65535)) {
            settings.port = *number;
        } else {
            bad("Port", "\"" + port + "\" is not a port number 1..65535");
        }
    }
    settings.clientId = text("ClientId");
    if (settings.clientId.empty()) {
        settings.clientId = "brivonkt70-" + station;
    }
    // Checked after the default is filled in, so a very long station name is caught here too.
    if (settings.clientId.size() > 128) {
        bad("ClientId", "longer than 128 characters");
    }
    settings.username = text("Username");
    if (const std::string file = path("PasswordFile"); !file.empty()) {
        std::ifstream in(file);
        if (!in) {
            bad("PasswordFile", "cannot read " + file);
        } else {
            std::getline(in, settings.password);
            // getline drops the newline but keeps the carriage return of a file with Windows line
            // ends, which would otherwise become part of the password.
            if (!settings.password.empty() && settings.password.back() == '\r') {
                settings.password.pop_back();
            }
            if (settings.username.empty()) {
                bad("PasswordFile", "a password needs a Username");
            }
        }
    }
    for (const auto& [key, file] :
         {std::pair{"CAFile", &settings.caFile}, std::pair{"CertFile", &settings.certFile},
          std::pair{"KeyFile", &settings.keyFile}}) {
        if (!file->empty() && ::access(file->c_str(), R_OK) != 0) {
            bad(key, "cannot read " + *file);
        }
    }
    if (settings.certFile.empty() != settings.keyFile.empty()) {
        // The problem is put under the key that is missing, not the one that was given.
        bad(settings.certFile.empty() ? "CertFile" : "KeyFile", "CertFile and KeyFile go together");
    }
    if (!settings.certFile.empty() && !settings.Tls()) {
        bad("CAFile", "a client certificate needs TLS, which needs a CAFile");
    }
    // Read without the text helper, which would make an absent key look empty: an absent Prefix
    // keeps the default, an empty one is a problem.
    if (const std::optional<std::string> prefix = config.ReadText("MQTT", "Prefix")) {
        if (!TopicSafe(*prefix)) {
            bad("Prefix", "\"" + *prefix + "\" is not a topic (no +, # or empty level)");
        } else {
            settings.prefix = *prefix;
        }
    }
    if (!TopicSafe(station)) {
        read.problems.push_back("the station's name \"" + station + "\" cannot be a topic level");
    }
    if (const std::string commands = text("Commands"); !commands.empty()) {
        if (const std::optional<bool> flag = Flag(commands)) {
            settings.commands = *flag;
        } else {
            bad("Commands", "\"" + commands + "\" is neither 0 nor 1");
        }
    }
    // Absent and empty differ here as well: absent keeps "homeassistant", empty is stored and
    // turns discovery off.
    if (const std::optional<std::string> discovery = config.ReadText("MQTT", "DiscoveryPrefix")) {
        if (!discovery->empty() && !TopicSafe(*discovery)) {
            bad("DiscoveryPrefix", "\"" + *discovery + "\" is not a topic");
        } else {
            settings.discoveryPrefix = *discovery;
        }
    }
    if (const std::string keepAlive = text("KeepAlive"); !keepAlive.empty()) {
        if (const std::optional<int> seconds = Integer(keepAlive, 5, 3600)) {
            settings.keepAlive = *seconds;
        } else {
            bad("KeepAlive", "\"" + keepAlive + "\" is not a number of seconds 5..3600");
        }
    }
    if (read.problems.empty()) {
        // With any problem the settings stay unset while enabled stays true, which lets the caller
        // tell a faulty section from one that is switched off.
        read.settings = std::move(settings);
    }
    return read;
}

} // namespace kt70
