/*
 * Talks to the service over one Unix stream socket, one JSON message per line. All reading goes
 * through NextLine, which cuts lines out of buffer_, so bytes that arrived beyond one line wait
 * there for the next reader. Call parks what is not its answer in notifications_, and
 * NextNotification empties that queue before it reads on, while NextMessage takes the next line
 * from the stream and does not look at the queue. Nothing here locks, so a client belongs to one
 * thread at a time.
 */
#include "StationClient.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kt70::test {

StationClient::StationClient(const std::string& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path would leave no room for the final zero, which the zeroed address
    // supplies for shorter ones. fd_ then stays -1, so Connected() is false.
    if (socket.size() >= sizeof address.sun_path) {
        return;
    }
    std::memcpy(address.sun_path, socket.data(), socket.size());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 &&
        ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Close();
    }
}

StationClient::~StationClient() {
    Close();
}

void StationClient::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool StationClient::SendRaw(const std::string& bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail instead of ending the test process with
        // SIGPIPE. A short count goes round again with the rest.
        const ssize_t count = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) {
            return false;
        }
        sent += static_cast<size_t>(count);
    }
    return fd_ >= 0;
}

std::optional<std::string> StationClient::NextLine(Clock::time_point giveUp) {
    size_t end;
    while ((end = buffer_.find('\n')) == std::string::npos) {
        if (ended_ || fd_ < 0) {
            return std::nullopt;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd entry{fd_, POLLIN, 0};
        // Waits in slices of at most 200 ms; after a timeout or an interrupted poll the loop
        // checks the deadline anew.
        if (::poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), 200))) <= 0) {
            continue;
        }
        char chunk[65536];
        const ssize_t count = ::recv(fd_, chunk, sizeof chunk, 0);
        if (count <= 0) {
            // End of stream and a read error both count as the end. The next pass returns nothing,
            // and an unfinished last line stays in buffer_.
            ended_ = true;
            continue;
        }
        buffer_.append(chunk, static_cast<size_t>(count));
    }
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return line;
}

std::optional<nlohmann::json> StationClient::NextMessage(std::chrono::milliseconds patience) {
    const std::optional<std::string> line = NextLine(Clock::now() + patience);
    if (!line) {
        return std::nullopt;
    }
    nlohmann::json message = nlohmann::json::parse(*line, nullptr, false);
    return message;
}

nlohmann::json StationClient::Call(const std::string& method, const nlohmann::json& params) {
    const int id = nextId_++;
    nlohmann::json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.is_null()) {
        request["params"] = params;
    }
    if (!SendRaw(request.dump() + "\n")) {
        return nullptr;
    }
    const auto giveUp = Clock::now() + kPatience;
    while (Clock::now() < giveUp) {
        const std::optional<std::string> line = NextLine(giveUp);
        if (!line) {
            return nullptr;
        }
        nlohmann::json message = nlohmann::json::parse(*line, nullptr, false);
        if (message.is_object() && message.contains("id") && message["id"] == id) {
            return message;
        }
        notifications_.push_back(std::move(message));
    }
    return nullptr;
}

std::optional<nlohmann::json> StationClient::NextNotification(const std::string& method,
                                                              std::chrono::milliseconds patience) {
    const auto giveUp = Clock::now() + patience;
    for (;;) {
        // Messages that do not match are dropped for good: waiting for a later notification first
        // loses the earlier ones.
        while (!notifications_.empty()) {
            nlohmann::json message = std::move(notifications_.front());
            notifications_.pop_front();
            if (message.is_object() && message.value("method", "") == method) {
                return message;
            }
        }
        const std::optional<std::string> line = NextLine(giveUp);
        if (!line) {
            return std::nullopt;
        }
        notifications_.push_back(nlohmann::json::parse(*line, nullptr, false));
    }
}

bool StationClient::ClosedByService(std::chrono::milliseconds patience) {
    const auto giveUp = Clock::now() + patience;
    while (NextLine(giveUp)) {
    }
    // The loop also stops when the patience runs out, and only ended_ tells the two apart.
    return ended_;
}

bool StationClient::HungUpUnread(std::chrono::milliseconds patience) {
    const auto giveUp = Clock::now() + patience;
    while (fd_ >= 0 && Clock::now() < giveUp) {
        // POLLRDHUP is reported even while unread data is waiting, so no recv is needed.
        pollfd entry{fd_, POLLRDHUP, 0};
        if (::poll(&entry, 1, 100) > 0 && (entry.revents & (POLLHUP | POLLRDHUP)) != 0) {
            return true;
        }
    }
    return false;
}

} // namespace kt70::test
