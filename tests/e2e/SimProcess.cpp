/*
 * Drives the simulator from two threads. The test's thread writes a command line and reads the one
 * line that answers it, so answers are matched to commands by order alone and an unread line would
 * pass for the next answer. The follower thread splits the log into lines, keeps a bounded tail
 * and counts requests; when the count reaches the armed number it writes the hang-up command
 * itself. One mutex covers the log, the counts and the writes of both threads.
 */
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

// Paced like a real line at the console's 38400 baud; the request log feeds the follower.
std::vector<std::string> Arguments(const std::string& link, std::vector<std::string> options) {
    std::vector<std::string> arguments = {"--link", link, "--baud", "38400", "--verbose"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

} // namespace

SimProcess::SimProcess(std::string link, std::vector<std::string> options)
    : link_(std::move(link)),
      child_(KT70_SIM_EXECUTABLE, Arguments(link_, std::move(options)), {.patience = kPatience}) {
    // Without a child, logFd_ stays -1 and no thread starts; the destructor checks for both.
    if (child_.Pid() < 0) {
        return;
    }
    logFd_ = child_.TakeErrors();
    follower_ = std::thread([this] { FollowLog(); });
}

SimProcess::~SimProcess() {
    // Once the simulator has gone, the follower reads the end of its log.
    child_.Kill();
    stopFollowing_ = true;
    if (follower_.joinable()) {
        follower_.join();
    }
    // Closed only after the join, so the follower cannot poll a descriptor that is gone or has
    // been reused.
    if (logFd_ >= 0) {
        ::close(logFd_);
    }
}

bool SimProcess::WaitReady() {
    const std::string line = ReadLine();
    // A prefix test: rfind from position 0 matches only at the start, and the slash demands an
    // absolute device path.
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
    std::optional<std::string> line = child_.NextLine(Clock::now() + kPatience);
    if (!line) {
        ADD_FAILURE() << "no line from the simulator; " << child_.Describe() << '\n' << Log();
        return {};
    }
    return *line;
}

int SimProcess::Requests() {
    const std::string status = Command("status");
    const size_t at = status.find(" requests=");
    if (status.rfind("status ", 0) != 0 || at == std::string::npos) {
        ADD_FAILURE() << "not a status line: \"" << status << '"';
        return -1;
    }
    // atoi stops at the first character that is no digit, so " requests=12 x" gives 12.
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
                // Set under the same lock as the check, so no request is counted in between: with
                // 5 logged and nth 2, the request counted as 7 triggers it. nth counts from 1.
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
    return child_.Stop(SIGTERM);
}

void SimProcess::Send(const std::string& line) {
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(child_.Write(line + "\n")) << "command \"" << line << "\" not sent";
}

void SimProcess::FollowLog() {
    std::string partial;
    while (!stopFollowing_) {
        pollfd entry{logFd_, POLLIN, 0};
        // The 50 ms limit lets the loop notice stopFollowing_ while the log is silent.
        if (::poll(&entry, 1, 50) <= 0) {
            continue;
        }
        std::array<char, 4096> buffer{};
        const ssize_t n = ::read(logFd_, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // the simulator has ended
        }
        partial.append(buffer.data(), static_cast<size_t>(n));
        // A read may end inside a line; the unfinished rest stays in partial until its newline
        // arrives.
        for (size_t end; (end = partial.find('\n')) != std::string::npos;) {
            const std::string line = partial.substr(0, end + 1);
            partial.erase(0, end + 1);
            std::lock_guard lock(mutex_);
            // Cuts back to the last 32 KiB once past 64 KiB, so trimming is rare; logged_ is kept
            // apart and loses nothing.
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
                // Written straight to the child: mutex_ is already held here, and Send would lock
                // it again and deadlock.
                if (!child_.Write("hangup\n")) {
                    log_ += "(the hang-up could not be sent)\n";
                }
            }
        }
    }
}

} // namespace kt70::e2e
