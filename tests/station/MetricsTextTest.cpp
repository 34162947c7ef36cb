// The exposition built from a hand-made status: units, the one-hot states, the error series, and
// what is left out while the controller is offline. Also the --metrics argument and the outcome
// of an exchange.

#include "station/MetricsText.h"
#include "station/ExchangeOutcome.h"
#include "station/StationArguments.h"

#include "MetricsSamples.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kt70 {
namespace {

using namespace snapshot_flag;

using test::ChannelLabels;
using test::MetricsSamples;

// ParseSamples records a failure for a line without a space, and std::stod throws on a value that
// is no number, so a malformed exposition fails the test that parses it.
MetricsSamples Parse(const std::string& text) {
    return test::ParseSamples(text);
}

std::string Ch(int channel, const std::string& more = {}) {
    return ChannelLabels(channel, more);
}

// CH1 irradiates at 35 %, CH2 operates with E40 and E00 and a temperature warning, CH3 idles,
// CH4 is disconnected; temperatures in °F.
MonitorSnapshot Workshop() {
    MonitorSnapshot s;
    for (int i = 0; i < 3; ++i) {
        // A flag group has one entry per channel, counted from its base constant: i = 0, 1, 2
        // connects CH1 to CH3. CH4 is not set, which is what makes it disconnected.
        s.StatusFlags[static_cast<size_t>(kConnected + i)] = 1;
    }
    s.StatusFlags[kIrradiating + 0] = 1;
    s.StatusFlags[kOperating + 1] = 1;
    // One flag for the whole controller, so no channel offset is added.
    s.StatusFlags[kReady] = 1;
    s.Interlock = 1;
    s.ActiveType = 3;
    // Rates are in percent and come out as a ratio: 35 becomes 0.35 and 100 becomes 1.
    s.Rate = {35, 100, 0, 0};
    s.Step = {2, 1, 0, 0};
    s.TemperatureUnit = 1;
    // CH4 carries a reading although it is disconnected, so a test can see that the 999 is left
    // out.
    s.Temperature = {1004, 320, -40, 999};    // 100.4 °F, 32.0 °F, -4.0 °F
    s.ErrorFlags[4 + 1] = 1;                  // E40 of CH2
    s.ErrorFlags[16 + 1] = 1;                 // E00 of CH2
    s.WarnFlags[kTemperatureWarning + 1] = 1; // CH2
    // Lamp times count tenths of an hour, 360 s each: 1234 is 123.4 h, or 444240 s.
    s.AccumTime = {1234, 0, 10, 0};
    s.ReplaceTime = {200000, 200000, 5, 0};
    // Replacement time less accumulated time: 200000 - 1234 = 198766 for CH1. CH3 has passed its
    // limit, 10 against 5, and stands at 0 instead of -5.
    s.RemainTime = {198766, 200000, 0, 0};
    return s;
}

// The offline test takes this status and clears online, so the snapshot, seq and time of the last
// read stay in it.
LineStatus Online(const MonitorSnapshot& snapshot) {
    LineStatus status;
    status.online = true;
    status.snapshot = snapshot;
    status.seq = 42;
    // Not a whole second, so the expected timestamp of 1700000000.25 shows that the fraction is
    // kept.
    status.readWallClock =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000250));
    return status;
}

