/*
 * Turns the last part of a command topic and its payload into a ControlRequest or an error text.
 * The leaf picks the kind, then the payload is brought to one form, a JSON object of parameters,
 * whether it came as a bare word or as JSON. ReadControl makes the request from that object, so
 * both spellings end in the same place.
 */
#include "MqttCommand.h"

namespace kt70 {
namespace {

using nlohmann::json;

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks counts as empty, like a payload of no bytes.
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

MqttCommand ReadMqttCommand(std::string_view leaf, std::string_view payload) {
    MqttCommand command;
    ControlRequest::Kind kind;
    if (leaf == "start") {
        kind = ControlRequest::Kind::Start;
    } else if (leaf == "stop") {
        kind = ControlRequest::Kind::Stop;
    } else if (leaf == "reset") {
        kind = ControlRequest::Kind::Reset;
    } else {
        command.error = "unknown command cmd/" + std::string(leaf);
        return command;
    }
    // The limit applies to the payload before trimming, blanks included; exactly 256 bytes still
    // pass.
    if (payload.size() > kMaxCommandPayload) {
        command.error = "the payload has " + std::to_string(payload.size()) +
                        " bytes; a command has at most " + std::to_string(kMaxCommandPayload);
        return command;
    }
    const std::string_view text = Trimmed(payload);
    json params = json::object();
    if (text.starts_with('{')) {
        // With exceptions turned off, broken JSON comes back as a discarded value, which the next
        // line turns into an error.
        params = json::parse(text, nullptr, false);
        if (params.is_discarded() || !params.is_object()) {
            command.error = "the payload is not a JSON object";
            return command;
        }
        if (const auto id = params.find("id"); id != params.end()) {
            if (!id->is_string() && !id->is_number()) {
                command.error = "\"id\" must be a string or a number";
                return command;
            }
            // Stored before the remaining checks, so that a later error still carries the id, and
            // then erased so that the member check does not meet it.
            command.id = *id;
            params.erase("id");
        }
        for (const auto& [key, value] : params.items()) {
            if (key != "channel" && !(key == "restart" && kind == ControlRequest::Kind::Start)) {
                command.error = "unknown member \"" + key + "\"";
                return command;
            }
        }
        if (kind == ControlRequest::Kind::Reset && !params.empty()) {
            command.error = "reset takes no channel";
            return command;
        }
    } else if (!text.empty()) {
        if (kind == ControlRequest::Kind::Reset) {
            command.error = "reset takes an empty payload or {}";
            return command;
        }
        if (text == "all") {
            params["channel"] = "all";
        } else if (text.size() == 1 && text[0] >= '1' && text[0] <= '4') {
            // The digit becomes a JSON number: '3' - '0' is 3, the same as {"channel": 3}.
            params["channel"] = text[0] - '0';
        } else {
            command.error =
                "unknown channel \"" + std::string(text.substr(0, 32)) + "\"; \"all\" or 1..4";
            return command;
        }
    }
    command.request = ReadControl(kind, params, &command.error);
    return command;
}

} // namespace kt70
