/*
 * Carries newline-ended messages over a Unix stream socket and finds the path where a station's
 * service listens. ReadLine collects received bytes in buffer_ and cuts lines off its front, so
 * one receive may serve several calls and a long line may take several receives. closed_ remembers
 * the end of the stream until the next Connect, which also empties the buffer. The two free
 * functions supply a path for Connect, from a station name or from a running process.
 */
#include "StationSocket.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace kt70 {
namespace {

constexpr size_t kMaxLine = 16 * 1024 * 1024; ///< far above any answer of the service

bool Fail(std::string* reason, const std::string& text) {
    if (reason != nullptr) {
        *reason = text;
    }
    return false;
}

std::string ErrnoText(int error) {
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

StationSocket::~StationSocket() {
    Close();
}

void StationSocket::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second Close, such as the destructor's, do nothing, so a descriptor number
        // reused elsewhere is not closed by mistake.
        fd_ = -1;
    }
}

bool StationSocket::Connect(const std::string& path, std::string* reason) {
    Close();
    buffer_.clear();
    closed_ = false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Keeps one byte for the ending zero that the zeroed address supplies: with a sun_path of 108
    // bytes, 107 characters fit.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return Fail(reason, "the path is too long for a socket");
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return Fail(reason, ErrnoText(errno));
    }
    int result;
    do {
        result = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Close may change errno, so the cause is kept first.
        const int error = errno;
        Close();
        return Fail(reason, ErrnoText(error));
    }
    return true;
}

bool StationSocket::SendLine(const std::string& line, std::string* reason) {
    const std::string bytes = line + '\n';
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (fd_ < 0) {
            return Fail(reason, "not connected");
        }
        // send may take only part of the bytes, so the loop goes on from `sent`. MSG_NOSIGNAL
        // turns a vanished peer into EPIPE instead of a SIGPIPE that would end the process.
        const ssize_t count = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return Fail(reason, ErrnoText(count < 0 ? errno : EPIPE));
        }
        sent += static_cast<size_t>(count);
    }
    return true;
}

StationSocket::Read StationSocket::ReadLine(std::string& line, std::chrono::milliseconds patience,
                                            std::string* reason) {
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + patience;
    size_t end;
    while ((end = buffer_.find('\n')) == std::string::npos) {
        // Reached only when no whole line is left in buffer_: lines that came before the end are
        // still delivered, an unfinished last one is not.
        if (closed_) {
            return Read::Closed;
        }
        if (fd_ < 0) {
            Fail(reason, "not connected");
            return Read::Failed;
        }
        // Keeps a stream without line breaks from filling the memory. The check comes before each
        // receive, so the buffer passes the limit by one chunk at most.
        if (buffer_.size() > kMaxLine) {
            Fail(reason, "a line from the service is too long");
            return Read::Failed;
        }
        // Rounded up, so that a remaining 0.4 ms polls for 1 ms instead of counting as run out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
        if (left.count() <= 0) {
            return Read::Timeout;
        }
        pollfd entry{fd_, POLLIN, 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), 60000)));
        if (ready < 0) {
            if (errno == EINTR) {
                return Read::Timeout;
            }
            Fail(reason, ErrnoText(errno));
            return Read::Failed;
        }
        if (ready == 0) {
            continue;
        }
        char chunk[65536];
        const ssize_t count = ::recv(fd_, chunk, sizeof chunk, 0);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            Fail(reason, ErrnoText(errno));
            return Read::Failed;
        }
        if (count == 0) {
            closed_ = true;
            continue;
        }
        buffer_.append(chunk, static_cast<size_t>(count));
    }
    // With "a\nb" in the buffer `end` is 1: the line is "a", the break is removed with it and "b"
    // waits for the next call.
    line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return Read::Line;
}

std::string DefaultStationSocket(const std::string& station) {
    std::vector<std::string> candidates;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') {
        candidates.push_back(std::string(runtime) + "/brivonkt70/" + station + ".sock");
    }
    candidates.push_back("/run/brivonkt70/" + station + ".sock");
    for (const std::string& candidate : candidates) {
        if (Exists(candidate)) {
            return candidate;
        }
    }
    // The list is never empty, as the /run path is added in any case.
    return candidates.front();
}

std::string SocketOfStationService(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    if (!file) {
        return {};
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t begin = 0; begin < text.size();) {
        // Each argument in cmdline ends in a zero byte. One without it runs to the end of the
        // text, since npos is larger than the size.
        const size_t end = std::min(text.find('\0', begin), text.size());
        args.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    std::string socket, station, port;
    // Starts after the program name and stops one early, so that args[i + 1] exists; a repeated
    // option takes its last value.
    for (size_t i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--socket") {
            socket = args[i + 1];
        } else if (args[i] == "--station") {
            station = args[i + 1];
        } else if (args[i] == "--port") {
            port = args[i + 1];
        }
    }
    if (!socket.empty()) {
        return socket;
    }
    if (station.empty()) {
        // /dev/ttyUSB0 gives ttyUSB0. Without a slash rfind returns npos, npos + 1 wraps to 0 and
        // the whole port name stays.
        station = port.substr(port.rfind('/') + 1);
    }
    return station.empty() ? std::string() : DefaultStationSocket(station);
}

} // namespace kt70
