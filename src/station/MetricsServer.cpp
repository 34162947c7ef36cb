/*
 * Serves the text from the body function at /metrics through httplib, using a fixed set of worker
 * threads. Start binds on the caller's thread and then listens on a thread of its own, which hands
 * each connection to the pool through a PoolQueue. A worker runs the connection's job and calls
 * the body function for each scrape. Stop undoes this in a fixed order: open the queue, stop the
 * listener, join it, then join the workers.
 */
#include "MetricsServer.h"

#include <httplib.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kt70 {
namespace {

/// The workers that answer the connections, with a bounded queue in front of them. Enqueue waits
/// for room unless the pool is closing; Shutdown runs what is queued and joins.
class WorkerPool {
public:
    WorkerPool(size_t workers, size_t capacity) : capacity_(capacity) {
        for (size_t i = 0; i < workers; ++i) {
            threads_.emplace_back([this] { Work(); });
        }
    }
    ~WorkerPool() { Shutdown(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Enqueue(std::function<void()> job) {
        std::unique_lock lock(mutex_);
        // Called on the accepting thread, so waiting here is what holds back new connections while
        // the queue is full. Once closing_ is set, the capacity no longer applies.
        room_.wait(lock, [this] { return jobs_.size() < capacity_ || closing_; });
        jobs_.push_back(std::move(job));
        work_.notify_one();
    }
    /// From now on Enqueue does not wait: the server is stopping, and the jobs it still hands
    /// over end at once.
    void Close() {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        room_.notify_all();
    }
    // May be called repeatedly: httplib calls it through PoolQueue, then Stop and the destructor
    // do. Threads already joined are skipped.
    void Shutdown() {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
            stopping_ = true;
        }
        room_.notify_all();
        work_.notify_all();
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

private:
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
            // Awake with nothing queued can only mean stopping, so jobs still queued are run
            // before a worker leaves.
            if (jobs_.empty()) {
                return;
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            // The job has just left the queue, so one waiting Enqueue can go on even before this
            // job has run.
            room_.notify_one();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const size_t capacity_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::condition_variable work_;
    std::deque<std::function<void()>> jobs_;
    bool closing_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

/// What httplib asks for when it starts listening, and deletes when it has stopped: a view of
/// the server's pool.
class PoolQueue final : public httplib::TaskQueue {
public:
    // Holds only a reference, so httplib deleting this object leaves the pool and its threads
    // alone.
    explicit PoolQueue(WorkerPool& pool) : pool_(pool) {}
    void enqueue(std::function<void()> fn) override { pool_.Enqueue(std::move(fn)); }
    void shutdown() override { pool_.Shutdown(); }

private:
    WorkerPool& pool_;
};

// Before any body is read: another method on /metrics is answered 405 whatever it sends.
httplib::Server::HandlerResponse MethodNotAllowed(const httplib::Request& request,
                                                  httplib::Response& response) {
    // Unhandled passes the request on to normal routing: GET and HEAD reach the handler for
    // /metrics, and other paths get their 404 there.
    if (request.path != "/metrics" || request.method == "GET" || request.method == "HEAD") {
        return httplib::Server::HandlerResponse::Unhandled;
    }
    response.status = 405;
    response.set_header("Allow", "GET, HEAD");
    response.set_header("Connection", "close"); // its body, if any, is left unread
    response.set_content("405 method not allowed: /metrics takes GET\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
}

} // namespace

// Members are destroyed in reverse order, so the server goes before the pool its task queue refers
// to, and the pool joins its workers before `log` and `body` go.
struct MetricsServer::Impl {
    Impl(Body bodyFunction, LogFunction logFunction, MetricsLimits limits)
        : body(std::move(bodyFunction)), log(std::move(logFunction)),
          pool(limits.workers, limits.queued) {}

    Body body;
    LogFunction log;
    WorkerPool pool;
    httplib::Server server;
    std::thread thread;
};

MetricsServer::MetricsServer(Body body, LogFunction log, MetricsLimits limits)
    : impl_(std::make_unique<Impl>(std::move(body), std::move(log), limits)) {
    httplib::Server& server = impl_->server;
    // httplib takes ownership of the returned object. The lambdas capture the raw Impl pointer,
    // which keeps its address for as long as the MetricsServer lives.
    server.new_task_queue = [impl = impl_.get()] { return new PoolQueue(impl->pool); };
    // Without SO_REUSEPORT, which httplib sets by default: a second service on the same port
    // must fail to start instead of sharing the scrapes.
    server.set_socket_options([](socket_t sock) {
        // SO_REUSEADDR lets a restarted service bind while old connections on the port are still
        // in TIME_WAIT.
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes),
                     sizeof yes);
    });
    server.set_read_timeout(limits.readTimeout);
    server.set_write_timeout(limits.writeTimeout);
    server.set_keep_alive_timeout(limits.keepAlive.count());
    server.set_keep_alive_max_count(limits.requestsPerConnection);
    server.set_payload_max_length(limits.largestBody);

    server.Get("/metrics", [impl = impl_.get()](const httplib::Request&, httplib::Response& res) {
        // Runs on a worker, so with two workers the body function can be called twice at the same
        // time and must allow for that.
        res.set_content(impl->body(), kContentType);
    });
    server.set_pre_routing_handler(MethodNotAllowed);
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Keeps a body that was already set, such as the 405 text or the 500 text. An unknown path
        // gets "404 not found; the metrics are at /metrics".
        if (res.body.empty()) {
            res.set_content(std::to_string(res.status) + (res.status == 404 ? " not found" : "") +
                                "; the metrics are at /metrics\n",
                            "text/plain");
        }
    });
    server.set_exception_handler([impl = impl_.get()](const httplib::Request&,
                                                      httplib::Response& res,
                                                      const std::exception_ptr& failure) {
        std::string what = "unknown failure";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        // An empty log function is allowed, and calling one would throw.
        if (impl->log) {
            impl->log("metrics: " + what);
        }
        res.status = 500;
        res.set_content("500 " + what + "\n", "text/plain");
    });
}

MetricsServer::~MetricsServer() {
    Stop();
}

bool MetricsServer::Start(const std::string& address, int port, std::string* error) {
    // Cleared first so that a leftover errno is not reported as the cause when binding fails
    // without setting it.
    errno = 0;
    if (!impl_->server.bind_to_port(address, port)) {
        const int failure = errno;
        *error = "cannot serve metrics at " + HostPort(address, port) + ": " +
                 (failure != 0 ? std::strerror(failure) : "the address cannot be bound");
        return false;
    }
    // Binding is already done, so a port in use has been reported to the caller; only the accept
    // loop runs on this thread.
    impl_->thread = std::thread([impl = impl_.get()] {
        if (!impl->server.listen_after_bind() && impl->log) {
            impl->log("metrics: the server stopped listening");
        }
    });
    return true;
}

void MetricsServer::Stop() {
    // Covers a server that never started and a second call, such as the destructor's after an
    // explicit Stop.
    if (!impl_->thread.joinable()) {
        return;
    }
    // Has to come first: the accepting thread may be waiting in Enqueue for room, and the join
    // below would then wait for the workers to free a place.
    impl_->pool.Close();
    impl_->server.stop();
    impl_->thread.join();
    // After the join, so the listener thread, which shuts the pool down through httplib, is no
    // longer joining the same workers.
    impl_->pool.Shutdown();
}

std::string HostPort(const std::string& address, int port) {
    // A colon marks an IPv6 address, which needs brackets to keep its own colons apart from the
    // one before the port.
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ':' + std::to_string(port);
}

} // namespace kt70
