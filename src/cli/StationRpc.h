#pragma once

// The tool as a client of the station service: JSON-RPC 2.0 requests over a StationSocket, their
// answers, and the notifications that come in between (status reads, job progress), kept in
// order for the command that waits for them.

#include "StationSocket.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace kt70 {

/// The answer to one request: its result, or the service's error (a JSON-RPC error code, or 0
/// when the connection failed and `message` says why).
struct RpcAnswer {
    bool ok = false;
    nlohmann::json result;
    int code = 0;
    std::string message;
    nlohmann::json data; ///< the error's data, when the service sent one
};

class StationRpc {
public:
    /// Sees every line sent ('>') and received ('<'), for --trace.
    using Trace = std::function<void(char direction, const std::string& line)>;
    /// How long an answer may take: a control request waits in the line's queue behind a
    /// bulk transfer's current exchange, never behind the whole transfer.
    static constexpr std::chrono::seconds kAnswerPatience{30};

    explicit StationRpc(Trace trace = {}) : trace_(std::move(trace)) {}

    bool Connect(const std::string& path, std::string* reason) {
        return socket_.Connect(path, reason);
    }

    /// Sends a request and waits for its answer; notifications read meanwhile are kept.
    RpcAnswer Call(const std::string& method, const nlohmann::json& params = nullptr);

    enum class Wait { Notification, Timeout, Closed };
    /// The next notification (of any method), waiting at most `patience`; a signal ends the
    /// wait early as a Timeout. Closed also covers a failed socket (`reason` says why).
    Wait NextNotification(nlohmann::json& notification, std::chrono::milliseconds patience,
                          std::string* reason = nullptr);

private:
    StationSocket socket_;
    Trace trace_;
    std::deque<nlohmann::json> notifications_;
    int nextId_ = 1;
};

} // namespace kt70
