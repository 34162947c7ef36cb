#pragma once

// A child process with pipes on its standard input, output and error: started with
// posix_spawn, read line by line or to the end, stopped by its process id. Every wait has a
// deadline of seconds and ends as soon as what it waits for is in.

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kt70::test {

class SpawnedProcess {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kPatience{30};

    SpawnedProcess(const std::string& program, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), program);
        const ChildPipes child = SpawnWithPipes(std::move(arguments));
        pid_ = child.pid;
        stdin_ = child.in;
        stdout_ = child.out;
        stderr_ = child.err;
    }

    ~SpawnedProcess() {
        if (pid_ > 0 && !exit_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {stdin_, stdout_, stderr_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    pid_t Pid() const { return pid_; }

    /// Writes one line to its standard input.
    void Send(const std::string& line) {
        const std::string text = line + "\n";
        EXPECT_EQ(::write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    /// The next line of its standard output; empty (and a failure) when none came in time.
    std::string ReadLine() {
        const auto giveUp = Clock::now() + kPatience;
        size_t end;
        while ((end = out_.find('\n')) == std::string::npos) {
            if (Clock::now() > giveUp || stdout_ < 0) {
                ADD_FAILURE() << "no line; got \"" << out_ << "\", stderr \"" << err_ << '"';
                return {};
            }
            Collect(100);
        }
        std::string line = out_.substr(0, end);
        out_.erase(0, end + 1);
        return line;
    }

    /// What it has written on its standard error once that holds `text`; what came until then
    /// (and a failure) when it did not come in time.
    std::string WaitForError(const std::string& text) {
        const auto giveUp = Clock::now() + kPatience;
        while (err_.find(text) == std::string::npos) {
            if (Clock::now() > giveUp || stderr_ < 0) {
                ADD_FAILURE() << "no \"" << text << "\" on stderr; got \"" << err_ << '"';
                break;
            }
            Collect(100);
        }
        return err_;
    }

    /// Everything it still writes until it closes both outputs, and its exit code (128 + the
    /// signal when a signal ended it); no exit code (and a failure) when it did not end in time.
    struct Result {
        std::optional<int> exit;
        std::string out;
        std::string err;
    };
    Result Finish() {
        const auto giveUp = Clock::now() + kPatience;
        while ((stdout_ >= 0 || stderr_ >= 0) && Clock::now() < giveUp) {
            Collect(100);
        }
        if (!exit_ && pid_ > 0) {
            exit_ = WaitForExit(pid_, giveUp);
        }
        if (!exit_) {
            ADD_FAILURE() << "the process did not end; stderr \"" << err_ << '"';
        }
        Result result{exit_, out_, err_};
        out_.clear();
        err_.clear();
        return result;
    }

private:
    // Reads what is waiting on either output, waiting up to `ms` for something to come.
    void Collect(int ms) {
        std::array<pollfd, 2> entries{{{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}}};
        if (::poll(entries.data(), entries.size(), ms) <= 0) {
            return;
        }
        ReadFrom(entries[0], stdout_, out_);
        ReadFrom(entries[1], stderr_, err_);
    }

    static void ReadFrom(const pollfd& entry, int& fd, std::string& into) {
        if (fd < 0 || (entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            return;
        }
        std::array<char, 4096> buffer{};
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            into.append(buffer.data(), static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ::close(fd);
            fd = -1;
        }
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string out_;
    std::string err_;
    std::optional<int> exit_;
};

} // namespace kt70::test
