// kt70-bench-station: the station service under load. Starts the simulator (paced at 38400
// baud, its request log on a pipe into this process) and brivonkt70d on it, then for a number
// of seconds keeps 50 clients subscribed and 10 clients asking status.get 20 times a second, all
// on one poll loop, and measures on this process's steady clock:
//   - the service's share of a core (utime + stime of /proc/PID/stat) and its VmRSS;
//   - from the end of a status read's reply at the simulator (the read's last request as logged,
//     plus that request's and its reply's bytes at 38400 baud) to its notification at each
//     subscribed client;
//   - the poll period at the simulator (between the first requests of two status reads);
//   - a stop during settings.write_all: from sending control.stop to the stop frame logged at
//     the simulator;
//   - with --mqtt-port, the service publishes to the broker there ([MQTT] of the INI it is given)
//     and mosquitto_sub follows its state topic: from the end of a read's reply at the simulator
//     to its state message at that subscriber. --keep-running 1 starts all channels anew every
//     2 s over the socket, so that every read changes the state (use it for both runs of an
//     on/off comparison).
//   - with --metrics-port, the service also serves /metrics there (the scrapes come from outside).
// Prints key=value lines; asserts nothing.
//
// kt70-bench-station --sim PATH --daemon PATH --work DIR [--seconds N] [--subscribers N]
//                    [--getters N] [--stops N] [--mqtt-port N] [--mqtt-sub PATH]
//                    [--keep-running 0|1] [--metrics-port N]

#include "Statistics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using namespace std::chrono_literals;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "kt70-bench-station: %s\n", why.c_str());
    std::exit(1);
}

pid_t Spawn(const std::vector<std::string>& args, int errFd, int outFd = -1) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(outFd >= 0 ? outFd : null, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// One connection to the service with its partial input.
struct Conn {
    int fd = -1;
    std::string in;
    bool waiting = false; ///< a status.get is out
    Clock::time_point next{};
};

int Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Send(int fd, const json& request) {
    const std::string line = request.dump() + "\n";
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        Die("a request could not be sent");
    }
}

// The lines that have come in on fd (non-blocking read of what is there).
std::vector<std::string> Lines(int fd, std::string& partial, bool* closed = nullptr) {
    std::vector<std::string> lines;
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0 && closed != nullptr) {
        *closed = true;
    }
    if (n > 0) {
        partial.append(buffer, static_cast<size_t>(n));
    }
    for (size_t end; (end = partial.find('\n')) != std::string::npos;) {
        lines.push_back(partial.substr(0, end));
        partial.erase(0, end + 1);
    }
    return lines;
}

// The simulator's request log: each request and reply with the time this process read it.
struct SimEvent {
    Clock::time_point at;
    bool request; ///< rx; else the reply (tx)
    std::string bytes;
};

class SimLog {
public:
    explicit SimLog(int fd) : fd_(fd) {}
    int Fd() const { return fd_; }
    void Read() {
        const Clock::time_point now = Clock::now();
        for (const std::string& line : Lines(fd_, partial_)) {
            if (line.rfind("rx ", 0) == 0) {
                events.push_back({now, true, line.substr(3)});
            } else if (line.rfind("tx ", 0) == 0) {
                events.push_back({now, false, line.substr(3)});
            }
        }
    }
    /// Reads whatever comes for `span`.
    void Drain(Clock::duration span) {
        const auto end = Clock::now() + span;
        while (Clock::now() < end) {
            pollfd entry{fd_, POLLIN, 0};
            if (::poll(&entry, 1, 10) > 0) {
                Read();
            }
        }
    }
    std::vector<SimEvent> events;

private:
    int fd_;
    std::string partial_;
};

// Bytes of an escaped frame as the simulator logs it (\r is one byte).
size_t WireBytes(const std::string& escaped) {
    size_t bytes = 0;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 1 < escaped.size()) {
            ++i;
        }
        ++bytes;
    }
    return bytes;
}

// utime + stime of a process in clock ticks.
long long CpuTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stoll(field);
        } else if (i == 15) {
            stime = std::stoll(field);
        }
    }
    return utime + stime;
}

