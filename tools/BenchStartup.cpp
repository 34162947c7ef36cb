// kt70-bench-startup RUNS CONSOLE BARE [CONSOLE_ARGUMENTS...]
//
// Starts the two start-up harnesses in turn (console, bare, console, bare...) after one unmeasured
// start of each, and reports for each the time from just before the process was started to its
// first exposed and painted window, its resident memory then and the CPU time it had used. The
// ratios are taken pair by pair, so a machine whose speed drifts during the call still compares
// like with like. The platform is whatever QT_QPA_PLATFORM (and DISPLAY) say.
//
// Prints one line per run and a summary line of key=value fields.

#include "Statistics.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    double ms = 0;
    long rssKib = 0;
    double cpuMs = 0;
};

// Starts the program, waits for its "exposed_ns=... rss_kib=..." line, waits for it to end.
std::optional<Sample> StartOnce(const std::vector<std::string>& command) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    const auto started = Clock::now();
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(failed));
        ::close(out[0]);
        return std::nullopt;
    }

    // The line comes within seconds; a harness that never shows its window is given 60.
    std::string text;
    const auto giveUp = started + std::chrono::seconds(60);
    while (text.find('\n') == std::string::npos && Clock::now() < giveUp) {
        pollfd entry{out[0], POLLIN, 0};
        if (::poll(&entry, 1, 1000) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    if (text.find('\n') == std::string::npos) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);

    long long exposedNs = 0;
    long rss = 0;
    long cpuUs = 0;
    if (std::sscanf(text.c_str(), "exposed_ns=%lld rss_kib=%ld cpu_us=%ld", &exposedNs, &rss,
                    &cpuUs) != 3) {
        std::fprintf(stderr, "%s printed no measurement: \"%s\"\n", argv[0], text.c_str());
        return std::nullopt;
    }
    const long long startedNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count();
    return Sample{static_cast<double>(exposedNs - startedNs) / 1e6, rss,
                  static_cast<double>(cpuUs) / 1e3};
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s RUNS CONSOLE BARE [CONSOLE_ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<std::string> console{argv[2]};
    for (int i = 4; i < argc; ++i) {
        console.emplace_back(argv[i]);
    }
    const std::vector<std::string> bare{argv[3]};
    if (runs < 1) {
        std::fprintf(stderr, "RUNS must be 1 or more\n");
        return 2;
    }

    // One start of each that is not counted: it fills the page cache and the font cache.
    if (!StartOnce(console) || !StartOnce(bare)) {
        return 1;
    }

    std::vector<double> consoleMs, bareMs, timeRatio, consoleRss, bareRss, rssRatio;
    std::vector<double> consoleCpu, bareCpu, cpuRatio;
    for (int run = 1; run <= runs; ++run) {
        const auto a = StartOnce(console);
        const auto b = StartOnce(bare);
        if (!a || !b) {
            return 1;
        }
        std::printf("run %d: console %.1f ms (cpu %.1f ms) %ld KiB, bare %.1f ms (cpu %.1f ms) "
                    "%ld KiB\n",
                    run, a->ms, a->cpuMs, a->rssKib, b->ms, b->cpuMs, b->rssKib);
        consoleMs.push_back(a->ms);
        bareMs.push_back(b->ms);
        timeRatio.push_back(a->ms / b->ms);
        consoleRss.push_back(static_cast<double>(a->rssKib));
        bareRss.push_back(static_cast<double>(b->rssKib));
        rssRatio.push_back(static_cast<double>(a->rssKib) / static_cast<double>(b->rssKib));
        consoleCpu.push_back(a->cpuMs);
        bareCpu.push_back(b->cpuMs);
        cpuRatio.push_back(a->cpuMs / b->cpuMs);
    }
    using kt70::tools::Median;
    std::printf("startup runs=%d console_ms=%.1f bare_ms=%.1f time_ratio=%.3f time_ratio_min=%.3f "
                "time_ratio_max=%.3f console_rss_kib=%.0f bare_rss_kib=%.0f rss_ratio=%.3f "
                "console_cpu_ms=%.1f bare_cpu_ms=%.1f cpu_ratio=%.3f\n",
                runs, Median(consoleMs), Median(bareMs), Median(timeRatio),
                kt70::tools::Min(timeRatio), kt70::tools::Max(timeRatio), Median(consoleRss),
                Median(bareRss), Median(rssRatio), Median(consoleCpu), Median(bareCpu),
                Median(cpuRatio));
    return 0;
}
