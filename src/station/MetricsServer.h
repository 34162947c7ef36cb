#pragma once

// The station's /metrics over HTTP (cpp-httplib) on threads of its own: one that accepts and a
// small pool that answers. GET (and HEAD) /metrics answers the exposition the body function
// builds; another method there is 405, another path 404. Slow or idle clients hold at most a
// worker each for a few seconds and then a bounded queue; when both are full the accepting thread
// waits and new connections wait in the kernel's backlog. Nothing here waits for the line or the
// socket server, and they never wait for it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace kt70 {

struct MetricsLimits {
    size_t workers = 2;                   ///< connections answered at once
    size_t queued = 8;                    ///< accepted connections waiting for a worker
    std::chrono::seconds readTimeout{3};  ///< for each read of a request
    std::chrono::seconds writeTimeout{3}; ///< for each write of an answer
    std::chrono::seconds keepAlive{2};    ///< how long an idle connection is kept
    size_t requestsPerConnection = 20;    ///< then the connection is closed
    size_t largestBody = 4096;            ///< a request body beyond is refused
};

class MetricsServer {
public:
    using Body = std::function<std::string()>;
    using LogFunction = std::function<void(const std::string&)>;

    /// The exposition's content type.
    static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

    MetricsServer(Body body, LogFunction log, MetricsLimits limits = {});
    /// Stops serving and waits for its threads.
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    /// Binds `address` (an IPv4 or IPv6 address) and `port`, then serves on a thread of its own.
    /// False with the reason (the port in use, an address this machine does not have) when it
    /// cannot listen.
    bool Start(const std::string& address, int port, std::string* error);
    /// Stops accepting, lets the answers under way end (each within its time-outs) and joins.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// "127.0.0.1:9170", "[::1]:9170": an address and port as a URL's authority writes them.
std::string HostPort(const std::string& address, int port);

} // namespace kt70
