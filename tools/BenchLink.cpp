// kt70-bench-link DEVICE [--ticks N] [--runs N] [--baud N] [--detail]
//
// Times the controller exchanges through the real serial port and link against a controller
// (normally brivonkt70-sim paced at 38400 baud) and compares each with the time its bytes need on
// the wire: one monitor tick (the two block reads of ReadMonitor), the All Read sequence and the
// All Write sequence. The bytes are counted by the link's trace hook, which sees every frame sent
// (once per attempt) and every reply, including the text of abandoned attempts.
//
// Prints one summary line per exchange of key=value fields; --detail also prints, for one run of
// each, every write and read the port made with its duration, to show where the time goes.

#include "Statistics.h"
#include "comm/BulkTransfer.h"
#include "comm/Controller.h"
#include "comm/PosixSerialPort.h"
#include "comm/SerialLink.h"
#include "model/ParameterSet.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Passes every call to the real port and notes how long it took. Only used with --detail, so
// the figures of the summary lines come from the bare port.
class TimedPort final : public kt70::SerialPort {
public:
    explicit TimedPort(kt70::SerialPort& port) : port_(port) {}

    bool logging = false;

    int Open(const std::string& device) override { return port_.Open(device); }
    void Close() noexcept override { port_.Close(); }

    bool Write(std::string_view bytes) override {
        const auto begin = Clock::now();
        const bool ok = port_.Write(bytes);
        if (logging) {
            std::printf("    write %3zu bytes %7.3f ms\n", bytes.size(),
                        MsBetween(begin, Clock::now()));
        }
        return ok;
    }

    int Read(char* buffer, int max) override {
        const auto begin = Clock::now();
        const int n = port_.Read(buffer, max);
        if (logging) {
            const bool cr = n > 0 && std::memchr(buffer, '\r', static_cast<size_t>(n)) != nullptr;
            std::printf("    read  %3d bytes %7.3f ms%s\n", n, MsBetween(begin, Clock::now()),
                        cr ? "  (ends with the carriage return)" : "");
        }
        return n;
    }

    std::string DiscardInput() override { return port_.DiscardInput(); }

private:
    kt70::SerialPort& port_;
};

// What the trace hook counted during one measured operation.
struct Traffic {
    long sent = 0;
    long received = 0;
    int frames = 0;
    int abandoned = 0;
};

struct Result {
    double ms = 0;
    Traffic traffic;
    bool ok = false;
};

