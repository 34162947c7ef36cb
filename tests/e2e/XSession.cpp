#include "XSession.h"

#include "ChildProcess.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>
#include <vector>

namespace kt70::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// A display server or window manager that takes longer than this is not coming.
constexpr std::chrono::seconds kStartPatience{15};
constexpr std::chrono::seconds kStopPatience{5};

constexpr char kServer[] = "/usr/bin/Xvfb";
constexpr char kWindowManager[] = "/usr/bin/openbox";
// The descriptor on which Xvfb tells its display number once it accepts connections.
constexpr int kDisplayFd = 3;

/// Starts `command` with `environment`, its standard input on /dev/null and its output appended
/// to `log`, and `keep` (when not -1) as descriptor kDisplayFd; -1 and the reason in `problem`
/// when it could not start.
pid_t Spawn(std::vector<std::string> command, const std::vector<std::string>& environment,
            const std::string& log, int keep, std::string& problem) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (keep >= 0) {
        posix_spawn_file_actions_adddup2(&actions, keep, kDisplayFd);
    }
    std::vector<char*> argv;
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        problem = command.front() + " did not start: " + std::strerror(failed);
        return -1;
    }
    return pid;
}

/// This process's environment with `name` set to `value`.
std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, (name + "=").c_str(), name.size() + 1) != 0) {
            variables.emplace_back(*entry);
        }
    }
    variables.push_back(name + "=" + value);
    return variables;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Ends a child: SIGTERM, then SIGKILL when it does not go in time.
void Stop(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    if (!test::WaitForExit(pid, Clock::now() + kStopPatience)) {
        ::kill(pid, SIGKILL);
        test::WaitForExit(pid, Clock::now() + kStopPatience);
    }
}

} // namespace

XSession::XSession(const std::string& screen) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kt70-x-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        problem_ = std::string("no temporary folder: ") + std::strerror(errno);
        return;
    }
    folder_ = pattern;
    StartServer(screen);
    if (Ready()) {
        StartWindowManager();
    }
}

XSession::~XSession() {
    // The window manager first, so that it does not report the display going away.
    Stop(windowManager_);
    Stop(server_);
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

void XSession::StartServer(const std::string& screen) {
    if (::access(kServer, X_OK) != 0) {
        problem_ = std::string(kServer) + " is not installed";
        return;
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        problem_ = std::string("pipe2: ") + std::strerror(errno);
        return;
    }
    const std::string log = folder_ + "/Xvfb.log";
    server_ = Spawn({kServer, "-displayfd", std::to_string(kDisplayFd), "-screen", "0", screen,
                     "-nolisten", "tcp"},
                    EnvironmentWith("DISPLAY", ""), log, pipe[1], problem_);
    ::close(pipe[1]);
    // The number comes with a newline once the server accepts connections; an end of file first
    // means it gave up.
    std::string number;
    const auto giveUp = Clock::now() + kStartPatience;
    while (server_ > 0 && number.find('\n') == std::string::npos && Clock::now() < giveUp) {
        pollfd entry{pipe[0], POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0) {
            continue;
        }
        std::array<char, 32> buffer{};
        const ssize_t n = ::read(pipe[0], buffer.data(), buffer.size());
        if (n == 0 || (n < 0 && errno != EINTR)) {
            break;
        }
        number.append(buffer.data(), static_cast<size_t>(std::max<ssize_t>(n, 0)));
    }
    ::close(pipe[0]);
    if (server_ > 0 && number.find('\n') == std::string::npos) {
        problem_ = "Xvfb did not report a display:\n" + ReadAll(log);
    }
    if (problem_.empty()) {
        display_ = ":" + number.substr(0, number.find('\n'));
    }
}

void XSession::StartWindowManager() {
    if (::access(kWindowManager, X_OK) != 0) {
        problem_ = std::string(kWindowManager) + " is not installed";
        return;
    }
    // Openbox runs its start-up command once it has taken over the display's windows.
    const std::string mark = folder_ + "/managing";
    const std::string log = folder_ + "/openbox.log";
    windowManager_ = Spawn({kWindowManager, "--sm-disable", "--startup", "/usr/bin/touch " + mark},
                           EnvironmentWith("DISPLAY", display_), log, -1, problem_);
    if (windowManager_ <= 0) {
        return;
    }
    const auto giveUp = Clock::now() + kStartPatience;
    while (!std::filesystem::exists(mark)) {
        if (int status = 0; ::waitpid(windowManager_, &status, WNOHANG) == windowManager_) {
            windowManager_ = -1;
            problem_ = "openbox ended with " + std::to_string(test::ExitCode(status)) + ":\n" +
                       ReadAll(log);
            return;
        }
        if (Clock::now() >= giveUp) {
            problem_ = "openbox did not start managing windows:\n" + ReadAll(log);
            return;
        }
        ::poll(nullptr, 0, 20); // a short pause between looks, not a guess at its timing
    }
}

} // namespace kt70::e2e
