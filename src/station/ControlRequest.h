#pragma once

// The operator's commands of the station (start, stop, reset, release) read from their JSON
// parameters and put on the line, the same for a socket client's control.* request and a command
// that came over MQTT.

#include "StationLine.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace kt70 {

struct ControlRequest {
    enum class Kind { Start, Stop, Reset, Release };
    Kind kind = Kind::Start;
    int channel = 0;      ///< start: 0 all, 1..4; stop: -1 the stop command, 0 all, 1..4
    bool restart = false; ///< start: start a running channel anew
};

/// "start", "stop", "reset" or "release".
const char* ControlName(ControlRequest::Kind kind);

/// The request of `kind` with its parameters {"channel": "all" or 1..4, "restart": bool} (a
/// start needs the channel; a stop without one is the stop command); nothing with the reason in
/// `error` when they do not fit.
std::optional<ControlRequest> ReadControl(ControlRequest::Kind kind, const nlohmann::json& params,
                                          std::string* error);

/// Queues the request on the line; `done` is called on the line's thread.
void RunControl(StationLine& line, const ControlRequest& request, StationLine::Done done);

} // namespace kt70
