/*
 * Serves line-based clients on a Unix socket from one thread: Run waits in epoll, accepts, reads
 * lines into the handler and writes queued output. Post and Stop may come from other threads; they
 * change posted_ or stopping_ under mutex_ and write to a pipe that wakes the loop. Everything
 * else, including Send and Drop, works on clients_ without a lock and belongs to the loop's
 * thread. Drop only marks a client, and Run closes and erases it once the current batch of events
 * is done. Listen has to succeed before Run can accept anyone.
 */
#include "UnixSocketServer.h"

#include "PeerCredentials.h"
#include "RpcMessages.h"

#include "comm/FailureText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <span>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace kt70 {
namespace {

bool Fail(std::string* reason, const std::string& text) {
    if (reason != nullptr) {
        *reason = text;
    }
    return false;
}

bool Address(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, which leaves room for the terminating zero that
    // the clearing above supplies. With Linux's 108 bytes the longest path is 107.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Whether a service answers at the socket `path`.
bool SomeoneListens(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // A socket file outlives its process, so its existence proves nothing; connecting fails when
    // no process listens behind it. The trial connection is closed at once and sends nothing.
    const bool answered =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

// One write without waiting; what does not go now is lost (for a last word before closing).
void WriteNow(int fd, const std::string& line) {
    const std::string text = line + '\n';
    // MSG_NOSIGNAL keeps a peer that has already closed from ending the process with SIGPIPE.
    [[maybe_unused]] const ssize_t written =
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The keys of the two descriptors that are not clients; clients' keys are their ids (from 1).
constexpr uint64_t kWakeKey = 0;
constexpr uint64_t kListenerKey = UINT64_MAX;

} // namespace

UnixSocketServer::UnixSocketServer(SocketLimits limits, LogFunction log)
    : limits_(limits), log_(std::move(log)) {
    int fds[2] = {-1, -1};
    // Both ends are non-blocking: the reading end so that RunPosted can drain until nothing is
    // left, the writing end so that Wake does not block its caller when the pipe is full.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    Watch(wakeRead_, kWakeKey, EPOLL_CTL_ADD, EPOLLIN);
}

UnixSocketServer::~UnixSocketServer() {
    for (auto& [id, client] : clients_) {
        ::close(client->fd);
    }
    // listener_ is set only while this object owns a listening socket, so a failed Listen does not
    // lead to the removal of another service's socket file.
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.c_str());
    }
    ::close(wakeRead_);
    ::close(wakeWrite_);
    ::close(epoll_);
}

void UnixSocketServer::Watch(int fd, uint64_t key, int operation, uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = key;
    if (::epoll_ctl(epoll_, operation, fd, &event) != 0 && log_) {
        log_("epoll_ctl failed: " + ErrnoText(errno));
    }
}

// Asks for EPOLLOUT only while output waits. Epoll is level-triggered here, and a socket with room
// is writable nearly all the time, so leaving it on would spin the loop. The watched field saves
// the system call when nothing changed.
void UnixSocketServer::WatchClient(Client& client) {
    const uint32_t wanted = (client.closing ? 0U : static_cast<uint32_t>(EPOLLIN)) |
                            (client.output.Empty() ? 0U : static_cast<uint32_t>(EPOLLOUT));
    if (wanted != client.watched) {
        client.watched = wanted;
        Watch(client.fd, client.id, EPOLL_CTL_MOD, wanted);
    }
}

bool UnixSocketServer::Listen(const std::string& path, std::string* reason) {
    sockaddr_un address{};
    if (!Address(path, address)) {
        return Fail(reason, "the socket path is empty or too long: " + path);
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // Only a folder made here gets mode 0700, which shuts out other users; one that already exists
    // keeps its mode.
    if (!folder.empty() && !std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error || ::chmod(folder.c_str(), 0700) != 0) {
            return Fail(reason, "cannot make the folder " + folder.string() + ": " +
                                    (error ? error.message() : ErrnoText(errno)));
        }
    }
    struct stat status {};
    // lstat does not follow links, so a symbolic link at the path counts as "not a socket" and is
    // left alone. Only a socket on which nobody answers is removed, since bind fails on an
    // existing path.
    if (::lstat(path.c_str(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            return Fail(reason, path + " exists and is not a socket");
        }
        if (SomeoneListens(address)) {
            return Fail(reason, "another service already serves at " + path);
        }
        // The socket of a service that died: nobody answers on it any more.
        if (::unlink(path.c_str()) != 0) {
            return Fail(reason, "cannot remove the stale socket " + path + ": " + ErrnoText(errno));
        }
        if (log_) {
            log_("replaced the stale socket " + path);
        }
    }
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        return Fail(reason, "cannot make a socket: " + ErrnoText(errno));
    }
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        // Saved first, because close may overwrite errno before the message is built.
        const int failed = errno;
        ::close(listener_);
        listener_ = -1;
        return Fail(reason, "cannot listen at " + path + ": " + ErrnoText(failed));
    }
    path_ = path;
    Watch(listener_, kListenerKey, EPOLL_CTL_ADD, EPOLLIN);
    return true;
}