TEST(MetricsText, TheControllersFiguresInBaseUnitsWithHelpAndTypeForEveryFamily) {
    // The counts go by position: ok 7, refused 1, timeout 2, late_reply 0 and, in last place,
    // port_failed 3. The non-zero numbers all differ, so two swapped outcomes would show.
    const ExchangeCounts exchanges{7, 1, 2, 0, 0, 3};
    const MetricsSamples p = Parse(MetricsText(Online(Workshop()), exchanges, "1.2.3"));
    const std::map<std::string, double> expected = {
        {"kt70_up", 1},
        {"kt70_ready", 1},
        {"kt70_interlock_on", 1},
        {"kt70_active_type", 3},
        {"kt70_build_info{version=\"1.2.3\"}", 1},
        {"kt70_status_reads_total", 42},
        {"kt70_last_read_timestamp_seconds", 1700000000.25},
        {"kt70_serial_exchanges_total{outcome=\"ok\"}", 7},
        {"kt70_serial_exchanges_total{outcome=\"refused\"}", 1},
        {"kt70_serial_exchanges_total{outcome=\"timeout\"}", 2},
        {"kt70_serial_exchanges_total{outcome=\"late_reply\"}", 0},
        {"kt70_serial_exchanges_total{outcome=\"port_failed\"}", 3},
        {"kt70_uv_power_ratio" + Ch(1), 0.35},
        {"kt70_uv_power_ratio" + Ch(2), 1},
        {"kt70_channel_step" + Ch(1), 2},
        // °F converted: 100.4 °F is 38 °C, 32 °F is 0 °C, -4 °F is -20 °C.
        {"kt70_led_temperature_celsius" + Ch(1), 38},
        {"kt70_led_temperature_celsius" + Ch(2), 0},
        {"kt70_led_temperature_celsius" + Ch(3), -20},
        // A count is a tenth of an hour.
        {"kt70_lamp_accumulated_seconds" + Ch(1), 1234 * 360.0},
        {"kt70_lamp_remaining_seconds" + Ch(1), 198766 * 360.0},
        {"kt70_lamp_replacement_seconds" + Ch(3), 5 * 360.0},
        {"kt70_lamp_remaining_seconds" + Ch(3), 0},
        {"kt70_channel_warning" + Ch(2, "warning=\"temperature\""), 1},
        {"kt70_channel_warning" + Ch(2, "warning=\"second\""), 0},
        {"kt70_channel_warning" + Ch(1, "warning=\"temperature\""), 0},
    };
    for (const auto& [sample, value] : expected) {
        // at() throws on a missing key, so the test ends here first and names the sample.
        ASSERT_EQ(p.samples.count(sample), 1u) << sample;
        // Ratios and converted temperatures are computed in floating point, so a difference in the
        // last few bits is allowed.
        EXPECT_DOUBLE_EQ(p.samples.at(sample), value) << sample;
    }
    // A disconnected channel has no temperature to show.
    EXPECT_EQ(p.samples.count("kt70_led_temperature_celsius" + Ch(4)), 0u);
    // ParseSamples puts a family in described only when its HELP line comes before its TYPE line,
    // so this checks their order as well as their presence.
    for (const char* family :
         {"kt70_up", "kt70_ready", "kt70_interlock_on", "kt70_build_info",
          "kt70_serial_exchanges_total", "kt70_status_reads_total",
          "kt70_last_read_timestamp_seconds", "kt70_channel_state", "kt70_uv_power_ratio",
          "kt70_led_temperature_celsius", "kt70_channel_error", "kt70_lamp_accumulated_seconds",
          "kt70_lamp_remaining_seconds"}) {
        EXPECT_EQ(p.described.count(family), 1u) << family;
    }
}

TEST(MetricsText, CelsiusStaysAsTheControllerGivesIt) {
    MonitorSnapshot s = Workshop();
    s.TemperatureUnit = 0;
    // Unit 0 is Celsius, still in tenths: 253 is 25.3 and -15 is -1.5.
    s.Temperature = {253, -15, 0, 0};
    const MetricsSamples p = Parse(MetricsText(Online(s), {}, "1"));
    EXPECT_DOUBLE_EQ(p.samples.at("kt70_led_temperature_celsius" + Ch(1)), 25.3);
    EXPECT_DOUBLE_EQ(p.samples.at("kt70_led_temperature_celsius" + Ch(2)), -1.5);
}

TEST(MetricsText, EachChannelHasExactlyOneStateAndEveryErrorCodeItsSeries) {
    const MetricsSamples p = Parse(MetricsText(Online(Workshop()), {}, "1"));
    // CH1 and CH2 are connected too, so irradiating and operating must win over idle, which is
    // left for a connected channel with neither flag, such as CH3.
    const std::map<int, std::string> states = {
        {1, "irradiating"}, {2, "operating"}, {3, "idle"}, {4, "disconnected"}};
    for (const auto& [channel, state] : states) {
        for (const char* word : {"idle", "irradiating", "operating", "disconnected"}) {
            const std::string sample =
                "kt70_channel_state" + Ch(channel, std::string("state=\"") + word + '"');
            ASSERT_EQ(p.samples.count(sample), 1u) << sample;
            // The three words that do not apply must be present with 0, not left out.
            EXPECT_EQ(p.samples.at(sample), state == word ? 1 : 0) << sample;
        }
    }
    for (int channel = 1; channel <= 4; ++channel) {
        // Walks kErrorCodes itself, so a code added to the table is checked on all four channels
        // without a change here.
        for (const ErrorCode& row : kErrorCodes) {
            const std::string sample =
                "kt70_channel_error" + Ch(channel, "code=\"" + std::string(row.code) + '"');
            ASSERT_EQ(p.samples.count(sample), 1u) << sample;
            // Only the two flags set in Workshop() may give 1; a wrong offset into ErrorFlags
            // would light another channel or code.
            const bool on = channel == 2 && (row.code == "E40" || row.code == "E00");
            EXPECT_EQ(p.samples.at(sample), on ? 1 : 0) << sample;
        }
    }
}

