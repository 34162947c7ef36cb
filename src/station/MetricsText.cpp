/*
 * Renders one cached line status and the exchange counters as Prometheus exposition text.
 * MetricsText fills a single Exposition, which appends to one string; a family has to be opened
 * before its samples, because a sample takes its metric name from the last family opened. The
 * figures known without a live controller come first, and SnapshotFamilies adds the rest only
 * while the line is online and holds a snapshot.
 */
#include "MetricsText.h"

#include "record/SnapshotText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

namespace kt70 {
namespace {

constexpr int kChannelCount = 4;

/// A sample's value: integers as integers, everything else in the shortest form that reads back
/// as the same double.
std::string Number(double value) {
    // Whole numbers below 2^53 in magnitude fit int64_t exactly, so the cast loses nothing: 5400.0
    // prints as 5400. Infinity passes the first test but fails the second, and NaN fails the
    // first, so neither reaches the cast.
    if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) {
        return std::to_string(static_cast<int64_t>(value));
    }
    char text[32];
    // to_chars writes no terminating zero, so the string is built from the range text to end.
    const auto [end, failed] = std::to_chars(text, text + sizeof text, value);
    return failed == std::errc() ? std::string(text, end) : std::string("NaN");
}

/// A label value with backslash, double quote and line feed escaped.
std::string LabelValue(std::string_view value) {
    std::string text;
    for (const char c : value) {
        // An unescaped quote would close the label value early, and a raw line feed would split
        // the sample line. The value a"b comes out as a\"b.
        if (c == '\\' || c == '"') {
            text += '\\';
            text += c;
        } else if (c == '\n') {
            text += "\\n";
        } else {
            text += c;
        }
    }
    return text;
}

// Builds the text in call order. name_ links Family to the Sample calls after it, so samples of
// two families cannot be interleaved without opening the family again.
class Exposition {
public:
    /// The HELP and TYPE lines of a family; its samples follow.
    void Family(std::string_view name, std::string_view type, std::string_view help) {
        name_ = name;
        text_ += "# HELP ";
        text_ += name;
        text_ += ' ';
        text_ += help;
        text_ += "\n# TYPE ";
        text_ += name;
        text_ += ' ';
        text_ += type;
        text_ += '\n';
    }
    /// One sample of the current family; `labels` as `a="1",b="x"` (already escaped) or empty.
    void Sample(const std::string& labels, double value) {
        text_ += name_;
        // No labels means no braces: "kt70_up 1" against "kt70_channel_step{channel="1"} 3".
        if (!labels.empty()) {
            text_ += '{' + labels + '}';
        }
        text_ += ' ' + Number(value) + '\n';
    }
    /// One sample per channel, labelled channel="1".."4"; `value` gives nothing for a channel
    /// whose sample is left out.
    void PerChannel(const std::function<std::optional<double>(int)>& value) {
        for (int i = 0; i < kChannelCount; ++i) {
            // The condition tests whether there is a value, not whether it is nonzero: a step of 0
            // is still written, and only nullopt skips the channel.
            if (const std::optional<double> v = value(i)) {
                Sample(ChannelLabel(i), *v);
            }
        }
    }
    static std::string ChannelLabel(int i) { return "channel=\"" + std::to_string(i + 1) + '"'; }
    // Callable only on an rvalue, since it moves the buffer out; the Exposition is spent
    // afterwards.
    std::string Text() && { return std::move(text_); }

private:
    std::string text_;
    std::string name_;
};

double Flag(bool on) {
    return on ? 1.0 : 0.0;
}

/// Degrees Celsius from the controller's tenths of a degree in its unit.
double Celsius(const MonitorSnapshot& s, int i) {
    // A nonzero TemperatureUnit means Fahrenheit. A raw 253 in Celsius gives 25.3; a raw 770 in
    // Fahrenheit is 77.0 degrees and gives 25.
    const double degrees = static_cast<double>(s.Temperature[static_cast<size_t>(i)]) / 10.0;
    const double celsius = s.TemperatureUnit != 0 ? (degrees - 32.0) * 5.0 / 9.0 : degrees;
    // Rounding to three decimals keeps the digits of the division out of the text: 77.5 °F is
    // 25.2777... and becomes 25.278.
    return std::round(celsius * 1000.0) / 1000.0;
}

// 15 counts are 1.5 hours, so 15 * 360 gives 5400 seconds.
double LampSeconds(int32_t counts) {
    return static_cast<double>(counts) * kLampSecondsPerCount;
}

// Appends the families that need a snapshot. In the flag arrays a channel's entry sits at a
// block's offset plus the channel index 0..3, while the labels count from 1.
void SnapshotFamilies(Exposition& out, const MonitorSnapshot& s) {
    using namespace snapshot_flag;
    out.Family("kt70_ready", "gauge", "1 while the controller reports READY.");
    out.Sample({}, Flag(IsReady(s)));
    out.Family("kt70_interlock_on", "gauge", "1 while the controller reports its interlock on.");
    out.Sample({}, Flag(s.Interlock != 0));
    out.Family("kt70_active_type", "gauge", "The irradiation TYPE active in the controller.");
    out.Sample({}, s.ActiveType);

    out.Family("kt70_channel_state", "gauge",
               "1 for the state the channel is in, 0 for the others (one-hot).");
    for (int i = 0; i < kChannelCount; ++i) {
        const std::string state = ChannelState(s, i);
        // Four samples per channel, one for each word, so a series stays present with 0 when the
        // channel leaves that state. A word from ChannelState that is not in this list would give
        // four zeros.
        for (const char* word :
             {kStateIdle, kStateIrradiating, kStateOperating, kStateDisconnected}) {
            out.Sample(Exposition::ChannelLabel(i) + ",state=\"" + word + '"', Flag(state == word));
        }
    }
    out.Family("kt70_channel_step", "gauge", "The channel's current pattern step.");
    out.PerChannel([&](int i) { return s.Step[static_cast<size_t>(i)]; });
    out.Family("kt70_uv_power_ratio", "gauge",
               "The channel's current UV power, 0..1 of full power.");
    // Rate is in percent: 50 becomes 0.5.
    out.PerChannel([&](int i) { return s.Rate[static_cast<size_t>(i)] / 100.0; });
    out.Family("kt70_led_temperature_celsius", "gauge",
               "The channel's LED temperature; left out while the channel is disconnected.");
    out.PerChannel([&](int i) -> std::optional<double> {
        // A disconnected channel gives no sample, so its stored temperature does not show up as a
        // reading.
        if (s.StatusFlags[static_cast<size_t>(kConnected + i)] == 0) {
            return std::nullopt;
        }
        return Celsius(s, i);
    });

    out.Family("kt70_channel_error", "gauge",
               "1 while the channel reports the error code, 0 otherwise: every code of every "
               "channel, always.");
    for (int i = 0; i < kChannelCount; ++i) {
        for (const ErrorCode& row : kErrorCodes) {
            // row.offset is the flag of channel index 0 for this code; the other three channels
            // follow it directly.
            const bool on = s.ErrorFlags[static_cast<size_t>(row.offset + i)] != 0;
            out.Sample(Exposition::ChannelLabel(i) + ",code=\"" + std::string(row.code) + '"',
                       Flag(on));
        }
    }
    out.Family("kt70_channel_warning", "gauge",
               "1 while the channel reports the warning (temperature or second), 0 otherwise.");
    for (int i = 0; i < kChannelCount; ++i) {
        const auto index = [i](int offset) { return static_cast<size_t>(offset + i); };
        out.Sample(Exposition::ChannelLabel(i) + ",warning=\"temperature\"",
                   Flag(s.WarnFlags[index(kTemperatureWarning)] != 0));
        out.Sample(Exposition::ChannelLabel(i) + ",warning=\"second\"",
                   Flag(s.WarnFlags[index(kSecondWarning)] != 0));
    }

    out.Family("kt70_lamp_accumulated_seconds", "gauge",
               "The LED's accumulated irradiation time (the controller counts tenths of an hour).");
    out.PerChannel([&](int i) { return LampSeconds(s.AccumTime[static_cast<size_t>(i)]); });
    out.Family("kt70_lamp_remaining_seconds", "gauge",
               "The LED's time left until its replacement time.");
    out.PerChannel([&](int i) { return LampSeconds(s.RemainTime[static_cast<size_t>(i)]); });
    out.Family("kt70_lamp_replacement_seconds", "gauge", "The LED's replacement time.");
    out.PerChannel([&](int i) { return LampSeconds(s.ReplaceTime[static_cast<size_t>(i)]); });
}

} // namespace

