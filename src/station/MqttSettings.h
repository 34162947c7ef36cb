#pragma once

// The station's MQTT client as section "MQTT" of its BrivonKT70.ini sets it up:
//
//     [MQTT]
//     Enabled=1
//     Host=broker.plant.lan
//     Port=8883
//     Username=line3
//     PasswordFile=/etc/brivonkt70/mqtt-line3.pass
//     CAFile=/etc/brivonkt70/plant-ca.pem
//     Commands=1
//
// The password is never in the INI file: PasswordFile names a file whose first line it is.

#include "model/AppConfig.h"

#include <optional>
#include <string>
#include <vector>

namespace kt70 {

struct MqttSettings {
    std::string host = "127.0.0.1";
    int port = 1883; ///< 8883 by default when a CA is given
    std::string clientId;
    std::string username;
    std::string password; ///< from PasswordFile; never logged
    std::string caFile;   ///< TLS when set
    std::string certFile; ///< the client's certificate and key, both or neither
    std::string keyFile;
    std::string prefix = "brivonkt70";
    std::string station;
    bool commands = false;
    std::string discoveryPrefix = "homeassistant"; ///< empty: no discovery config
    int keepAlive = 30;                            ///< seconds, KeepAlive 5..3600

    bool Tls() const { return !caFile.empty(); }
    /// "<Prefix>/<station>/" + leaf.
    std::string Topic(const std::string& leaf) const { return prefix + '/' + station + '/' + leaf; }
};

/// What section "MQTT" asks for.
struct MqttConfigRead {
    bool enabled = false;                 ///< Enabled=1
    std::optional<MqttSettings> settings; ///< set when enabled and every key is good
    std::vector<std::string> problems;    ///< one line per bad key, naming it; MQTT stays off
};

MqttConfigRead ReadMqttSettings(const AppConfig& config, const std::string& station);

} // namespace kt70
