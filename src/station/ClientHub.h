#pragma once

// What the station's protocol needs from the transport that carries it: clients by number,
// who each one is, their lines in and out, and a way back onto the transport's thread. The Unix
// socket server is one such transport.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kt70 {

using ClientId = uint64_t;

/// Who a client is, from the credentials of its connection.
struct Peer {
    uint32_t uid = 0;
    int32_t pid = 0;
    std::string user;                ///< the user name, or the uid as text when it has none
    std::vector<std::string> groups; ///< the names of the user's groups
};

/// The transport, as the protocol uses it. All but Post are called on the transport's thread.
class ClientHub {
public:
    virtual ~ClientHub() = default;
    /// Queues one line (without its line break) for the client; a client whose queue is full
    /// is disconnected. Unknown clients are ignored.
    virtual void Send(ClientId client, std::string line) = 0;
    /// Runs `work` on the transport's thread soon; safe from any thread.
    virtual void Post(std::function<void()> work) = 0;
};

/// The protocol, as the transport drives it: on the transport's thread, one call at a time.
class ClientHandler {
public:
    virtual ~ClientHandler() = default;
    virtual void Connected(ClientId client, const Peer& peer) = 0;
    virtual void Line(ClientId client, std::string_view line) = 0;
    virtual void Disconnected(ClientId client) = 0;
};

} // namespace kt70
