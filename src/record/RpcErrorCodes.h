#pragma once

// The error codes of the station service's JSON-RPC answers, shared by the service and its
// clients (the command-line tool turns them into its exit codes).

namespace kt70::rpc_error {

inline constexpr int kParse = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kUnknownMethod = -32601;
inline constexpr int kBadParams = -32602;
inline constexpr int kRefused = -32001;      ///< a guard of the controller held it back
inline constexpr int kOffline = -32002;      ///< the controller cannot be reached
inline constexpr int kNotPermitted = -32003; ///< the client's role does not allow it
inline constexpr int kBusy = -32004;         ///< another client holds the engineering lease
inline constexpr int kFailed = -32005;       ///< an exchange with the controller failed

} // namespace kt70::rpc_error
