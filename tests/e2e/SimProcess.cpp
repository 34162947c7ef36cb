#include "SimProcess.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kt70::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps a failure message readable when the simulator has talked a lot.
constexpr size_t kLogKept = 64 * 1024;

} // namespace

SimProcess::SimProcess(std::string link, std::vector<std::string> options)
    : link_(std::move(link)) {
    // Paced like a real line at the console's 38400 baud; the request log feeds the follower.
    std::vector<std::string> command = {KT70_SIM_EXECUTABLE, "--link", link_, "--baud", "38400",
                                        "--verbose"};
    command.insert(command.end(), options.begin(), options.end());
    const test::ChildPipes child = test::SpawnWithPipes(std::move(command));
    pid_ = child.pid;
    stdin_ = child.in;
    stdout_ = child.out;
    stderr_ = child.err;
    if (pid_ < 0) {
        return;
    }
    follower_ = std::thread([this] { FollowLog(); });
}

SimProcess::~SimProcess() {
    if (pid_ > 0 && !exit_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    stopFollowing_ = true;
    if (follower_.joinable()) {
        follower_.join();
    }
    for (int fd : {stdin_, stdout_, stderr_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool SimProcess::WaitReady() {
    const std::string line = ReadLine();
    const bool ready = line.rfind("ready /", 0) == 0;
    EXPECT_TRUE(ready) << "expected the ready line, got \"" << line << '"';
    return ready;
}

std::string SimProcess::Command(const std::string& line) {
    Send(line);
    return ReadLine();
}

bool SimProcess::Expect(const std::string& line) {
    const std::string answer = Command(line);
    EXPECT_EQ(answer, "ok " + line);
    return answer == "ok " + line;
}

bool SimProcess::Reconnect() {
    Send("reconnect");
    return WaitReady();
}

std::string SimProcess::ReadLine() {
    const auto giveUp = Clock::now() + kPatience;
    size_t end;
    while ((end = pendingOut_.find('\n')) == std::string::npos) {
        if (Clock::now() > giveUp || stdout_ < 0) {
            std::string ended;
            int status = 0;
            if (stdout_ < 0 && !exit_ && ::waitpid(pid_, &status, 0) == pid_) {
                exit_ = test::ExitCode(status);
                ended = "; it ended with " + std::to_string(*exit_);
            }
            ADD_FAILURE() << "no line from the simulator; got \"" << pendingOut_ << '"' << ended
                          << '\n'
                          << Log();
            return {};
        }
        pollfd entry{stdout_, POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0) {
            continue;
        }
        std::array<char, 1024> buffer{};
        const ssize_t n = ::read(stdout_, buffer.data(), buffer.size());
        if (n > 0) {
            pendingOut_.append(buffer.data(), static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ::close(stdout_);
            stdout_ = -1;
        }
    }
    std::string line = pendingOut_.substr(0, end);
    pendingOut_.erase(0, end + 1);
    return line;
}

int SimProcess::Requests() {
    const std::string status = Command("status");
    const size_t at = status.find(" requests=");
    if (status.rfind("status ", 0) != 0 || at == std::string::npos) {
        ADD_FAILURE() << "not a status line: \"" << status << '"';
        return -1;
    }
    return std::atoi(status.c_str() + at + std::strlen(" requests="));
}

void SimProcess::HangUpAtRequest(int nth) {
    // The count is taken from the log, which the follower reads a moment after the simulator
    // wrote it: wait until it has caught up with every request received so far.
    const int received = Requests();
    const auto giveUp = Clock::now() + kPatience;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (logged_ >= received) {
                hangUpAt_ = logged_ + nth;
                return;
            }
        }
        if (Clock::now() > giveUp) {
            ADD_FAILURE() << "the request log did not catch up with " << received << " requests";
            return;
        }
        ::poll(nullptr, 0, 10); // a short pause between looks at the follower's count
    }
}

std::string SimProcess::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::optional<int> SimProcess::Stop() {
    if (pid_ <= 0 || exit_) {
        return exit_;
    }
    ::kill(pid_, SIGTERM);
    exit_ = test::WaitForExit(pid_, Clock::now() + kPatience);
    if (!exit_) {
        ADD_FAILURE() << "the simulator did not end";
    }
    return exit_;
}

void SimProcess::Send(const std::string& line) {
    const std::string text = line + "\n";
    std::lock_guard lock(mutex_);
    const ssize_t n = ::write(stdin_, text.data(), text.size());
    EXPECT_EQ(n, static_cast<ssize_t>(text.size())) << "command \"" << line << "\" not sent";
}

void SimProcess::FollowLog() {
    std::string partial;
    while (!stopFollowing_) {
        pollfd entry{stderr_, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0) {
            continue;
        }
        std::array<char, 4096> buffer{};
        const ssize_t n = ::read(stderr_, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // the simulator has ended
        }
        partial.append(buffer.data(), static_cast<size_t>(n));
        for (size_t end; (end = partial.find('\n')) != std::string::npos;) {
            const std::string line = partial.substr(0, end + 1);
            partial.erase(0, end + 1);
            std::lock_guard lock(mutex_);
            if (log_.size() > kLogKept) {
                log_.erase(0, log_.size() - kLogKept / 2);
            }
            log_ += line;
            if (line.rfind("rx ", 0) != 0) {
                continue;
            }
            ++logged_;
            if (hangUpAt_ > 0 && logged_ == hangUpAt_) {
                hangUpAt_ = 0;
                static constexpr char kHangUp[] = "hangup\n";
                const ssize_t sent = ::write(stdin_, kHangUp, sizeof kHangUp - 1);
                if (sent != static_cast<ssize_t>(sizeof kHangUp - 1)) {
                    log_ += "(the hang-up could not be sent)\n";
                }
            }
        }
    }
}

} // namespace kt70::e2e
