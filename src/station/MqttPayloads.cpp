/*
 * Builds the texts and the discovery topic that the MQTT side publishes, each from its arguments
 * alone, with no state kept between calls. Controller state, status and events become JSON
 * objects, while the channel values stay plain strings, one per topic. The discovery config
 * describes those same topics, so the leaf names and topic paths here have to agree with what is
 * published.
 */
#include "MqttPayloads.h"

#include "comm/FailureText.h"
#include "record/SnapshotJson.h"
#include "record/SnapshotText.h"

#include <cstdio>

namespace kt70 {

using nlohmann::json;
using nlohmann::ordered_json;

std::string ControllerWord(bool online, const std::string& reason) {
    if (online) {
        return "online";
    }
    // A status read that failed on an open port is the controller's silence; anything else (the
    // port not opened yet, an open that failed, a port that failed under an exchange) is the
    // port's.
    const bool portGone =
        reason.find(FailureReason(ControllerError::PortFailed)) != std::string::npos ||
        reason.find(FailureReason(ControllerError::NotOpen)) != std::string::npos;
    // The choice rests on the wording of the reason: if the text a failed status read starts with
    // changes, "no-reply" turns into "port-error".
    if (reason.starts_with("status read failed") && !portGone) {
        return "no-reply";
    }
    return "port-error";
}

std::string ControllerPayload(bool online, const std::string& reason) {
    ordered_json payload;
    payload["state"] = ControllerWord(online, reason);
    payload["reason"] = online ? std::string() : reason;
    return payload.dump();
}

std::string StatePayload(const MonitorSnapshot& snapshot, WallClock::time_point readAt) {
    ordered_json payload = SnapshotJsonObject(snapshot);
    // The time is added to the finished snapshot fields, so the fields can be compared for changes
    // without it.
    payload["time"] = IsoLocalTime(readAt);
    return payload.dump();
}

std::vector<std::pair<std::string, std::string>> ChannelValues(const MonitorSnapshot& snapshot,
                                                               int channel) {
    const int tenths = snapshot.Temperature[channel];
    char temperature[16];
    // The sign is written apart because integer division loses it: -5 tenths gives -0.5, where -5
    // / 10 alone would be 0. 235 gives 23.5.
    std::snprintf(temperature, sizeof temperature, "%s%d.%d", tenths < 0 ? "-" : "",
                  std::abs(tenths) / 10, std::abs(tenths) % 10);
    std::string error = ChannelErrorCodes(snapshot, channel);
    std::string warning;
    if (snapshot.WarnFlags[channel] != 0) {
        warning = "temp";
    }
    // The second warning's flags begin at index 8, so channel index 2 is read at 10. With both
    // flags set the text is "temp+second".
    if (snapshot.WarnFlags[8 + channel] != 0) {
        warning += warning.empty() ? "second" : "+second";
    }
    // These names have to match kChannelLeaves: the topics are published under the names here, and
    // discovery announces them from that array.
    return {{"state", ChannelState(snapshot, channel)},
            {"power", std::to_string(snapshot.Rate[channel])},
            {"temperature", temperature},
            {"error", error.empty() ? "none" : error},
            {"warning", warning.empty() ? "none" : warning}};
}

std::string EventPayload(const RecordEvent& event, WallClock::time_point time,
                         const std::string& who) {
    ordered_json payload;
    payload["time"] = IsoLocalTime(time);
    payload["event"] = event.event;
    payload["channel"] = event.channel;
    payload["detail"] = event.detail;
    payload["who"] = who;
    return payload.dump();
}

std::string DiscoveryTopic(const MqttSettings& settings) {
    return settings.discoveryPrefix + "/device/brivonkt70_" + settings.station + "/config";
}

std::string DiscoveryPayload(const MqttSettings& settings, const std::string& version) {
    // The station's name in the id keeps the entities of several stations apart; channel 2's power
    // at station "a" gets a unique_id ending in "_a_ch2_power".
    const std::string id = "brivonkt70_" + settings.station;
    ordered_json components = ordered_json::object();
    for (int channel = 1; channel <= 4; ++channel) {
        for (const char* leaf : kChannelLeaves) {
            const std::string name = "ch" + std::to_string(channel) + "_" + leaf;
            ordered_json component = {
                {"platform", "sensor"},
                {"name", "CH" + std::to_string(channel) + " " + leaf},
                {"unique_id", id + "_" + name},
                {"state_topic", settings.Topic("ch/" + std::to_string(channel) + "/" + leaf)},
            };
            if (std::string(leaf) == "power") {
                component["unit_of_measurement"] = "%";
                component["state_class"] = "measurement";
            } else if (std::string(leaf) == "temperature") {
                // Degrees in the unit the controller is set to (C or F): no unit is claimed.
                component["state_class"] = "measurement";
            }
            components[name] = component;
        }
    }
    ordered_json payload;
    payload["device"] = {{"identifiers", json::array({id})},
                         {"name", "BrivonKT70 " + settings.station},
                         {"manufacturer", "Brivon"},
                         {"model", "KT70"},
                         {"sw_version", version}};
    payload["origin"] = {{"name", "brivonkt70d"}, {"sw_version", version}};
    // With the mode "all" below, the entities count as available only while both topics say so:
    // "status" for the connection to the broker, "controller" for the device behind it. The first
    // carries a bare word; the second carries JSON, so a template picks out its state.
    payload["availability"] = ordered_json::array(
        {{{"topic", settings.Topic("status")}, {"payload_available", "online"}},
         {{"topic", settings.Topic("controller")},
          {"value_template", "{{ 'online' if value_json.state == 'online' else 'offline' }}"},
          {"payload_available", "online"}}});
    payload["availability_mode"] = "all";
    payload["components"] = components;
    return payload.dump();
}

} // namespace kt70
