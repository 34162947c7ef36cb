// The station's /metrics as Prometheus sees it: the real brivonkt70d on the real simulator with
// --metrics on a free loopback port, scraped by an HTTP client, checked by promtool, flooded by
// idle and half-written connections, and scraped by a real Prometheus server.

#include "MetricsSamples.h"
#include "StationClient.h"

#include "ChildProcess.h"
#include "SimProcess.h"
#include "TempFolder.h"

#include "comm/MonitorSnapshot.h"
#include "record/SnapshotJson.h"
#include "record/SnapshotText.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <regex>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kt70::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

/// A TCP port on 127.0.0.1 that nobody listens on right now.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port stays 0, which has the kernel pick an unused port at bind; getsockname then reads
    // back which one it was. The socket is closed again before the return, so that the service
    // under test can bind the number itself.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    // A failure here marks the test as failed but does not stop it: the caller still gets 0.
    EXPECT_GT(port, 0) << "no free port";
    return port;
}

/// A TCP connection to 127.0.0.1:port that sends what it is told and never reads. Its connect
/// does not wait: beyond the server's backlog the handshake waits in the kernel, as a crowd of
/// real clients would.
class RawConnection {
public:
    // With SOCK_NONBLOCK, connect returns at once with EINPROGRESS while the handshake is under
    // way. A blocking connect could hold up the test as soon as the server's backlog is full.
    explicit RawConnection(int port)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        started_ = fd_ >= 0 &&
                   (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
                    errno == EINPROGRESS);
    }
    ~RawConnection() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    /// The connect went out (it may still be waiting for the server's backlog).
    bool Started() const { return started_; }
    /// Sends the bytes if the connection is established by now; false otherwise.
    bool Send(const std::string& bytes) const {
        // While the handshake is unfinished the non-blocking send fails at once, and a partly
        // accepted message counts as false too.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

private:
    int fd_;
    bool started_ = false;
};

