/*
 * Turns JSON parameters into a checked ControlRequest and then into the matching StationLine call.
 * ReadControl validates and RunControl only dispatches, so a request should come from ReadControl
 * before it is run.
 */
#include "ControlRequest.h"

#include <utility>

namespace kt70 {
namespace {

using nlohmann::json;

// "all" → 0, 1..4 → the channel; nothing for anything else. A missing channel is `absent`.
std::optional<int> Channel(const json& params, int absent) {
    if (!params.is_object()) {
        return std::nullopt;
    }
    const auto found = params.find("channel");
    if (found == params.end()) {
        return absent;
    }
    if (found->is_string() && *found == "all") {
        return 0;
    }
    if (found->is_number_integer()) {
        // Read as 64 bits and range-checked before narrowing, so a huge number cannot wrap into
        // 1..4. The number 0 is refused, since only "all" gives 0, and 3.0 is refused because it
        // is not an integer in JSON terms here.
        const auto channel = found->get<int64_t>();
        if (channel >= 1 && channel <= 4) {
            return static_cast<int>(channel);
        }
    }
    return std::nullopt;
}

} // namespace

const char* ControlName(ControlRequest::Kind kind) {
    switch (kind) {
    case ControlRequest::Kind::Start:
        return "start";
    case ControlRequest::Kind::Stop:
        return "stop";
    case ControlRequest::Kind::Reset:
        return "reset";
    case ControlRequest::Kind::Release:
        return "release";
    }
    return "?";
}

std::optional<ControlRequest> ReadControl(ControlRequest::Kind kind, const json& params,
                                          std::string* error) {
    ControlRequest request;
    request.kind = kind;
    if (kind == ControlRequest::Kind::Start) {
        // A missing channel becomes -1, which the test below refuses: a start has to say what it
        // starts.
        const std::optional<int> channel = Channel(params, -1);
        // Both branches yield an iterator of `params`, so comparing with end() stays valid when it
        // is not an object.
        const auto restart = params.is_object() ? params.find("restart") : params.end();
        if (!channel || *channel < 0 || (restart != params.end() && !restart->is_boolean())) {
            *error = "start takes {\"channel\": \"all\" or 1..4, \"restart\": true or false}";
            return std::nullopt;
        }
        request.channel = *channel;
        request.restart = restart != params.end() && restart->get<bool>();
    } else if (kind == ControlRequest::Kind::Stop) {
        // Here -1 is a valid result and is passed on to StationLine::Stop as the stop command;
        // only a channel that does not fit is an error.
        const std::optional<int> channel = Channel(params, -1);
        if (!channel) {
            *error = "stop takes {\"channel\": \"all\" or 1..4} or nothing";
            return std::nullopt;
        }
        request.channel = *channel;
    }
    // Reset and release get here without `params` being looked at, so whatever was sent with them
    // is ignored.
    return request;
}

void RunControl(StationLine& line, const ControlRequest& request, StationLine::Done done) {
    switch (request.kind) {
    case ControlRequest::Kind::Start:
        return line.StartChannels(request.channel, request.restart, std::move(done));
    case ControlRequest::Kind::Stop:
        return line.Stop(request.channel, std::move(done));
    case ControlRequest::Kind::Reset:
        return line.Reset(std::move(done));
    case ControlRequest::Kind::Release:
        return line.Release(std::move(done));
    }
}

} // namespace kt70
