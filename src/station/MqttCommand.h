#pragma once

// A command that came over MQTT, read into the same request a socket client's control.* gives:
//
//     <Prefix>/<station>/cmd/start   "all", "1".."4" or {"channel": "all"|1..4, "restart": bool}
//     <Prefix>/<station>/cmd/stop    "", "all", "1".."4" or {"channel": ...}; nothing: the stop
//                                    command
//     <Prefix>/<station>/cmd/reset   "" or {}
//
// A JSON object may carry "id" (a string or a number), given back in the result. Anything else
// is a bad request and nothing goes on the line.

#include "ControlRequest.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace kt70 {

inline constexpr size_t kMaxCommandPayload = 256;

struct MqttCommand {
    std::optional<ControlRequest> request; ///< nothing: a bad request, see `error`
    std::string error;
    nlohmann::json id; ///< the payload's "id"; null when none could be read
};

/// `leaf` is what follows "cmd/": "start", "stop" or "reset".
MqttCommand ReadMqttCommand(std::string_view leaf, std::string_view payload);

} // namespace kt70