void UnixSocketServer::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Wake();
}

void UnixSocketServer::Post(std::function<void()> work) {
    {
        const std::lock_guard lock(mutex_);
        posted_.push_back(std::move(work));
    }
    // The work is queued before the wake-up and outside the lock, so the loop finds it when it
    // wakes and can take the mutex at once.
    Wake();
}

void UnixSocketServer::Wake() {
    const char byte = 1;
    // The result can be ignored when the pipe is full: unread bytes in it already make the loop
    // wake.
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &byte, 1);
}

void UnixSocketServer::RunPosted() {
    char drain[256];
    // The pipe is emptied before the work is taken. The other way round, a Post between the two
    // steps would lose its wake-up byte, and its work would wait for some later event.
    while (::read(wakeRead_, drain, sizeof drain) > 0) {
    }
    std::vector<std::function<void()>> work;
    {
        const std::lock_guard lock(mutex_);
        // Taken out under the lock but run outside it, so an item may itself call Post without a
        // deadlock; such new work runs on the next wake-up.
        work.swap(posted_);
    }
    for (auto& item : work) {
        item();
    }
}

void UnixSocketServer::Run(ClientHandler& handler) {
    handler_ = &handler;
    std::array<epoll_event, 64> events{};
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            // Looked at only between batches, so a Stop lets the current batch finish, dropped
            // clients included.
            if (stopping_) {
                break;
            }
        }
        const int count = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), -1);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (log_) {
                log_("epoll_wait failed: " + ErrnoText(errno));
            }
            break;
        }
        for (const epoll_event& event : std::span(events.data(), static_cast<size_t>(count))) {
            const uint64_t key = event.data.u64;
            if (key == kWakeKey) {
                RunPosted();
                continue;
            }
            if (key == kListenerKey) {
                Accept(handler);
                continue;
            }
            const auto found = clients_.find(key);
            if (found == clients_.end()) {
                continue;
            }
            Client& client = *found->second;
            if ((event.events & EPOLLOUT) != 0) {
                WriteTo(client);
            }
            // A hang-up also goes to ReadFrom, so lines sent before the peer closed are still
            // handled; recv then returns 0 and the client is dropped. One already marked as
            // closing is not read again.
            if ((event.events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0 && !client.closing) {
                ReadFrom(key, client, handler);
            } else if ((event.events & (EPOLLHUP | EPOLLERR)) != 0) {
                Drop(key, {});
            }
            // Run after reading and writing, because either may have changed the output queue or
            // the closing flag that WatchClient looks at.
            if (clients_.contains(key)) {
                WatchClient(client);
            }
        }
        // Clients dropped meanwhile go now, and then the protocol forgets them.
        for (ClientId id : std::exchange(dropped_, {})) {
            const auto found = clients_.find(id);
            if (found == clients_.end()) {
                continue;
            }
            if (!found->second->dropReason.empty() && log_) {
                log_("client " + std::to_string(id) + " (" + found->second->peer.user +
                     ") dropped: " + found->second->dropReason);
            }
            Watch(found->second->fd, id, EPOLL_CTL_DEL, 0);
            ::close(found->second->fd);
            // Erased before the handler is told, so a Send to this id from Disconnected finds no
            // client and does nothing.
            clients_.erase(found);
            handler.Disconnected(id);
        }
    }
    for (auto& [id, client] : clients_) {
        ::close(client->fd);
        handler.Disconnected(id);
    }
    clients_.clear();
    handler_ = nullptr;
}