struct Series {
    std::vector<double> ms, ratio;
    int failures = 0;
    int retries = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s DEVICE [--ticks N] [--runs N] [--baud N] [--detail]\n",
                     argv[0]);
        return 2;
    }
    const std::string device = argv[1];
    int ticks = 15;
    int runs = 5;
    int baud = 38400;
    bool detail = false;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--detail") {
            detail = true;
        } else if ((option == "--ticks" || option == "--runs" || option == "--baud") &&
                   i + 1 < argc) {
            const int value = std::atoi(argv[++i]);
            (option == "--ticks" ? ticks : option == "--runs" ? runs : baud) = value;
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    // Ten bits a byte: start bit, eight data bits, stop bit.
    const double msPerByte = 10.0 * 1000.0 / baud;

    kt70::PosixSerialPort realPort;
    TimedPort timedPort(realPort);
    kt70::SerialLink link(detail ? static_cast<kt70::SerialPort&>(timedPort) : realPort);
    link.SetResolver([device](int) { return device; });
    kt70::Controller controller(link);

    Traffic traffic;
    link.SetTraceHook(
        [&traffic, &timedPort](kt70::SerialLink::TraceEvent event, std::string_view bytes) {
            switch (event) {
            case kt70::SerialLink::TraceEvent::Sent:
                traffic.sent += static_cast<long>(bytes.size());
                ++traffic.frames;
                break;
            case kt70::SerialLink::TraceEvent::Received:
                traffic.received += static_cast<long>(bytes.size());
                break;
            case kt70::SerialLink::TraceEvent::Abandoned:
                traffic.received += static_cast<long>(bytes.size());
                ++traffic.abandoned;
                break;
            case kt70::SerialLink::TraceEvent::Discarded:
                traffic.received += static_cast<long>(bytes.size());
                break;
            case kt70::SerialLink::TraceEvent::Finished:
                return;
            }
            if (timedPort.logging) {
                const char* what = event == kt70::SerialLink::TraceEvent::Sent        ? "sent"
                                   : event == kt70::SerialLink::TraceEvent::Received  ? "received"
                                   : event == kt70::SerialLink::TraceEvent::Abandoned ? "abandoned"
                                                                                      : "discarded";
                std::printf("  %s %zu bytes\n", what, bytes.size());
            }
        });

    if (link.OpenLink() != 0) {
        std::fprintf(stderr, "cannot open %s\n", device.c_str());
        return 1;
    }

    const auto measure = [&](const std::function<int16_t()>& operation) {
        traffic = {};
        const auto begin = Clock::now();
        const int16_t status = operation();
        const auto end = Clock::now();
        return Result{MsBetween(begin, end), traffic, status == 0};
    };

    kt70::ParameterSet set;
    const auto monitor = [&] { return controller.ReadMonitor(); };
    const auto allRead = [&] { return kt70::RunAllRead(controller, set); };
    const auto allWrite = [&] { return kt70::RunAllWrite(controller, set); };

    // One of each before measuring: the device, the code and the simulator are warm, and the set
    // that All Write sends back holds what the controller has.
    if (measure(monitor).ok == false || measure(allRead).ok == false ||
        measure(allWrite).ok == false) {
        std::fprintf(stderr, "a warm-up exchange failed\n");
        return 1;
    }

    if (detail) {
        timedPort.logging = true;
        const std::pair<const char*, std::function<int16_t()>> operations[] = {
            {"one monitor tick", monitor}, {"one All Read", allRead}, {"one All Write", allWrite}};
        for (const auto& [name, operation] : operations) {
            std::printf("%s, every write and read:\n", name);
            const Result r = measure(operation);
            std::printf("  total %.3f ms for %ld + %ld bytes (wire %.3f ms)\n", r.ms,
                        r.traffic.sent, r.traffic.received,
                        msPerByte * static_cast<double>(r.traffic.sent + r.traffic.received));
        }
        timedPort.logging = false;
    }

    const auto series = [&](const char* name, const std::function<int16_t()>& operation,
                            int count) {
        Series s;
        Traffic last;
        for (int i = 0; i < count; ++i) {
            const Result r = measure(operation);
            if (!r.ok) {
                ++s.failures;
                continue;
            }
            s.retries += r.traffic.abandoned;
            const double wire =
                msPerByte * static_cast<double>(r.traffic.sent + r.traffic.received);
            s.ms.push_back(r.ms);
            s.ratio.push_back(r.ms / wire);
            last = r.traffic;
        }
        using kt70::tools::Median;
        std::printf("link exchange=%s runs=%zu failures=%d abandoned=%d frames=%d sent=%ld "
                    "received=%ld wire_ms=%.1f ms=%.1f ms_min=%.1f ms_max=%.1f ratio=%.3f "
                    "ratio_min=%.3f ratio_max=%.3f\n",
                    name, s.ms.size(), s.failures, s.retries, last.frames, last.sent, last.received,
                    msPerByte * static_cast<double>(last.sent + last.received), Median(s.ms),
                    kt70::tools::Min(s.ms), kt70::tools::Max(s.ms), Median(s.ratio),
                    kt70::tools::Min(s.ratio), kt70::tools::Max(s.ratio));
        std::fflush(stdout);
        return s.failures == 0;
    };

    bool ok = series("monitor", monitor, ticks);
    ok = series("allread", allRead, runs) && ok;
    ok = series("allwrite", allWrite, runs) && ok;
    link.CloseLink();
    return ok ? 0 : 1;
}