long ResidentKiB(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

// Waits for the answer to request `id` on a blocking look at fd, keeping the sim log read.
json Await(int fd, std::string& partial, int id, SimLog& sim, std::vector<json>* notes = nullptr) {
    const auto giveUp = Clock::now() + 60s;
    while (Clock::now() < giveUp) {
        pollfd entries[2] = {{fd, POLLIN, 0}, {sim.Fd(), POLLIN, 0}};
        if (::poll(entries, 2, 100) <= 0) {
            continue;
        }
        if (entries[1].revents != 0) {
            sim.Read();
        }
        if (entries[0].revents == 0) {
            continue;
        }
        bool closed = false;
        for (const std::string& line : Lines(fd, partial, &closed)) {
            json message = json::parse(line, nullptr, false);
            if (message.is_object() && message.value("id", -1) == id) {
                return message;
            }
            if (notes != nullptr) {
                notes->push_back(std::move(message));
            }
        }
        if (closed) {
            Die("the service closed a connection");
        }
    }
    Die("no answer from the service");
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options = {
        {"--seconds", "20"},     {"--subscribers", "50"}, {"--getters", "10"},
        {"--stops", "5"},        {"--mqtt-port", ""},     {"--mqtt-sub", "/usr/bin/mosquitto_sub"},
        {"--keep-running", "0"}, {"--metrics-port", ""}};
    for (int i = 1; i + 1 < argc; i += 2) {
        options[argv[i]] = argv[i + 1];
    }
    if (options["--sim"].empty() || options["--daemon"].empty() || options["--work"].empty()) {
        Die("usage: kt70-bench-station --sim PATH --daemon PATH --work DIR [--seconds N] "
            "[--subscribers N] [--getters N] [--stops N]");
    }
    const std::string work = options["--work"];
    const std::string link = work + "/station.tty";
    const std::string socket = work + "/station.sock";
    const int seconds = std::stoi(options["--seconds"]);
    const int subscribers = std::stoi(options["--subscribers"]);
    const int getters = std::stoi(options["--getters"]);
    const int stops = std::stoi(options["--stops"]);
    const std::string mqttPort = options["--mqtt-port"];
    const bool keepRunning = options["--keep-running"] == "1";
    std::signal(SIGPIPE, SIG_IGN);

    // MQTT on (to the broker at --mqtt-port, no discovery) or off.
    {
        std::ofstream ini(work + "/BrivonKT70.ini", std::ios::trunc);
        if (!mqttPort.empty()) {
            ini << "[MQTT]\nEnabled=1\nHost=127.0.0.1\nPort=" << mqttPort << "\nDiscoveryPrefix=\n";
        }
    }
    int mqttFd = -1;
    pid_t mqttSub = -1;
    if (!mqttPort.empty()) {
        int outPipe[2];
        if (::pipe2(outPipe, O_CLOEXEC) != 0) {
            Die("no pipe");
        }
        mqttSub = Spawn({options["--mqtt-sub"], "-h", "127.0.0.1", "-p", mqttPort, "-t",
                         "brivonkt70/bench/state"},
                        STDERR_FILENO, outPipe[1]);
        ::close(outPipe[1]);
        mqttFd = outPipe[0];
        ::fcntl(mqttFd, F_SETFL, O_NONBLOCK);
    }

    int logPipe[2];
    if (::pipe2(logPipe, O_CLOEXEC) != 0) {
        Die("no pipe");
    }
    const pid_t sim =
        Spawn({options["--sim"], "--link", link, "--baud", "38400", "--verbose"}, logPipe[1]);
    ::close(logPipe[1]);
    ::fcntl(logPipe[0], F_SETFL, O_NONBLOCK);
    SimLog simLog(logPipe[0]);
    for (int i = 0; i < 100 && ::access(link.c_str(), F_OK) != 0; ++i) {
        simLog.Drain(100ms);
    }
    const int daemonLog = ::open((work + "/station-daemon.log").c_str(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> daemonArgs = {
        options["--daemon"], "--port", link,       "--config-dir", work,
        "--station",         "bench",  "--socket", socket};
    if (!options["--metrics-port"].empty()) {
        daemonArgs.push_back("--metrics");
        daemonArgs.push_back("127.0.0.1:" + options["--metrics-port"]);
    }
    const pid_t daemon = Spawn(daemonArgs, daemonLog);
    auto stopAll = [&] {
        if (mqttSub > 0) {
            ::kill(mqttSub, SIGTERM);
            ::waitpid(mqttSub, nullptr, 0);
        }
        ::kill(daemon, SIGTERM);
        ::waitpid(daemon, nullptr, 0);
        ::kill(sim, SIGTERM);
        ::waitpid(sim, nullptr, 0);
    };

    // The service is up once it answers with a snapshot.
    int control = -1;
    std::string controlIn;
    int nextId = 1;
    for (int i = 0; i < 200 && control < 0; ++i) {
        simLog.Drain(100ms);
        control = Connect(socket);
        if (control >= 0) {
            Send(control, {{"jsonrpc", "2.0"}, {"id", nextId}, {"method", "status.get"}});
            if (!Await(control, controlIn, nextId++, simLog).contains("result")) {
                ::close(control);
                control = -1;
            }
        }
    }
    if (control < 0) {
        stopAll();
        Die("the service did not answer with a snapshot");
    }

    // The frames of a status read, from a quiet second and a half; then the stop command's.
    simLog.events.clear();
    simLog.Drain(1500ms);
    std::set<std::string> pollFrames;
    std::string firstPollFrame;
    for (const SimEvent& event : simLog.events) {
        if (event.request) {
            pollFrames.insert(event.bytes);
            if (firstPollFrame.empty()) {
                firstPollFrame = event.bytes;
            }
        }
    }
    simLog.events.clear();
    Send(control, {{"jsonrpc", "2.0"}, {"id", nextId}, {"method", "control.stop"}});
    Await(control, controlIn, nextId++, simLog);
    simLog.Drain(300ms);
    std::string stopFrame;
    for (const SimEvent& event : simLog.events) {
        if (event.request && !pollFrames.contains(event.bytes)) {
            stopFrame = event.bytes;
            break;
        }
    }
    if (firstPollFrame.empty() || stopFrame.empty()) {
        stopAll();
        Die("the status read's or the stop command's frames were not seen");
    }

    // The clients.
    std::vector<Conn> subs(static_cast<size_t>(subscribers));
    std::vector<Conn> gets(static_cast<size_t>(getters));
    for (Conn& c : subs) {
        c.fd = Connect(socket);
        if (c.fd < 0) {
            stopAll();
            Die("a subscriber could not connect");
        }
        Send(c.fd, {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "status.subscribe"}});
        Await(c.fd, c.in, 1, simLog);
    }
    for (Conn& c : gets) {
        c.fd = Connect(socket);
        if (c.fd < 0) {
            stopAll();
            Die("a client could not connect");
        }
    }

    // The measured window.
    simLog.events.clear();
    std::vector<std::pair<Clock::time_point, uint64_t>> notifications; // arrival, seq
    std::vector<Clock::time_point> stateArrivals;                      // at the MQTT subscriber
    std::string mqttIn;
    Clock::time_point nextStart = Clock::now();
    const long long cpuBefore = CpuTicks(daemon);
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    uint64_t answers = 0;
    for (size_t i = 0; i < gets.size(); ++i) {
        gets[i].next = start + std::chrono::milliseconds(5 * i); // spread over the 50 ms
    }
    std::vector<pollfd> entries;
    while (Clock::now() < end) {
        const auto now = Clock::now();
        for (Conn& c : gets) {
            if (!c.waiting && now >= c.next) {
                Send(c.fd, {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "status.get"}});
                c.waiting = true;
                c.next += 50ms;
            }
        }
        if (keepRunning && now >= nextStart) {
            Send(control, {{"jsonrpc", "2.0"},
                           {"id", nextId++},
                           {"method", "control.start"},
                           {"params", {{"channel", "all"}, {"restart", true}}}});
            nextStart += 2s;
        }
        entries.clear();
        entries.push_back({simLog.Fd(), POLLIN, 0});
        for (const Conn& c : subs) {
            entries.push_back({c.fd, POLLIN, 0});
        }
        for (const Conn& c : gets) {
            entries.push_back({c.fd, POLLIN, 0});
        }
        entries.push_back({control, POLLIN, 0});
        entries.push_back({mqttFd, POLLIN, 0});
        if (::poll(entries.data(), entries.size(), 5) <= 0) {
            continue;
        }
        if (entries[entries.size() - 2].revents != 0) {
            Lines(control, controlIn); // the starts' answers, not looked at
        }
        if (mqttFd >= 0 && entries.back().revents != 0) {
            const Clock::time_point arrived = Clock::now();
            for (size_t n = Lines(mqttFd, mqttIn).size(); n > 0; --n) {
                stateArrivals.push_back(arrived);
            }
        }
        if (entries[0].revents != 0) {
            simLog.Read();
        }
        const Clock::time_point arrived = Clock::now();
        for (size_t i = 0; i < subs.size(); ++i) {
            if (entries[i + 1].revents == 0) {
                continue;
            }
            for (const std::string& line : Lines(subs[i].fd, subs[i].in)) {
                const json message = json::parse(line, nullptr, false);
                if (message.is_object() && message.value("method", "") == "status") {
                    notifications.emplace_back(arrived, message["params"].value("seq", 0ULL));
                }
            }
        }
        for (size_t i = 0; i < gets.size(); ++i) {
            if (entries[i + 1 + subs.size()].revents == 0) {
                continue;
            }
            for (const std::string& line : Lines(gets[i].fd, gets[i].in)) {
                if (line.find("\"result\"") != std::string::npos) {
                    ++answers;
                }
                gets[i].waiting = false;
            }
        }
    }
    const double window = Ms(Clock::now() - start) / 1000.0;
    const long long cpuAfter = CpuTicks(daemon);
    const long rss = ResidentKiB(daemon);
    const std::vector<SimEvent> events = simLog.events;

    // When each status read's reply had left the simulator: its last request's log time plus
    // that request's bytes and the reply's on the wire (the simulator logs a request as soon as
    // it reads it, and answers once the request's bytes would have arrived over the line). The
    // read is the pair that begins with the first frame.
    const double byteMs = 10.0 * 1000.0 / 38400.0;
    std::vector<Clock::time_point> readStarts;
    std::vector<Clock::time_point> replyEnds;
    for (size_t i = 0; i < events.size(); ++i) {
        if (!events[i].request || !pollFrames.contains(events[i].bytes)) {
            continue;
        }
        if (events[i].bytes == firstPollFrame) {
            readStarts.push_back(events[i].at);
            continue;
        }
        for (size_t j = i + 1; j < events.size(); ++j) {
            if (!events[j].request) {
                replyEnds.push_back(
                    events[i].at +
                    std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double, std::milli>(
                            byteMs * static_cast<double>(WireBytes(events[i].bytes) +
                                                         WireBytes(events[j].bytes)))));
                break;
            }
        }
    }
    // The read whose reply ended nearest an arrival (the estimate of the reply's end may lie a
    // little after it).
    auto sinceRead = [&replyEnds](Clock::time_point arrival) {
        auto after = std::upper_bound(replyEnds.begin(), replyEnds.end(), arrival);
        std::optional<double> best;
        if (after != replyEnds.begin()) {
            best = Ms(arrival - *std::prev(after));
        }
        if (after != replyEnds.end() && (!best || Ms(*after - arrival) < *best)) {
            best = -Ms(*after - arrival);
        }
        return best;
    };
    std::vector<double> latencies;
    for (const auto& [arrival, seq] : notifications) {
        (void)seq;
        if (const std::optional<double> ms = sinceRead(arrival)) {
            latencies.push_back(*ms);
        }
    }
    std::vector<double> stateLatencies;
    for (const Clock::time_point arrival : stateArrivals) {
        if (const std::optional<double> ms = sinceRead(arrival)) {
            stateLatencies.push_back(*ms);
        }
    }
    std::vector<double> periods;
    for (size_t i = 1; i < readStarts.size(); ++i) {
        periods.push_back(Ms(readStarts[i] - readStarts[i - 1]));
    }
    double mean = 0;
    for (const double p : periods) {
        mean += p / static_cast<double>(periods.size());
    }
    double spread = 0;
    for (const double p : periods) {
        spread += (p - mean) * (p - mean) / static_cast<double>(periods.size());
    }

    // Stops cutting into a bulk write.
    Send(control, {{"jsonrpc", "2.0"}, {"id", nextId}, {"method", "settings.read_all"}});
    std::vector<json> notes;
    Await(control, controlIn, nextId++, simLog, &notes);
    json settings;
    while (settings.is_null()) {
        for (const json& note : notes) {
            if (note.value("method", "") == "job.done") {
                settings = note["params"].value("settings", json());
            }
        }
        notes.clear();
        if (settings.is_null()) {
            Send(control, {{"jsonrpc", "2.0"}, {"id", nextId}, {"method", "server.info"}});
            Await(control, controlIn, nextId++, simLog, &notes);
            simLog.Drain(50ms);
        }
    }
    std::vector<double> stopLatencies;
    for (int run = 0; run < stops; ++run) {
        notes.clear();
        Send(control, {{"jsonrpc", "2.0"},
                       {"id", nextId},
                       {"method", "settings.write_all"},
                       {"params", {{"settings", settings}}}});
        Await(control, controlIn, nextId++, simLog, &notes);
        // Into the write: a few exchanges done.
        simLog.events.clear();
        const auto giveUp = Clock::now() + 20s;
        size_t writes = 0;
        while (writes < 6 && Clock::now() < giveUp) {
            simLog.Drain(5ms);
            writes = static_cast<size_t>(
                std::count_if(simLog.events.begin(), simLog.events.end(), [&](const SimEvent& e) {
                    return e.request && !pollFrames.contains(e.bytes);
                }));
        }
        simLog.events.clear();
        const auto sent = Clock::now();
        Send(control, {{"jsonrpc", "2.0"}, {"id", nextId}, {"method", "control.stop"}});
        Await(control, controlIn, nextId++, simLog, &notes);
        simLog.Drain(100ms);
        for (const SimEvent& event : simLog.events) {
            if (event.request && event.bytes == stopFrame) {
                stopLatencies.push_back(Ms(event.at - sent));
                break;
            }
        }
        simLog.Drain(1500ms); // the cancelled job ends; polls resume
    }
    stopAll();

    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::printf("station_clients subscribers=%d getters=%d seconds=%.1f status_get_answers=%llu\n",
                subscribers, getters, window, static_cast<unsigned long long>(answers));
    std::printf("station_core_percent=%.2f\n",
                100.0 * static_cast<double>(cpuAfter - cpuBefore) / tick / window);
    std::printf("station_rss_kib=%ld\n", rss);
    std::printf("station_notify_ms median=%.2f p99=%.2f max=%.2f samples=%zu\n",
                kt70::tools::Median(latencies), Percentile(latencies, 0.99),
                kt70::tools::Max(latencies), latencies.size());
    std::printf("station_poll_ms mean=%.1f sd=%.1f min=%.1f max=%.1f reads=%zu\n", mean,
                std::sqrt(spread), kt70::tools::Min(periods), kt70::tools::Max(periods),
                periods.size());
    if (mqttFd >= 0) {
        std::printf("station_mqtt_state_ms median=%.2f p99=%.2f max=%.2f samples=%zu\n",
                    kt70::tools::Median(stateLatencies), Percentile(stateLatencies, 0.99),
                    kt70::tools::Max(stateLatencies), stateLatencies.size());
    }
    std::printf("station_stop_ms median=%.1f max=%.1f runs=%zu\n",
                kt70::tools::Median(stopLatencies), kt70::tools::Max(stopLatencies),
                stopLatencies.size());
    return 0;
}
