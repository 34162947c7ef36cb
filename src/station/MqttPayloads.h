#pragma once

// What the station publishes over MQTT, as text: the controller's state, the status read as one
// JSON object, the plain per-channel values, the event rows and the Home Assistant device
// discovery config. No network here.

#include "MqttSettings.h"

#include "comm/MonitorSnapshot.h"
#include "record/RecordEvents.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace kt70 {

/// "online", "no-reply" (the port is open, the controller does not answer) or "port-error" (the
/// port cannot be opened or failed), from the state the line reports.
std::string ControllerWord(bool online, const std::string& reason);

/// {"state": ControllerWord, "reason": the line's reason, empty while online}.
std::string ControllerPayload(bool online, const std::string& reason);

/// The fields of `status --json` and "time", the read's local time (ISO 8601).
std::string StatePayload(const MonitorSnapshot& snapshot, WallClock::time_point readAt);

/// The leaves under ch/<n>/ and their plain values for channel index 0..3: state ("idle",
/// "irradiating", "operating", "disconnected"), power (percent), temperature (degrees with one
/// decimal, in the controller's unit), error ("none" or the codes "E10+E40") and warning ("none",
/// "temp", "second" or "temp+second").
std::vector<std::pair<std::string, std::string>> ChannelValues(const MonitorSnapshot& snapshot,
                                                               int channel);
inline constexpr std::array<const char*, 5> kChannelLeaves = {"state", "power", "temperature",
                                                              "error", "warning"};

/// {"time", "event", "channel", "detail", "who"}.
std::string EventPayload(const RecordEvent& event, WallClock::time_point time,
                         const std::string& who);

/// The topic and the retained config of the station as one Home Assistant device.
std::string DiscoveryTopic(const MqttSettings& settings);
std::string DiscoveryPayload(const MqttSettings& settings, const std::string& version);

} // namespace kt70