void UnixSocketServer::Accept(ClientHandler& handler) {
    // Takes all waiting connections in one go; the non-blocking listener ends the loop once none
    // is left.
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return; // EAGAIN: none waits; anything else is the client's trouble
        }
        // Clients marked by Drop still count until the end of the batch. The refused one gets a
        // reason with a null id, since it has not sent a request.
        if (clients_.size() >= limits_.maxClients) {
            WriteNow(
                fd, ErrorLine({nullptr, rpc_error::kBusy,
                               "too many clients: at most " + std::to_string(limits_.maxClients)}));
            ::close(fd);
            if (log_) {
                log_("client refused: already " + std::to_string(limits_.maxClients) + " clients");
            }
            continue;
        }
        const std::optional<Peer> peer = PeerOf(fd);
        if (!peer) {
            ::close(fd);
            continue;
        }
        const ClientId id = nextId_++;
        // The last value records the events that the next line registers; WatchClient compares
        // against it, so the two must agree.
        auto client = std::make_unique<Client>(Client{id,
                                                      fd,
                                                      *peer,
                                                      InputLines(limits_.maxLine),
                                                      OutputQueue(limits_.maxQueued),
                                                      false,
                                                      {},
                                                      EPOLLIN});
        Watch(fd, id, EPOLL_CTL_ADD, EPOLLIN);
        clients_.emplace(id, std::move(client));
        // Called once the client is in clients_, so the handler may already Send to it.
        handler.Connected(id, *peer);
    }
}

void UnixSocketServer::ReadFrom(ClientId id, Client& client, ClientHandler& handler) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (count <= 0) {
            Drop(id, {}); // gone, perhaps in the middle of a line: what it sent of it is lost
            return;
        }
        if (!client.input.Add(std::string_view(buffer, static_cast<size_t>(count)))) {
            const std::string reason =
                "request line longer than " + std::to_string(limits_.maxLine) + " bytes";
            WriteNow(client.fd, ErrorLine({nullptr, rpc_error::kInvalidRequest, reason}));
            Drop(id, reason);
            return;
        }
        std::string line;
        // A handler may answer through Send, which drops a client whose queue is full. The closing
        // test then stops the remaining lines of this chunk from being handled.
        while (!client.closing && client.input.Next(line)) {
            handler.Line(id, line);
            if (clients_.find(id) == clients_.end()) {
                return;
            }
        }
        if (client.closing) {
            return;
        }
    }
}

// send may take only a part: of 1000 bytes it may accept 600, and just those are consumed. The
// other 400 stay at the front until EPOLLOUT reports room.
void UnixSocketServer::WriteTo(Client& client) {
    while (!client.output.Empty()) {
        const std::string_view bytes = client.output.Front();
        const ssize_t written =
            ::send(client.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return; // full (EAGAIN) or gone: the reading side finds out which
        }
        client.output.Consume(static_cast<size_t>(written));
    }
}

void UnixSocketServer::Send(ClientId id, std::string line) {
    const auto found = clients_.find(id);
    if (found == clients_.end() || found->second->closing) {
        return;
    }
    Client& client = *found->second;
    if (!client.output.Push(line)) {
        Drop(id, "it does not read: more than " + std::to_string(limits_.maxQueued) +
                     " bytes wait for it");
        return;
    }
    // Tried at once, so a short reply usually goes out without another turn of the loop.
    // WatchClient then asks for EPOLLOUT if something is left over.
    WriteTo(client);
    WatchClient(client);
}

// Marks without erasing, because callers such as ReadFrom and Run still hold a reference to the
// client. It can be called repeatedly: the first non-empty reason is kept for the log, and the id
// enters dropped_ once.
void UnixSocketServer::Drop(ClientId id, const std::string& reason) {
    const auto found = clients_.find(id);
    if (found == clients_.end()) {
        return;
    }
    Client& client = *found->second;
    if (client.dropReason.empty()) {
        client.dropReason = reason;
    }
    client.closing = true; // nothing more is read from it or queued for it
    if (std::find(dropped_.begin(), dropped_.end(), id) == dropped_.end()) {
        dropped_.push_back(id);
    }
}

} // namespace kt70