TEST(MetricsText, OfflineOrBeforeTheFirstReadOnlyUpZeroTheBuildAndTheCounters) {
    struct Case {
        const char* what;
        LineStatus status;
        bool lastRead;
    };
    // Still holds the full snapshot of the last read, so old figures would appear if the
    // exposition did not look at online.
    LineStatus wentOffline = Online(Workshop());
    wentOffline.online = false;
    wentOffline.reason = "status read failed: no reply";
    // lastRead tells whether there was a read at all: its timestamp stays after the line goes
    // offline and is absent when nothing was ever read.
    const Case cases[] = {
        {"no read yet", LineStatus{}, false},
        {"offline after reads", wentOffline, true},
    };
    for (const Case& c : cases) {
        const MetricsSamples p = Parse(MetricsText(c.status, {0, 0, 5, 0, 0, 0}, "1"));
        EXPECT_EQ(p.samples.at("kt70_up"), 0) << c.what;
        EXPECT_EQ(p.samples.at("kt70_build_info{version=\"1\"}"), 1) << c.what;
        EXPECT_EQ(p.samples.at("kt70_serial_exchanges_total{outcome=\"timeout\"}"), 5) << c.what;
        EXPECT_EQ(p.samples.count("kt70_last_read_timestamp_seconds"), c.lastRead ? 1u : 0u)
            << c.what;
        // A list of what is allowed, not of what is forbidden: a new family shown while offline
        // fails here until it is admitted. rfind from position 0 tests for a prefix.
        for (const auto& [sample, value] : p.samples) {
            EXPECT_TRUE(sample.rfind("kt70_up", 0) == 0 ||
                        sample.rfind("kt70_build_info", 0) == 0 ||
                        sample.find("_total") != std::string::npos ||
                        sample == "kt70_last_read_timestamp_seconds")
                << c.what << ": " << sample << " without a controller";
        }
    }
}

TEST(MetricsText, ALabelValueIsEscaped) {
    // The version holds a space, two quotes, one backslash and a newline. A raw newline would
    // split the sample line in two, and a raw quote would end the label value early.
    const std::string text = MetricsText({}, {}, "1.0 \"beta\"\\x\n");
    EXPECT_NE(text.find(R"(kt70_build_info{version="1.0 \"beta\"\\x\n"} 1)"), std::string::npos)
        << text;
}

TEST(ExchangeOutcome, EachEndOfAnExchangeHasItsOutcome) {
    struct Case {
        LinkError error;
        const char* reply;
        const char* outcome;
    };
    // With no link error the reply decides: after the address 02, $ gives ok and ! gives refused.
    // In the other rows the reply is empty and the error alone gives the outcome.
    const Case cases[] = {
        {LinkError::None, "<02$RD0000FF\r", "ok"}, {LinkError::None, "<02!0561\r", "refused"},
        {LinkError::NoReply, "", "timeout"},       {LinkError::LateReply, "", "late_reply"},
        {LinkError::Garbled, "", "garbled"},       {LinkError::PortFailed, "", "port_failed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExchangeOutcomeName(ClassifyExchange(c.error, c.reply)), c.outcome) << c.reply;
    }
}

TEST(StationArguments, MetricsTakesAnAddressAndAPortOrAPortOnLoopback) {
    struct Case {
        const char* text;
        const char* address; ///< nullptr: refused
        int port;
    };
    // A port alone or after a bare colon takes 127.0.0.1. Ports run from 1 to 65535. An IPv4
    // address needs four numbers up to 255, and a host name is refused. An IPv6 address needs
    // brackets, since in ::1:9170 the last colon could belong to the address or to the port.
    const Case cases[] = {
        {"9170", "127.0.0.1", 9170},
        {":9170", "127.0.0.1", 9170},
        {"0.0.0.0:9170", "0.0.0.0", 9170},
        {"192.168.10.4:1", "192.168.10.4", 1},
        {"[::1]:65535", "::1", 65535},
        {"[::]:9170", "::", 9170},
        {"", nullptr, 0},
        {"0", nullptr, 0},
        {"65536", nullptr, 0},
        {"91a0", nullptr, 0},
        {"0.0.0.0:", nullptr, 0},
        {"localhost:9170", nullptr, 0},
        {"256.0.0.1:9170", nullptr, 0},
        {"1.2.3:9170", nullptr, 0},
        {"1.2.3.4.5:9170", nullptr, 0},
        {"1..3.4:9170", nullptr, 0},
        {"1.2.3.:9170", nullptr, 0},
        {"::1:9170", nullptr, 0},
        {"[::1]", nullptr, 0},
        {"[zz]:9170", nullptr, 0},
    };
    for (const Case& c : cases) {
        // Declared anew for each row, so a value left by an earlier row cannot pass for this one's
        // result.
        std::string address;
        int port = 0;
        std::string error;
        const bool ok = ParseMetricsEndpoint(c.text, &address, &port, &error);
        if (c.address == nullptr) {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_NE(error.find("--metrics"), std::string::npos) << c.text << ": " << error;
        } else {
            ASSERT_TRUE(ok) << c.text << ": " << error;
            EXPECT_EQ(address, c.address) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
    // On the command line, a bad value is a usage error; no value keeps the metrics off.
    std::string error;
    EXPECT_FALSE(ParseStationArguments({"--port", "COM1", "--metrics", "host:1"}, &error));
    EXPECT_NE(error.find("not an IPv4 address: host"), std::string::npos) << error;
    const auto off = ParseStationArguments({"--port", "COM1"}, &error);
    ASSERT_TRUE(off);
    // 0 can stand for metrics off because the table above has 0 refused as a port.
    EXPECT_EQ(off->metricsPort, 0);
}

} // namespace
} // namespace kt70
