#pragma once

// Linux: the station's clients on a Unix stream socket, served by one epoll loop on one thread
// with non-blocking sockets. Every client is bounded: its line length, its outgoing queue; the
// number of clients is bounded too. A client that breaks a bound is told why (when it can still
// be told) and closed; nobody ever waits for a client.

#include "ClientBuffers.h"
#include "ClientHub.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kt70 {

struct SocketLimits {
    size_t maxClients = 64;
    size_t maxLine = 1024 * 1024;  ///< bytes of one request line
    size_t maxQueued = 256 * 1024; ///< bytes waiting to go out to one client
};

class UnixSocketServer final : public ClientHub {
public:
    using LogFunction = std::function<void(const std::string&)>;

    UnixSocketServer(SocketLimits limits, LogFunction log);
    ~UnixSocketServer() override;
    UnixSocketServer(const UnixSocketServer&) = delete;
    UnixSocketServer& operator=(const UnixSocketServer&) = delete;

    /// Binds and listens at `path`. Its folder is made (mode 0700) when missing. A socket file
    /// nobody answers on is the leftover of a service that died: it is replaced. A live one, or
    /// anything that is not a socket, refuses: false with the reason.
    bool Listen(const std::string& path, std::string* reason);

    /// Serves the clients until Stop; `handler` gets their lines.
    void Run(ClientHandler& handler);
    /// Ends Run soon; safe from any thread and from a signal handler's thread of work.
    void Stop();

    void Send(ClientId client, std::string line) override;
    void Post(std::function<void()> work) override;

    /// Clients connected now (the loop's thread).
    size_t Clients() const { return clients_.size(); }

private:
    struct Client {
        ClientId id = 0;
        int fd = -1;
        Peer peer;
        InputLines input;
        OutputQueue output;
        bool closing = false; ///< flush what is queued, then close
        std::string dropReason;
        uint32_t watched = 0; ///< the events epoll watches for it
    };
    void Accept(ClientHandler& handler);
    void ReadFrom(ClientId id, Client& client, ClientHandler& handler);
    void WriteTo(Client& client);
    void Drop(ClientId id, const std::string& reason);
    void RunPosted();
    /// Adds, changes or removes what epoll watches on `fd`, told by `key`.
    void Watch(int fd, uint64_t key, int operation, uint32_t events);
    /// Watches a client for what it needs now: input unless it closes, room while output waits.
    void WatchClient(Client& client);
    void Wake();

    SocketLimits limits_;
    LogFunction log_;
    std::string path_;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int epoll_ = -1;
    ClientId nextId_ = 1;
    std::map<ClientId, std::unique_ptr<Client>> clients_;
    std::vector<ClientId> dropped_; ///< dropped while the loop walks the clients
    ClientHandler* handler_ = nullptr;

    std::mutex mutex_; ///< guards posted_ and stopping_
    std::vector<std::function<void()>> posted_;
    bool stopping_ = false;
};

} // namespace kt70
