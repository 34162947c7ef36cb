#pragma once

// A client of the station service for the tests: one Unix socket connection, requests sent as
// lines, answers and notifications read with a deadline of seconds.

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <string>

namespace kt70::test {

class StationClient {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kPatience{20};

    /// Connects to the socket; Connected() tells whether it worked.
    explicit StationClient(const std::string& socket);
    ~StationClient();
    StationClient(const StationClient&) = delete;
    StationClient& operator=(const StationClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    /// Sends the bytes as they are; false when the service is gone.
    bool SendRaw(const std::string& bytes);
    /// A request; its answer (the whole message) is what Call returns. Notifications read
    /// meanwhile are kept for NextNotification.
    nlohmann::json Call(const std::string& method, const nlohmann::json& params = nullptr);
    /// The next message of any kind; nothing when none came in time or the service closed.
    std::optional<nlohmann::json> NextMessage(std::chrono::milliseconds patience = kPatience);
    /// The next notification of `method`, skipping others; nothing when none came in time.
    std::optional<nlohmann::json> NextNotification(const std::string& method,
                                                   std::chrono::milliseconds patience = kPatience);
    /// True when the service closed the connection within the patience.
    bool ClosedByService(std::chrono::milliseconds patience = kPatience);
    /// True when the service hung up within the patience; reads nothing meanwhile.
    bool HungUpUnread(std::chrono::milliseconds patience = kPatience);
    void Close();

private:
    std::optional<std::string> NextLine(Clock::time_point giveUp);

    int fd_ = -1;
    int nextId_ = 1;
    std::string buffer_;
    bool ended_ = false;
    std::deque<nlohmann::json> notifications_;
};

} // namespace kt70::test