// Every test gets a simulator and a service of its own. ASSERT macros cannot be used in a
// constructor, so the constructor reports through `ready`, and each test has to begin with
// ASSERT_TRUE(ready) before it touches the service.
class StationMetricsTest : public ::testing::Test {
protected:
    StationMetricsTest() {
        if (!sim->WaitReady()) {
            return;
        }
        daemon = std::make_unique<ChildProcess>(
            KT70_STATION_EXECUTABLE,
            std::vector<std::string>{"--port", Link(), "--config-dir", folder.Path(), "--station",
                                     "line1", "--socket", Socket(), "--metrics",
                                     "127.0.0.1:" + std::to_string(port)},
            ChildOptions{.captureErrors = false});
        // Ready once the socket serves a snapshot and the scrape says the controller is up.
        const auto giveUp = Clock::now() + 20s;
        while (Clock::now() < giveUp) {
            // A StationClient connects only in its constructor, so each round needs a new one
            // until the service has created its socket.
            StationClient probe(Socket());
            // Call returns null when no answer came, and contains() is false on null, so a failed
            // probe just leads to another round.
            if (probe.Connected() && probe.Call("status.get").contains("result")) {
                const std::optional<std::string> body = Scrape();
                if (body && ParseSamples(*body).Or("kt70_up", 0) == 1) {
                    ready = true;
                    return;
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "the service never served a snapshot and its metrics";
    }

    std::string Link() const { return folder.Path() + "/tty"; }
    std::string Socket() const { return folder.Path() + "/line1.sock"; }

    // The limits of 5 s turn a held-up HTTP side into an error result, which keeps the deadlines
    // of the loops around it meaningful.
    httplib::Client Http() const {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        client.set_write_timeout(5);
        return client;
    }

    /// The body of GET /metrics; nothing when it did not answer 200.
    std::optional<std::string> Scrape() const {
        httplib::Client client = Http();
        const httplib::Result result = client.Get("/metrics");
        // A transport error leaves the result empty, so it is tested before the status is read.
        if (!result || result->status != 200) {
            return std::nullopt;
        }
        return result->body;
    }

    /// Scrapes until `done` holds for the samples; the last samples either way. Bounded.
    MetricsSamples ScrapeUntil(const std::function<bool(const MetricsSamples&)>& done) const {
        // A failed scrape is skipped and leaves the previous samples in place. When time runs out
        // the failure is recorded without ending the test, so a caller goes on with the last
        // samples, which are empty if no scrape succeeded. The deadline is checked between
        // scrapes, so the last one may run past it.
        MetricsSamples samples;
        const auto giveUp = Clock::now() + 20s;
        while (Clock::now() < giveUp) {
            if (const std::optional<std::string> body = Scrape()) {
                samples = ParseSamples(*body);
                if (done(samples)) {
                    return samples;
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "the scrapes never showed what was waited for";
        return samples;
    }

    // The order of these members matters. Link() needs the folder when sim is initialised, and all
    // of them exist before the constructor's body starts the service. Destruction runs backwards:
    // the service goes before the simulator it talks to, and the folder with the link and the
    // socket goes last.
    TempFolder folder;
    int port = FreePort();
    std::unique_ptr<e2e::SimProcess> sim = std::make_unique<e2e::SimProcess>(Link());
    std::unique_ptr<ChildProcess> daemon;
    bool ready = false;
};

// Temperatures are kept in tenths of a degree, in the unit the snapshot names; any unit but 0 is
// taken as Fahrenheit. With that unit, 1040 is 104.0 °F, and (104 - 32) * 5 / 9 gives 40 °C.
double Celsius(const MonitorSnapshot& s, int i) {
    const double degrees = s.Temperature[static_cast<size_t>(i)] / 10.0;
    return s.TemperatureUnit != 0 ? (degrees - 32.0) * 5.0 / 9.0 : degrees;
}

TEST_F(StationMetricsTest, TheScrapeShowsWhatStatusGetShowsAndPromtoolFindsItClean) {
    ASSERT_TRUE(ready);
    StationClient client(Socket());
    // Degrees Fahrenheit, CH1 irradiating, an error on CH2, a warning on CH3, CH4 unplugged.
    json settings;
    {
        // The answer to the request only says that the job was accepted; the settings themselves
        // arrive later in the job.done notification.
        const json started = client.Call("settings.read_all");
        ASSERT_TRUE(started.contains("result")) << started;
        const std::optional<json> done = client.NextNotification("job.done");
        ASSERT_TRUE(done && (*done)["params"].value("ok", false));
        settings = (*done)["params"]["settings"];
    }
    // Only the unit is changed and the rest is written back as it was read. In Fahrenheit, a
    // metric that served the raw reading as Celsius would fail the comparison below.
    settings["temp"] = 1;
    ASSERT_TRUE(client.Call("settings.write_all", settings).contains("result"));
    const std::optional<json> written = client.NextNotification("job.done");
    ASSERT_TRUE(written && (*written)["params"].value("ok", false)) << written.value_or(json());
    // The start's release clears errors: the faults come after it.
    ASSERT_TRUE(client.Call("control.start", {{"channel", 1}}).contains("result"));
    ASSERT_TRUE(sim->Expect("error 2 E40"));
    ASSERT_TRUE(sim->Expect("warn 3 temp"));
    ASSERT_TRUE(sim->Expect("disconnect 4"));

    // One snapshot on both sides: the read count before and after the scrape is the scrape's.
    std::optional<MonitorSnapshot> snapshot;
    MetricsSamples m;
    std::string body;
    std::string lastSeen;
    const auto giveUp = Clock::now() + 20s;
    // The start and the faults reach the service through its own reads, so early rounds may show
    // only some of them. A round is kept only if it shows the whole scene and the count did not
    // move: 41 before, 41 in the scrape and 41 after is one snapshot, while 42 after means a read
    // came in between and the round is repeated.
    while (!snapshot && Clock::now() < giveUp) {
        std::this_thread::sleep_for(100ms);
        // An answer without a result, or no answer at all, yields null here, which the is_object()
        // checks below turn into a failure.
        const json before = client.Call("status.get")["result"];
        const std::optional<std::string> scraped = Scrape();
        const json after = client.Call("status.get")["result"];
        ASSERT_TRUE(scraped && before.is_object() && after.is_object());
        m = ParseSamples(*scraped);
        const auto seq = before["seq"].get<uint64_t>();
        MonitorSnapshot s;
        std::string reason;
        ASSERT_TRUE(SnapshotFromJson(before, s, &reason)) << reason;
        // Kept for the failure message alone, so that a timeout tells which part of the scene was
        // absent.
        lastSeen = "CH1 " + ChannelState(s, 0) + ", CH2 errors " + ChannelErrorCodes(s, 1) +
                   ", CH4 " + ChannelState(s, 3) + ", unit " + std::to_string(s.TemperatureUnit);
        if (seq == after["seq"].get<uint64_t>() &&
            m.At("kt70_status_reads_total") == static_cast<double>(seq) &&
            ChannelState(s, 0) == kStateIrradiating && s.TemperatureUnit == 1 &&
            ChannelErrorCodes(s, 1) == "E40" && ChannelState(s, 3) == kStateDisconnected) {
            snapshot = s;
            body = *scraped;
        }
    }
    ASSERT_TRUE(snapshot) << "never one snapshot on both sides with CH1 irradiating, E40 on CH2 "
                             "and CH4 disconnected, in °F; last seen: "
                          << lastSeen;
    const MonitorSnapshot& s = *snapshot;
    EXPECT_EQ(m.At("kt70_up"), 1);
    EXPECT_EQ(m.At("kt70_ready"), IsReady(s) ? 1 : 0);
    EXPECT_EQ(m.At("kt70_interlock_on"), s.Interlock != 0 ? 1 : 0);
    EXPECT_EQ(m.At("kt70_active_type"), s.ActiveType);
    for (int i = 0; i < 4; ++i) {
        const int ch = i + 1;
        // Each state word is a series of its own. The one that applies must be 1 and the other
        // three must be served as 0, not left out.
        for (const char* word :
             {kStateIdle, kStateIrradiating, kStateOperating, kStateDisconnected}) {
            EXPECT_EQ(m.At("kt70_channel_state" +
                           ChannelLabels(ch, std::string("state=\"") + word + '"')),
                      ChannelState(s, i) == word ? 1 : 0)
                << "CH" << ch << ' ' << word;
        }
        // Rate is in percent and the metric is a ratio: 75 is expected as 0.75.
        EXPECT_DOUBLE_EQ(m.At("kt70_uv_power_ratio" + ChannelLabels(ch)), s.Rate[i] / 100.0);
        const std::string temperature = "kt70_led_temperature_celsius" + ChannelLabels(ch);
        // An unplugged channel must have no temperature sample at all; a zero would read as a real
        // temperature.
        if (ChannelState(s, i) == kStateDisconnected) {
            EXPECT_FALSE(m.Has(temperature));
        } else {
            EXPECT_NEAR(m.At(temperature), Celsius(s, i), 0.001) << "CH" << ch;
        }
        for (const ErrorCode& row : kErrorCodes) {
            // The flags of one code lie side by side for the four channels, with row.offset
            // pointing at CH1. For E40 on CH2, i is 1 and the flag is at offset + 1.
            const bool on = s.ErrorFlags[static_cast<size_t>(row.offset + i)] != 0;
            EXPECT_EQ(m.At("kt70_channel_error" +
                           ChannelLabels(ch, "code=\"" + std::string(row.code) + '"')),
                      on ? 1 : 0)
                << "CH" << ch << ' ' << row.code;
        }
        EXPECT_EQ(m.At("kt70_channel_warning" + ChannelLabels(ch, "warning=\"temperature\"")),
                  s.WarnFlags[static_cast<size_t>(snapshot_flag::kTemperatureWarning + i)]);
        // The lamp times count in steps of 360 s, a tenth of an hour: 25 is 2.5 hours, or 9000 s.
        EXPECT_DOUBLE_EQ(m.At("kt70_lamp_accumulated_seconds" + ChannelLabels(ch)),
                         s.AccumTime[i] * 360.0);
        EXPECT_DOUBLE_EQ(m.At("kt70_lamp_remaining_seconds" + ChannelLabels(ch)),
                         s.RemainTime[i] * 360.0);
    }
    // The metric is Unix time, so it is compared with the system clock and not with the steady
    // clock used for deadlines.
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(m.At("kt70_last_read_timestamp_seconds"), now, 30.0);
    EXPECT_GT(m.At("kt70_serial_exchanges_total{outcome=\"ok\"}"), 0);
    EXPECT_EQ(m.At("kt70_build_info{version=\"" KT70_VERSION "\"}"), 1);

    ChildProcess promtool("/usr/bin/promtool", {"check", "metrics"});
    ASSERT_TRUE(promtool.Write(body));
    // promtool reads the metrics from its standard input up to the end, so without this close it
    // would go on waiting and Finish would have no result to collect.
    promtool.CloseInput();
    const ChildProcess::Result checked = promtool.Finish();
    EXPECT_EQ(checked.exit, 0) << checked.out << checked.err;
    // Output is refused as well as a bad exit code, so that a mere remark about a metric's name or
    // help text fails the test.
    EXPECT_EQ(checked.out + checked.err, "") << body;
}

TEST_F(StationMetricsTest, OnlyGetAndHeadOnMetricsAnswer) {
    ASSERT_TRUE(ready);
    httplib::Client client = Http();
    struct Case {
        const char* method;
        const char* path;
        int status;
    };
    // The path is judged before the method: POST on /elsewhere is 404, not 405. /metrics/x and
    // /metricsx make sure that the path is matched whole and not as a prefix.
    const Case cases[] = {
        {"GET", "/metrics", 200},    {"HEAD", "/metrics", 200},   {"GET", "/", 404},
        {"GET", "/metrics/x", 404},  {"GET", "/metricsx", 404},   {"POST", "/metrics", 405},
        {"PUT", "/metrics", 405},    {"DELETE", "/metrics", 405}, {"OPTIONS", "/metrics", 405},
        {"POST", "/elsewhere", 404},
    };
    for (const Case& c : cases) {
        const std::string method = c.method;
        // The last branch takes whatever is left, which is OPTIONS today; another method in the
        // table needs a branch of its own here.
        httplib::Result result = method == "GET"      ? client.Get(c.path)
                                 : method == "HEAD"   ? client.Head(c.path)
                                 : method == "POST"   ? client.Post(c.path, "x=1", "text/plain")
                                 : method == "PUT"    ? client.Put(c.path, "x=1", "text/plain")
                                 : method == "DELETE" ? client.Delete(c.path)
                                                      : client.Options(c.path);
        ASSERT_TRUE(result) << c.method << ' ' << c.path << ": "
                            << httplib::to_string(result.error());
        EXPECT_EQ(result->status, c.status) << c.method << ' ' << c.path;
        if (c.status == 200) {
            EXPECT_EQ(result->get_header_value("Content-Type"),
                      "text/plain; version=0.0.4; charset=utf-8");
        }
        if (c.status == 405) {
            // HTTP requires a 405 answer to name the methods that the resource does allow.
            EXPECT_EQ(result->get_header_value("Allow"), "GET, HEAD") << c.method;
        }
    }
}

TEST_F(StationMetricsTest, EveryExchangeIsCountedByHowItEndedAndOfflineShowsOnlyUpZero) {
    ASSERT_TRUE(ready);
    struct Case {
        const char* fault;
        const char* outcome;
    };
    // Each case ends with the simulator back to normal and kt70_up at 1, so the next one starts
    // from a working link and its fall to 0 is caused by its own fault.
    const Case cases[] = {{"no-dollar", "refused"}, {"silence", "timeout"}};
    for (const Case& c : cases) {
        const std::string counter =
            std::string("kt70_serial_exchanges_total{outcome=\"") + c.outcome + "\"}";
        // The predicate accepts anything, so this is the first scrape that succeeds. It has to
        // come before the fault, or the exchanges that the fault spoils could already be in the
        // baseline.
        const double before = ScrapeUntil([](const MetricsSamples&) { return true; }).At(counter);
        ASSERT_TRUE(sim->Expect(c.fault));
        // The count may grow before the service gives the controller up, so both conditions have
        // to hold in the same scrape.
        const MetricsSamples offline = ScrapeUntil([&](const MetricsSamples& m) {
            return m.Or(counter, 0) > before && m.Or("kt70_up", 1) == 0;
        });
        EXPECT_EQ(offline.At("kt70_up"), 0) << c.fault;
        // While offline, readings are left out instead of being repeated from the last snapshot.
        // The time of the last read stays, so its age can still be worked out.
        EXPECT_FALSE(offline.Has("kt70_ready")) << c.fault;
        EXPECT_FALSE(offline.Has("kt70_channel_state" + ChannelLabels(1, "state=\"idle\"")));
        EXPECT_TRUE(offline.Has("kt70_last_read_timestamp_seconds")) << c.fault;
        ASSERT_TRUE(sim->Expect("normal"));
        const MetricsSamples back =
            ScrapeUntil([](const MetricsSamples& m) { return m.Or("kt70_up", 0) == 1; });
        EXPECT_EQ(back.At("kt70_up"), 1) << c.fault;
        EXPECT_TRUE(back.Has("kt70_ready")) << c.fault;
    }
}

TEST_F(StationMetricsTest, IdleAndHalfWrittenConnectionsStallNeitherTheSocketNorThePoll) {
    ASSERT_TRUE(ready);
    // Fifty connections: every other one sends half a request once it is established, the rest
    // send nothing. They hold the HTTP workers, the queue and the backlog for many seconds.
    std::vector<std::unique_ptr<RawConnection>> crowd;
    int halfWritten = 0;
    for (int i = 0; i < 50; ++i) {
        crowd.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(crowd.back()->Started()) << i;
        // The odd ones, 25 of the 50, try to send a request without the blank line that ends its
        // headers, so the server keeps waiting for more. Connections still in the handshake send
        // nothing and are not counted.
        if (i % 2 == 1 && crowd.back()->Send("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n")) {
            ++halfWritten;
        }
    }
    // At least one half request must have gone out, or the test would prove nothing about them.
    EXPECT_GT(halfWritten, 0);
    StationClient client(Socket());
    const uint64_t firstSeq = client.Call("status.get")["result"]["seq"].get<uint64_t>();
    const int before = sim->Requests();
    const auto start = Clock::now();
    int answered = 0;
    while (Clock::now() - start < 3s) {
        const json answer = client.Call("status.get");
        ASSERT_TRUE(answer.contains("result")) << answer;
        ++answered;
        std::this_thread::sleep_for(50ms);
    }
    // The window is measured, not taken as 3 s, because the last round can run past that; the
    // expected number of requests grows with it.
    const auto window = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    const int requests = sim->Requests() - before;
    const uint64_t lastSeq = client.Call("status.get")["result"]["seq"].get<uint64_t>();
    // A status read is two requests, one read per 500 ms, give or take a read at either end and
    // a late tick: the poll went on while the connections held the HTTP side.
    const double expected = 2.0 * static_cast<double>(window.count()) / 500.0;
    EXPECT_GE(requests, expected - 6) << answered << " answers in " << window.count() << " ms";
    EXPECT_GE(lastSeq, firstSeq + 3);

    // Once they are gone, scrapes are answered again.
    crowd.clear();
    // The server may need a moment to notice the closed connections, so this retries instead of
    // scraping once.
    const MetricsSamples after =
        ScrapeUntil([](const MetricsSamples& m) { return m.Has("kt70_up"); });
    EXPECT_EQ(after.At("kt70_up"), 1);

    // A stop while a crowd holds the HTTP side ends the service all the same.
    for (int i = 0; i < 30; ++i) {
        crowd.push_back(std::make_unique<RawConnection>(port));
    }
    // The second crowd is still open here, as it is destroyed only when the test returns. The exit
    // code must be 0, so a service that had to be killed or ended with an error fails the test.
    EXPECT_EQ(daemon->Stop(SIGTERM), 0);
}

TEST_F(StationMetricsTest, ASecondServiceOnABusyMetricsPortDoesNotStart) {
    ASSERT_TRUE(ready);
    ChildProcess second(KT70_STATION_EXECUTABLE,
                        {"--port", folder.Path() + "/no-such-tty", "--config-dir", folder.Path(),
                         "--station", "line2", "--socket", folder.Path() + "/line2.sock",
                         "--metrics", std::to_string(port)});
    const ChildProcess::Result result = second.Finish();
    EXPECT_EQ(result.exit, 1) << result.err;
    EXPECT_NE(result.err.find("cannot serve metrics at 127.0.0.1:" + std::to_string(port) +
                              ": Address already in use"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(Scrape()) << "the first service serves on";
}

TEST_F(StationMetricsTest, APrometheusServerScrapesTheStationUnderItsTargetLabel) {
    ASSERT_TRUE(ready);
    // The service is already listening on its own port, so this one cannot be the same number.
    const int prometheusPort = FreePort();
    // The indentation inside the raw string is part of the YAML and has to stay as it is. The
    // interval of 1 s makes a first sample appear soon after the server has started.
    const std::string config = folder.Write("prometheus.yml", R"(global:
  scrape_interval: 1s
  evaluation_interval: 1s
scrape_configs:
  - job_name: brivonkt70
    static_configs:
      - targets: ['127.0.0.1:)" + std::to_string(port) + R"(']
        labels:
          station: line1
)");
    ChildProcess prometheus(
        "/usr/bin/prometheus",
        {"--config.file=" + config, "--storage.tsdb.path=" + folder.Path() + "/tsdb",
         "--web.listen-address=127.0.0.1:" + std::to_string(prometheusPort), "--log.level=warn"},
        ChildOptions{.captureErrors = false});
    httplib::Client api("127.0.0.1", prometheusPort);
    api.set_connection_timeout(2);
    api.set_read_timeout(5);
    std::string last;
    bool up = false;
    // Longer than the other deadlines, since the server has to start, scrape and store a sample
    // before the query can find one.
    const auto giveUp = Clock::now() + 60s;
    while (!up && Clock::now() < giveUp) {
        std::this_thread::sleep_for(500ms);
        const httplib::Result result = api.Get("/api/v1/query?query=kt70_up");
        // A refused connection or an error status is normal while the server starts up, so it only
        // means another round.
        if (!result || result->status != 200) {
            continue;
        }
        last = result->body;
        const json answer = json::parse(result->body, nullptr, false);
        if (answer.is_discarded() || !answer.contains("data")) {
            continue;
        }
        // Before the first scrape the list is empty and `up` stays false. A value is a pair of
        // timestamp and text, hence the comparison with the string "1". The job label comes from
        // job_name and the station label from the target's labels in the configuration above.
        for (const json& series : answer["data"]["result"]) {
            up = up ||
                 (series["metric"].value("station", "") == "line1" &&
                  series["metric"].value("job", "") == "brivonkt70" && series["value"][1] == "1");
        }
    }
    EXPECT_TRUE(up) << "Prometheus never saw kt70_up 1 for station line1; last answer " << last;
    EXPECT_TRUE(prometheus.Stop().has_value());
}

TEST_F(StationMetricsTest, TheShippedScrapeConfigurationAndDashboardFitTheMetrics) {
    ASSERT_TRUE(ready);
    const std::string dir = KT70_MONITORING_DIR;
    ChildProcess config("/usr/bin/promtool", {"check", "config", dir + "/prometheus.yml"});
    const ChildProcess::Result configChecked = config.Finish();
    EXPECT_EQ(configChecked.exit, 0) << configChecked.out << configChecked.err;

    std::ifstream file(dir + "/grafana-dashboard.json");
    // With exceptions off, a file that cannot be opened ends up as a discarded value too, just
    // like one with broken JSON.
    const json dashboard = json::parse(file, nullptr, false);
    ASSERT_FALSE(dashboard.is_discarded()) << "the dashboard is not JSON";
    // Every query as a recording rule, for promtool to parse, and every metric it names.
    std::string rules = "groups:\n- name: dashboard\n  rules:\n";
    std::set<std::string> named;
    const std::regex metricName("kt70_[a-z_]+");
    int count = 0;
    for (const json& panel : dashboard["panels"]) {
        for (const json& target : panel["targets"]) {
            std::string expr = target["expr"].get<std::string>();
            // For kt70_up{station="line1"} the match stops at the brace and gives kt70_up. The set
            // keeps a name once, however many panels use it.
            for (auto it = std::sregex_iterator(expr.begin(), expr.end(), metricName);
                 it != std::sregex_iterator(); ++it) {
                named.insert(it->str());
            }
            // Grafana fills in $station when it runs a query. Here a pattern that matches every
            // station takes its place.
            expr = std::regex_replace(expr, std::regex("\\$station"), ".*");
            // Dumping the query as a JSON string quotes it and escapes its inner quotes, which
            // YAML reads as a double-quoted string. Written bare, the braces and colons of a query
            // could break the rules file. The running number gives each rule a name of its own.
            rules += "  - record: dashboard_" + std::to_string(++count) +
                     "\n    expr: " + json(expr).dump() + "\n";
        }
    }
    // A dashboard without queries would pass everything below without checking anything.
    ASSERT_GT(count, 0);
    ChildProcess rulesCheck("/usr/bin/promtool",
                            {"check", "rules", folder.Write("rules.yml", rules)});
    const ChildProcess::Result rulesChecked = rulesCheck.Finish();
    EXPECT_EQ(rulesChecked.exit, 0) << rulesChecked.out << rulesChecked.err << rules;

    const std::optional<std::string> body = Scrape();
    ASSERT_TRUE(body);
    const MetricsSamples served = ParseSamples(*body);
    // This runs in one direction: a metric that is served but used by no panel is fine.
    for (const std::string& name : named) {
        EXPECT_EQ(served.described.count(name), 1u) << name << " is on the dashboard only";
    }
}

} // namespace
} // namespace kt70::test
