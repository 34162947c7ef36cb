#pragma once

// A program started as a child process with pipes on its standard streams, and the wait for its
// end, for the tests that run the real programs.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kt70::test {

/// The child and this process's ends of its pipes (-1 where there is none).
struct ChildPipes {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    int err = -1;
};

/// Starts `command` (the program, then its arguments) with its standard input and output on
/// pipes, and its standard error too unless `captureError` is false (then it shares this
/// process's). pid -1 (and a test failure) when it could not be started.
inline ChildPipes SpawnWithPipes(std::vector<std::string> command, bool captureError = true) {
    std::signal(SIGPIPE, SIG_IGN); // a child that has gone must not take the test along
    int input[2];
    int output[2];
    int error[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
        (captureError && ::pipe2(error, O_CLOEXEC) != 0)) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (captureError) {
        posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    ChildPipes child{-1, input[1], output[0], error[0]};
    const int failed = ::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {input[0], output[1], error[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (failed != 0) {
        ADD_FAILURE() << "posix_spawn " << command.front() << ": " << std::strerror(failed);
        child.pid = -1;
    }
    return child;
}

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

} // namespace kt70::test
