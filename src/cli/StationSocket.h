#pragma once

// POSIX: the tool's end of a connection to the station service, a Unix stream socket that
// carries one message per line. Every read has a deadline; nothing here knows JSON.

#include <chrono>
#include <string>

namespace kt70 {

class StationSocket {
public:
    enum class Read {
        Line,    ///< a whole line came (without its line break)
        Timeout, ///< none within the patience
        Closed,  ///< the service closed the connection
        Failed,  ///< the socket failed; the reason says why
    };

    StationSocket() = default;
    ~StationSocket();
    StationSocket(const StationSocket&) = delete;
    StationSocket& operator=(const StationSocket&) = delete;

    /// Connects to the socket at `path`; false with the reason ("no such file or directory").
    bool Connect(const std::string& path, std::string* reason);
    /// Sends `line` and a line break; false with the reason when the service is gone.
    bool SendLine(const std::string& line, std::string* reason);
    /// The next line, waiting at most `patience`. A signal that interrupts the wait ends it
    /// early as a Timeout, so a caller can look at its stop request.
    Read ReadLine(std::string& line, std::chrono::milliseconds patience, std::string* reason);
    void Close();

private:
    int fd_ = -1;
    std::string buffer_;
    bool closed_ = false;
};

/// Where the station service of `station` listens by default: the first of
/// $XDG_RUNTIME_DIR/brivonkt70/<station>.sock (a service run by the user) and
/// /run/brivonkt70/<station>.sock (the system's service) that exists; the first candidate when
/// neither does.
std::string DefaultStationSocket(const std::string& station);

/// The socket of the running station service with process id `pid`, read from its command
/// line (--socket, else --station or --port as the service names its station); empty when its
/// command line cannot be read.
std::string SocketOfStationService(int pid);

} // namespace kt70
