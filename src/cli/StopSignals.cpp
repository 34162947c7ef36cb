#include "StopSignals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>

namespace kt70 {
namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Takes every signal waiting in the fd, so that none is still pending when the signals are
// unblocked again (it would end the process then). True when there was one.
bool Drain(int fd) {
    bool any = false;
    signalfd_siginfo info{};
    while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        any = true;
    }
    return any;
}

} // namespace

StopSignals::~StopSignals() {
    if (fd_ >= 0) {
        Drain(fd_);
        ::close(fd_);
    }
    if (blocked_) {
        const sigset_t set = StopSet();
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
    }
}

bool StopSignals::Catch() {
    if (fd_ >= 0) {
        return true;
    }
    const sigset_t set = StopSet();
    // Blocked first: a signal arriving between the two calls then waits in the fd instead of
    // ending the process.
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
        return false;
    }
    blocked_ = true;
    fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) {
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        blocked_ = false;
        return false;
    }
    return true;
}

bool StopSignals::Wait(std::chrono::milliseconds duration) {
    using Clock = std::chrono::steady_clock;
    if (stopped_) {
        return false;
    }
    if (fd_ < 0) {
        std::this_thread::sleep_for(duration);
        return true;
    }
    const auto deadline = Clock::now() + duration;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{fd_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready > 0 && Drain(fd_)) {
            stopped_ = true;
            return false;
        }
        if (ready == 0 || (ready < 0 && errno != EINTR)) {
            return true;
        }
    }
}

} // namespace kt70
