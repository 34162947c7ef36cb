#pragma once

// Child processes for the tests that run real programs: a program started with posix_spawn and
// pipes on its standard streams, read line by line or to the end and stopped by its process id;
// and a function run in a forked child whose changes to its own process stay there. Every wait
// has a deadline of seconds and ends as soon as what it waits for is in.

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace kt70::test {

/// The exit code of a wait status: 128 + the signal when a signal ended the child.
inline int ExitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// Waits until the child has ended and returns its exit code; nothing when it still runs at
/// `giveUp` or never started.
inline std::optional<int> WaitForExit(pid_t pid, std::chrono::steady_clock::time_point giveUp) {
    while (pid > 0) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return ExitCode(status);
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            return std::nullopt;
        }
        ::poll(nullptr, 0, 20); // a short pause between looks, not a guess at its timing
    }
    return std::nullopt;
}

/// How a ChildProcess starts and how long it waits.
struct ChildOptions {
    /// False: the child writes its standard error where this process does.
    bool captureErrors = true;
    /// How long a wait for a line, the end of its output or its exit lasts at most.
    std::chrono::milliseconds patience = std::chrono::seconds(30);
};

/// A program running as a child process with pipes on its standard input and output, and on its
/// standard error unless it shares this process's. Killed by the destructor if it still runs.
class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    using Options = ChildOptions;

    /// Starts `program` with `arguments`; Pid() is -1 (and the test has failed) when it could
    /// not be started.
    ChildProcess(const std::string& program, std::vector<std::string> arguments,
                 Options options = {})
        : options_(options) {
        arguments.insert(arguments.begin(), program);
        Spawn(std::move(arguments));
    }

    ~ChildProcess() {
        Kill();
        for (int fd : {stdin_, stdout_, stderr_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    std::chrono::milliseconds Patience() const { return options_.patience; }
    /// This process's end of the child's standard output; -1 once it has closed.
    int OutputFd() const { return stdout_; }

    /// Writes `text` to its standard input as it is; false when not all of it went.
    bool Write(const std::string& text) const {
        return ::write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    /// Writes one line to its standard input.
    void Send(const std::string& line) const {
        EXPECT_TRUE(Write(line + "\n")) << "\"" << line << "\" not sent";
    }
    /// Closes its standard input: the child reads the end of its input.
    void CloseInput() { Close(stdin_); }
    /// Closes this process's end of its standard output: the child's next write finds no reader.
    void CloseOutput() { Close(stdout_); }
    /// Hands its standard error over to the caller, who reads it from now on and closes it.
    int TakeErrors() { return std::exchange(stderr_, -1); }

    /// The next line of its standard output, once it is in; nothing when none came by `giveUp`
    /// or the output closed without one.
    std::optional<std::string> NextLine(Clock::time_point giveUp) {
        size_t end;
        while ((end = out_.find('\n')) == std::string::npos) {
            if (Clock::now() > giveUp || stdout_ < 0) {
                return std::nullopt;
            }
            Collect(100);
        }
        std::string line = out_.substr(0, end);
        out_.erase(0, end + 1);
        return line;
    }

    /// The next line of its standard output; empty (and a failure) when none came in time.
    std::string ReadLine() {
        std::optional<std::string> line = NextLine(Clock::now() + options_.patience);
        if (!line) {
            ADD_FAILURE() << "no line; " << Describe();
            return {};
        }
        return *line;
    }

    /// What it has written on its standard error once that holds `text`; what came until then
    /// (and a failure) when it did not come in time.
    std::string WaitForError(const std::string& text) {
        const auto giveUp = Clock::now() + options_.patience;
        while (err_.find(text) == std::string::npos) {
            if (Clock::now() > giveUp || stderr_ < 0) {
                ADD_FAILURE() << "no \"" << text << "\" on stderr; got \"" << err_ << '"';
                break;
            }
            Collect(100);
        }
        return err_;
    }

    /// What is left unread of its output, whether that has closed and how it ended, and what it
    /// wrote on its standard error: for a failure message.
    std::string Describe() {
        std::string text = "got \"" + out_ + '"';
        if (stdout_ < 0) {
            text += "; its output has closed";
            if (!exit_ && pid_ > 0) {
                exit_ = WaitForExit(pid_, Clock::now() + options_.patience);
            }
            if (exit_) {
                text += "; it ended with " + std::to_string(*exit_);
            }
        }
        if (!err_.empty()) {
            text += "; stderr \"" + err_ + '"';
        }
        return text;
    }

    /// Sends `signal` to it by its process id; false when that failed.
    bool Signal(int signal) const { return pid_ > 0 && ::kill(pid_, signal) == 0; }

    /// Its exit code, once it has ended (128 + the signal when a signal ended it); nothing (and a
    /// failure) when it did not end in time.
    std::optional<int> WaitExit() {
        if (!exit_ && pid_ > 0) {
            exit_ = WaitForExit(pid_, Clock::now() + options_.patience);
        }
        if (!exit_) {
            ADD_FAILURE() << "the process did not end; " << Describe();
        }
        return exit_;
    }

    /// Stops it with `signal` unless it has ended already, and returns its exit code as WaitExit.
    std::optional<int> Stop(int signal = SIGTERM) {
        if (!exit_ && pid_ > 0) {
            ::kill(pid_, signal);
        }
        return WaitExit();
    }

    /// Ends it with SIGKILL at once if it still runs; a test that failed does not leave it behind.
    void Kill() {
        if (pid_ > 0 && !exit_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            if (::waitpid(pid_, &status, 0) == pid_) {
                exit_ = ExitCode(status);
            }
        }
    }

    /// Everything it still writes until it closes both outputs, and its exit code; no exit code
    /// (and a failure) when it did not end in time.
    struct Result {
        std::optional<int> exit;
        std::string out;
        std::string err;
    };
    Result Finish() {
        const auto giveUp = Clock::now() + options_.patience;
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
    void Spawn(std::vector<std::string> command) {
        std::signal(SIGPIPE, SIG_IGN); // a child that has gone must not take the test along
        int input[2];
        int output[2];
        int error[2] = {-1, -1};
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
            (options_.captureErrors && ::pipe2(error, O_CLOEXEC) != 0)) {
            ADD_FAILURE() << "pipe2: " << std::strerror(errno);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        if (options_.captureErrors) {
            posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (std::string& word : command) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const int failed = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        for (int fd : {input[0], output[1], error[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        stdin_ = input[1];
        stdout_ = output[0];
        stderr_ = error[0];
        if (failed != 0) {
            ADD_FAILURE() << "posix_spawn " << command.front() << ": " << std::strerror(failed);
            pid_ = -1;
        }
    }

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
            Close(fd);
        }
    }

    static void Close(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    Options options_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string out_;
    std::string err_;
    std::optional<int> exit_;
};

/// Runs action in a child process and returns what it returned as the child's exit status
/// (0..255); -1 when the child could not be started or did not exit normally. What the child
/// changes in its process (working folder, limits) stays there.
inline int ExitStatusOfChild(const std::function<int()>& action) {
    pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        ::_exit(action());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

/// As ExitStatusOfChild, with files in the child unable to grow beyond `bytes`: a write past the
/// limit fails (EFBIG) instead of ending the child.
inline int ExitStatusWithFileSizeLimit(rlim_t bytes, const std::function<int()>& action) {
    return ExitStatusOfChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, bytes};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? action() : 255;
    });
}

/// The exit status ExitStatusAsUnprivilegedUser gives when the child cannot drop its privileges.
inline constexpr int kNoUnprivilegedUser = 254;

/// As ExitStatusOfChild, with the child running as the user and group 65534 ("nobody") when this
/// process is root, so that permission bits count as they do for an operator. A process that is
/// not root already is such a user and runs action as it is. kNoUnprivilegedUser when the child
/// could not become that user.
inline int ExitStatusAsUnprivilegedUser(const std::function<int()>& action) {
    return ExitStatusOfChild([&] {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return kNoUnprivilegedUser;
        }
        return action();
    });
}

} // namespace kt70::test