std::string MetricsText(const LineStatus& status, const ExchangeCounts& exchanges,
                        std::string_view version) {
    Exposition out;
    // Both conditions are needed: a snapshot can outlast the connection it was read on, and the
    // dereference further down relies on there being one.
    const bool up = status.online && status.snapshot.has_value();
    out.Family("kt70_up", "gauge", "1 when the controller answered the last status read, else 0.");
    out.Sample({}, Flag(up));
    out.Family("kt70_build_info", "gauge", "The service's version; always 1.");
    out.Sample("version=\"" + LabelValue(version) + '"', 1);
    out.Family("kt70_serial_exchanges_total", "counter",
               "Exchanges on the serial line since the service started, by how they ended.");
    for (size_t i = 0; i < kExchangeOutcomes; ++i) {
        // The position in exchanges is the outcome's enum value, so the enum has to run from 0
        // without gaps.
        const std::string_view name = ExchangeOutcomeName(static_cast<ExchangeOutcome>(i));
        out.Sample("outcome=\"" + std::string(name) + '"', static_cast<double>(exchanges[i]));
    }
    out.Family("kt70_status_reads_total", "counter",
               "Status reads that succeeded since the service started.");
    out.Sample({}, static_cast<double>(status.seq));
    // Before the first good read there is no time to report, so the family is left out. Once there
    // has been one it stays while offline, which lets a reader work out how old the last read is.
    if (status.seq > 0) {
        out.Family("kt70_last_read_timestamp_seconds", "gauge",
                   "Unix time of the last status read that succeeded.");
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            status.readWallClock.time_since_epoch());
        // Dividing as a double keeps the milliseconds: 1700000000123 ms becomes 1700000000.123.
        out.Sample({}, static_cast<double>(ms.count()) / 1000.0);
    }
    if (up) {
        SnapshotFamilies(out, *status.snapshot);
    }
    return std::move(out).Text();
}

} // namespace kt70
