#pragma once

// The station's protocol: JSON-RPC 2.0, one message per line. Requests are read here into a
// method and its parameters or turned into the error that answers them; answers and
// notifications are built here, each as one line without its line break.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <variant>

namespace kt70 {

namespace rpc_error {
inline constexpr int kParse = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kUnknownMethod = -32601;
inline constexpr int kBadParams = -32602;
inline constexpr int kRefused = -32001;      ///< a guard of the controller held it back
inline constexpr int kOffline = -32002;      ///< the controller cannot be reached
inline constexpr int kNotPermitted = -32003; ///< the client's role does not allow it
inline constexpr int kBusy = -32004;         ///< another client holds the engineering lease
inline constexpr int kFailed = -32005;       ///< an exchange with the controller failed
} // namespace rpc_error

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

std::string ResultLine(const nlohmann::json& id, const nlohmann::json& result);
std::string ErrorLine(const RpcError& error);
std::string NotificationLine(std::string_view method, const nlohmann::json& params);

} // namespace kt70
