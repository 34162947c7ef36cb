/*
 * Translates between lines of text and JSON-RPC 2.0 messages. ParseRequest checks an incoming line
 * step by step and returns either a request or the error to answer with, which ErrorLine can turn
 * into text. Outgoing lines are written through Dump, which keeps each message on a single line.
 */
#include "RpcMessages.h"

namespace kt70 {
namespace {

using nlohmann::json;

// Errors are answered with text the client may show; a string in the request is never put
// back verbatim beyond what the JSON library escapes.
std::string Dump(const json& value) {
    // The replace handler puts a substitute character for invalid UTF-8, where the default would
    // throw. Newlines inside strings are escaped.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::variant<RpcRequest, RpcError> ParseRequest(std::string_view line) {
    // With exceptions turned off, bad input comes back as a discarded value. A batch parses as an
    // array and is refused by the object check below.
    json message = json::parse(line.begin(), line.end(), nullptr, false);
    if (message.is_discarded()) {
        return RpcError{nullptr, rpc_error::kParse, "parse error: the line is not JSON"};
    }
    if (!message.is_object()) {
        return RpcError{nullptr, rpc_error::kInvalidRequest,
                        "invalid request: a request is one JSON object"};
    }
    RpcRequest request;
    const auto id = message.find("id");
    // Only a missing id makes a notification; an id of null is still a request.
    request.notification = id == message.end();
    if (!request.notification) {
        if (!id->is_string() && !id->is_number() && !id->is_null()) {
            return RpcError{nullptr, rpc_error::kInvalidRequest,
                            "invalid request: \"id\" must be a string, a number or null"};
        }
        // Taken before the remaining checks so that their errors carry the id and the client can
        // match them to its request.
        request.id = *id;
    }
    const auto version = message.find("jsonrpc");
    if (version == message.end() || !version->is_string() || *version != "2.0") {
        return RpcError{request.id, rpc_error::kInvalidRequest,
                        "invalid request: \"jsonrpc\" must be \"2.0\""};
    }
    const auto method = message.find("method");
    if (method == message.end() || !method->is_string()) {
        return RpcError{request.id, rpc_error::kInvalidRequest,
                        "invalid request: \"method\" must be a string"};
    }
    request.method = method->get<std::string>();
    const auto params = message.find("params");
    if (params == message.end()) {
        // A request without params gets an empty object, so the code handling the method sees an
        // object or an array. An explicit null is refused.
        request.params = json::object();
    } else if (params->is_object() || params->is_array()) {
        request.params = *params;
    } else {
        return RpcError{request.id, rpc_error::kInvalidRequest,
                        "invalid request: \"params\" must be an object or an array"};
    }
    return request;
}

std::string ResultLine(const json& id, json result) {
    json line = json::object();
    line["jsonrpc"] = "2.0";
    line["id"] = id;
    line["result"] = std::move(result); // a snapshot is large: moved, not copied
    return Dump(line);
}

std::string ErrorLine(const RpcError& error, const json& data) {
    json body = {{"code", error.code}, {"message", error.message}};
    // A null means there is nothing to add, and the member is left out rather than sent as null.
    if (!data.is_null()) {
        body["data"] = data;
    }
    return Dump(json{{"jsonrpc", "2.0"}, {"id", error.id}, {"error", std::move(body)}});
}

std::string NotificationLine(std::string_view method, const json& params) {
    // It carries no id, which in JSON-RPC tells the receiver not to answer.
    return Dump(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

} // namespace kt70
