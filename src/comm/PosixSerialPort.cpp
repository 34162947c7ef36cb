#include "PosixSerialPort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kt70 {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One character on the line at 38400 baud 8N1: ten bits.
constexpr auto kCharacterTime = std::chrono::microseconds(10'000'000 / 38400 + 1);

// Milliseconds left until `deadline`, rounded up so that a wait never ends just before it.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Waits for `events` on one descriptor until `deadline`. Returns the events that occurred, 0 when
// the deadline passed first, -1 when poll itself failed.
int PollUntil(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int result = ::poll(&entry, 1, MillisecondsUntil(deadline));
        if (result > 0) {
            return entry.revents;
        }
        if (result == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

} // namespace

PosixSerialPort::PosixSerialPort(SerialTimeouts timeouts) : timeouts_(timeouts) {}

PosixSerialPort::~PosixSerialPort() {
    Close();
}

int PosixSerialPort::Open(const std::string& device) {
    Close();

    // O_NOCTTY: the controller's line must never become our controlling terminal, or a hang-up
    // on it would send the program SIGHUP. O_NONBLOCK: opening a serial device otherwise waits
    // for carrier detect, which the controller does not drive; every later wait goes through
    // poll() with the link's own time-outs anyway. O_CLOEXEC: processes we start do not inherit
    // the port.
    int fd;
    do {
        fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return errno;
    }

    // Only a terminal is a serial line: a regular file, a FIFO or /dev/null would take the
    // frames without a word and never answer, and the line settings below would fail on them.
    // Refused before anything touches the device, with an error of its own for the message.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || !::isatty(fd)) {
        ::close(fd);
        return ENOTTY;
    }

    // TIOCEXCL makes the kernel refuse further opens of the tty, but not to root. The advisory
    // lock is honoured by every copy of this program (and by the usual serial tools) whoever runs
    // it, so a second console on the same port is refused either way. A file system that cannot
    // lock at all does not make the port unusable; only a lock held by someone else does.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return EBUSY;
    }
    ::ioctl(fd, TIOCEXCL);

    havePrevious_ = ::tcgetattr(fd, &previous_) == 0;

    // One configuration, built from nothing rather than from whatever the device had: every
    // option that is not set here is off.
    termios settings{};
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    // read() never waits by itself: poll() does the waiting, so that Read can apply a total and an
    // inter-byte time-out in milliseconds and return early on a carriage return. VTIME counts in
    // tenths of a second and knows no total limit.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, B38400);
    ::cfsetospeed(&settings, B38400);
    // A device that refuses the settings is still used as it is.
    ::tcsetattr(fd, TCSANOW, &settings);

    // DTR stays off while the port is open and RTS is raised only while sending. A
    // pseudo-terminal has no modem lines and refuses this, which does no harm.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);

    fd_ = fd;
    return 0;
}

void PosixSerialPort::Close() noexcept {
    if (fd_ < 0) {
        return;
    }
    if (havePrevious_) {
        ::tcsetattr(fd_, TCSANOW, &previous_);
    }
    // The exclusive flag belongs to the tty, not to our descriptor: clear it so the next user can
    // open the device. Closing releases the advisory lock.
    ::ioctl(fd_, TIOCNXCL);
    // Not retried on EINTR: Linux has released the descriptor either way.
    ::close(fd_);
    fd_ = -1;
    havePrevious_ = false;
}

void PosixSerialPort::SetRts(bool raised) {
    int line = TIOCM_RTS;
    ::ioctl(fd_, raised ? TIOCMBIS : TIOCMBIC, &line);
}

bool PosixSerialPort::Write(std::string_view bytes) {
    if (fd_ < 0) {
        return false;
    }
    const auto deadline = Clock::now() + timeouts_.write;
    SetRts(true);

    bool failed = false;
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            failed = true;
            break;
        }
        // The output buffer is full: wait until it takes more. A write that times out is not a
        // port failure; the controller will just not answer the truncated frame.
        const int events = PollUntil(fd_, POLLOUT, deadline);
        if (events < 0 || (events & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            failed = true;
            break;
        }
        if (events == 0) {
            break;
        }
    }

    if (!failed) {
        // RTS must stay up until the last character has left. tcdrain() alone would wait
        // without limit on a stuck line, so the output queue is watched against the write
        // time-out first, and tcdrain() only waits out what the UART itself still holds.
        bool emptied = false;
        for (;;) {
            int queued = 0;
            if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
                break;
            }
            if (queued <= 0) {
                emptied = true;
                break;
            }
            const auto now = Clock::now();
            if (now >= deadline) {
                break;
            }
            std::this_thread::sleep_for(
                std::min<Clock::duration>(kCharacterTime * queued, deadline - now));
        }
        if (emptied) {
            while (::tcdrain(fd_) != 0 && errno == EINTR) {
            }
        }
    }

    SetRts(false);
    return !failed;
}

int PosixSerialPort::Read(char* buffer, int max) {
    if (fd_ < 0) {
        return -1;
    }
    if (max <= 0) {
        return 0;
    }
    const auto end = Clock::now() + timeouts_.readTotal;
    auto lastByte = Clock::now();
    int got = 0;
    bool haveCr = false;

    // A failed or hung-up line fails the read, unless a complete reply is already in: that one is
    // returned and the next read reports the failure.
    const auto failure = [&] { return haveCr ? got : -1; };

    for (;;) {
        Clock::time_point deadline;
        if (haveCr) {
            deadline = Clock::now(); // only take what is already waiting
        } else {
            deadline = got > 0 ? std::min(end, lastByte + timeouts_.interByte) : end;
            if (Clock::now() >= deadline) {
                return got;
            }
        }

        const int events = PollUntil(fd_, POLLIN, deadline);
        if (events < 0) {
            return failure();
        }
        if (events == 0) {
            return got;
        }
        if ((events & POLLIN) == 0) {
            return failure(); // POLLHUP, POLLERR or POLLNVAL with nothing to read
        }

        const ssize_t n = ::read(fd_, buffer + got, static_cast<size_t>(max - got));
        if (n > 0) {
            haveCr = haveCr || std::memchr(buffer + got, '\r', static_cast<size_t>(n)) != nullptr;
            got += static_cast<int>(n);
            lastByte = Clock::now();
            if (got == max) {
                return got;
            }
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (n < 0 || (events & (POLLHUP | POLLERR)) != 0) {
            // An error such as EIO (the other end of a pseudo-terminal closed), or the end of
            // input that a hung-up tty reports.
            return failure();
        }
        // Input was announced but has gone again; wait on.
    }
}

std::string PosixSerialPort::DiscardInput() {
    std::string discarded;
    if (fd_ < 0) {
        return discarded;
    }
    // The bytes are read rather than flushed so that the trace can show what was thrown away. A
    // line that keeps talking is cut off after a bounded amount; the flush drops what is left.
    constexpr size_t kMostKept = 4096;
    char buffer[256];
    while (discarded.size() < kMostKept) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            discarded.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // EAGAIN: nothing more is waiting. An error or a hang-up is left to the next read, which
        // reports it.
        break;
    }
    ::tcflush(fd_, TCIFLUSH);
    return discarded;
}

} // namespace kt70
