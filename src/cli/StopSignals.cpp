#include "StopSignals.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace kt70 {
namespace {

// What the handler touches: plain values set before it is installed.
volatile sig_atomic_t stopRequested = 0;
int wakeRead = -1;  // Wait polls this end of a pipe ...
int wakeWrite = -1; // ... and the handler writes a byte to this one
int discard = -1;   // /dev/null, put over standard output by the first stop signal

// Async-signal-safe only. Installed without SA_RESTART: a write blocked on a full standard
// output returns (EINTR or a short count) instead of waiting on for the reader.
extern "C" void OnStopSignal(int) {
    const int savedErrno = errno;
    if (stopRequested == 0 && discard >= 0) {
        // A signal that comes just before a write starts would not interrupt it: the write then
        // goes to /dev/null instead of a pipe that may never drain.
        ::dup2(discard, STDOUT_FILENO);
    }
    stopRequested = 1;
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite, &byte, 1);
    errno = savedErrno;
}

void CloseIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

StopSignals::~StopSignals() {
    Restore();
}

void StopSignals::Restore() {
    if (!caught_) {
        return;
    }
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    caught_ = false;
    CloseIfOpen(wakeRead);
    CloseIfOpen(wakeWrite);
    CloseIfOpen(discard);
}

bool StopSignals::Catch() {
    if (caught_) {
        return true;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    wakeRead = wake[0];
    wakeWrite = wake[1];
    discard = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    stopRequested = 0;

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = 0; // no SA_RESTART, see OnStopSignal
    caught_ = true;
    if (sigaction(SIGINT, &action, &previousInt_) != 0 ||
        sigaction(SIGTERM, &action, &previousTerm_) != 0) {
        Restore();
        return false;
    }
    return true;
}

bool StopSignals::Wait(std::chrono::milliseconds duration) {
    using Clock = std::chrono::steady_clock;
    if (!caught_) {
        std::this_thread::sleep_for(duration);
        return true;
    }
    const auto deadline = Clock::now() + duration;
    while (stopRequested == 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return true;
        }
        pollfd entry{wakeRead, POLLIN, 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), 60'000)));
        if (ready < 0 && errno != EINTR) {
            // Without the pipe a stop is still seen at the next look at the flag.
            std::this_thread::sleep_for(
                std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(50)));
        }
    }
    return false;
}

} // namespace kt70
