#pragma once

// The station's protocol: JSON-RPC 2.0, one message per line. Requests are read here into a
// method and its parameters or turned into the error that answers them; answers and
// notifications are built here, each as one line without its line break.

#include "record/RpcErrorCodes.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <variant>

namespace kt70 {

struct RpcRequest {
    nlohmann::json id; ///< null for a notification (no answer is sent)
    bool notification = false;
    std::string method;
    nlohmann::json params; ///< an object (empty when none was given) or an array
};

struct RpcError {
    nlohmann::json id; ///< null when the request's id could not be read
    int code = 0;
    std::string message;
};

/// One request line read: the request, or the error that answers it.
std::variant<RpcRequest, RpcError> ParseRequest(std::string_view line);

std::string ResultLine(const nlohmann::json& id, nlohmann::json result);
/// `data`, unless null, tells what the error is about, for clients to word it themselves.
std::string ErrorLine(const RpcError& error, const nlohmann::json& data = nullptr);
std::string NotificationLine(std::string_view method, const nlohmann::json& params);

} // namespace kt70
