/*
 * Words a MonitorSnapshot for people and for CSV files. Small helpers turn flags and scaled
 * integers into text for one channel, and the summary, the monitor line and the CSV rows are put
 * together from them, so a state or code reads the same in each. Nothing is kept between calls;
 * all text comes from the snapshot and the arguments. Helpers return an empty string where there
 * is nothing to show, and each output decides how that looks: "-" or "ok" for people, an empty
 * field in CSV.
 */
#include "SnapshotText.h"

#include "model/ValueFormat.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace kt70 {
namespace {

constexpr int kChannelCount = 4;

using namespace snapshot_flag;

// Here and below, `i` is the channel index 0..3. Status, warning and error flags come in runs of
// four, so the start of a run plus `i` finds the channel's flag.
bool Connected(const MonitorSnapshot& s, int i) {
    return s.StatusFlags[kConnected + i] != 0;
}

// Tenths (step times, temperatures) and LED time counts are shown with one decimal.
std::string Tenths(int64_t value) {
    // A stored 125 is shown as 12.5.
    return FormatFixed(static_cast<double>(value) / 10.0, 1);
}

// Both warnings at once are joined by "+", as error codes are; no warning gives an empty string.
std::string Warnings(const MonitorSnapshot& s, int i) {
    const bool temperature = s.WarnFlags[kTemperatureWarning + i] != 0;
    const bool second = s.WarnFlags[kSecondWarning + i] != 0;
    if (temperature && second) {
        return "temp+second";
    }
    return temperature ? "temp" : second ? "second" : "";
}

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

std::string TemperatureUnit(const MonitorSnapshot& s) {
    return s.TemperatureUnit != 0 ? "F" : "C";
}

std::string CheckIntensity(const MonitorSnapshot& s) {
    return FormatFixed(static_cast<double>(s.CheckPower) / 100.0, s.CheckRange != 0 ? 1 : 2);
}

// A disconnected channel has no LED to measure: its temperature is empty, shown as "-".
std::string Temperature(const MonitorSnapshot& s, int i) {
    return Connected(s, i) ? Tenths(s.Temperature[i]) : std::string();
}

// One row of the summary: a caption, then one column per channel.
template <typename Cell> std::string Row(const char* caption, Cell cell) {
    // Holds 31 characters and cuts longer text. The longest cell, all seven error codes joined,
    // takes 27.
    char text[32];
    std::snprintf(text, sizeof text, "%-14s", caption);
    std::string row = text;
    for (int i = 0; i < kChannelCount; ++i) {
        std::snprintf(text, sizeof text, "%-14s", cell(i).c_str());
        row += text;
    }
    // Padding after the last filled column is dropped, so lines do not end in spaces.
    while (!row.empty() && row.back() == ' ') {
        row.pop_back();
    }
    return row + '\n';
}

} // namespace

// The order of kErrorCodes is the order of the text, so rearranging that table changes what is
// shown and recorded.
std::string ChannelErrorCodes(const MonitorSnapshot& s, int channel) {
    std::string codes;
    for (const ErrorCode& row : kErrorCodes) {
        if (s.ErrorFlags[static_cast<size_t>(row.offset + channel)] != 0) {
            codes += codes.empty() ? "" : "+";
            codes += row.code;
        }
    }
    return codes;
}

// The running flags are asked before the connection: a channel with one of them set is reported as
// running whatever its connected flag says.
std::string ChannelState(const MonitorSnapshot& s, int i) {
    if (s.StatusFlags[kIrradiating + i] != 0) {
        return kStateIrradiating;
    }
    if (s.StatusFlags[kOperating + i] != 0) {
        return kStateOperating;
    }
    return Connected(s, i) ? kStateIdle : kStateDisconnected;
}

// Tests the same two flags as the first two answers of ChannelState. Keep them in step:
// RunningChannels picks channels here and takes their words from there.
bool ChannelBusy(const MonitorSnapshot& s, int i) {
    return s.StatusFlags[kIrradiating + i] != 0 || s.StatusFlags[kOperating + i] != 0;
}

std::string ChannelName(int channel) {
    return channel == 0 ? "all channels" : "CH" + std::to_string(channel);
}

std::string RunningChannels(const MonitorSnapshot& s, int channel) {
    std::string text;
    for (int i = 0; i < kChannelCount; ++i) {
        // `channel` counts from 1 with 0 for all, while the helpers count from 0: a request for
        // channel 2 matches at i = 1. If none runs, the text stays empty.
        if ((channel == 0 || channel == i + 1) && ChannelBusy(s, i)) {
            text +=
                (text.empty() ? "CH" : ", CH") + std::to_string(i + 1) + ' ' + ChannelState(s, i);
        }
    }
    return text;
}

std::string StartRefusal(const std::string& running, std::string_view restart) {
    return "refused: " + running + "; nothing was written (" + std::string(restart) +
           " starts anew)";
}

// Calibration is asked first, so it wins when the UV check mode is on as well.
std::string RunMode(const MonitorSnapshot& s) {
    if (IsCalibrating(s)) {
        return "CALIB";
    }
    return IsUvCheckMode(s) ? "UV-CHK" : "AUTO";
}

std::string SnapshotSummary(const MonitorSnapshot& s) {
    // Decides both the caption and the source of the lamp row further down, ChannelBusy or
    // ChannelReady, so the two must switch together.
    const bool busyLamps = s.OutputMode != 0;
    std::string text = "TYPE " + std::to_string(s.ActiveType) + "   " + RunMode(s) + "   READY " +
                       (IsReady(s) ? "on" : "off") + "   interlock " +
                       (s.Interlock != 0 ? "on" : "off") + "   lamps " +
                       (busyLamps ? "BUSY" : "READY") + "   UV intensity " + CheckIntensity(s) +
                       " W/cm2\n";
    const std::string unit = TemperatureUnit(s);
    text += Row("", [](int i) { return "CH" + std::to_string(i + 1); });
    text += Row("state", [&](int i) { return ChannelState(s, i); });
    text += Row("step", [&](int i) { return std::to_string(s.Step[i]); });
    text += Row("time (s)", [&](int i) { return Tenths(s.StepTime[i]); });
    text += Row("power (%)", [&](int i) { return std::to_string(s.Rate[i]); });
    text += Row(unit == "F" ? "temp (F)" : "temp (C)",
                [&](int i) { return OrDash(Temperature(s, i)); });
    text += Row("error", [&](int i) { return OrDash(ChannelErrorCodes(s, i)); });
    text += Row("warning", [&](int i) { return OrDash(Warnings(s, i)); });
    text += Row(busyLamps ? "BUSY lamp" : "READY lamp", [&](int i) {
        const int16_t lamp = busyLamps ? s.ChannelBusy[i] : s.ChannelReady[i];
        return std::string(lamp != 0 ? "on" : "off");
    });
    text +=
        Row("selected", [&](int i) { return std::string(s.ChannelSelect[i] != 0 ? "yes" : "no"); });
    text += Row("replace time", [&](int i) { return Tenths(s.ReplaceTime[i]); });
    text += Row("remain time", [&](int i) { return Tenths(s.RemainTime[i]); });
    text += Row("accum time", [&](int i) { return Tenths(s.AccumTime[i]); });
    return text;
}

std::string MonitorLine(const MonitorSnapshot& s, int64_t ms) {
    // Reused for each channel, so its text is appended to `line` before the next snprintf
    // overwrites it.
    char text[128];
    std::snprintf(text, sizeof text, "%8lld ms  TYPE %d %-6s %-5s", static_cast<long long>(ms),
                  s.ActiveType, RunMode(s).c_str(), IsReady(s) ? "READY" : "-");
    std::string line = text;
    const std::string unit = TemperatureUnit(s);
    for (int i = 0; i < kChannelCount; ++i) {
        // Errors hide warnings here: a channel with E10 and a temperature warning shows only
        // "E10". Without errors it shows "warn:temp", and with neither "ok".
        std::string condition = ChannelErrorCodes(s, i);
        if (condition.empty()) {
            const std::string warnings = Warnings(s, i);
            condition = warnings.empty() ? "ok" : "warn:" + warnings;
        }
        const std::string temperature = Temperature(s, i);
        // The unit is added only to a measured value, as in "36.5C"; a disconnected channel shows
        // a bare "-".
        const std::string shown = temperature.empty() ? "-" : temperature + unit;
        // The strings made in the argument list live until the call returns, which keeps their
        // c_str pointers valid for it.
        std::snprintf(text, sizeof text, " | CH%d %-12s %2d %6ss %3d%% %7s %s", i + 1,
                      ChannelState(s, i).c_str(), s.Step[i], Tenths(s.StepTime[i]).c_str(),
                      s.Rate[i], shown.c_str(), condition.c_str());
        line += text;
    }
    return line;
}

// Six general columns and nine for each of four channels make 42. MonitorCsvRow must write its
// fields in the same order and number, as nothing checks one against the other.
std::string MonitorCsvHeader() {
    std::string header = "ms,ActiveType,RunMode,Ready,Interlock,TemperatureUnit";
    for (int i = 1; i <= kChannelCount; ++i) {
        const std::string ch = ",CH" + std::to_string(i) + "_";
        for (const char* name : {"State", "Step", "StepTime", "Rate", "Temperature", "Error",
                                 "Warning", "RemainTime", "AccumTime"}) {
            header += ch + name;
        }
    }
    return header;
}

std::string MonitorCsvRow(const MonitorSnapshot& s, int64_t ms) {
    // No field holds a comma, a quote or a line break, so none is quoted. A value the summary
    // shows as "-" is an empty field here, so that a spreadsheet sees no number at all.
    std::string row = std::to_string(ms) + ',' + std::to_string(s.ActiveType) + ',' + RunMode(s) +
                      ',' + std::to_string(s.StatusFlags[kReady]) + ',' +
                      std::to_string(s.Interlock != 0 ? 1 : 0) + ',' + TemperatureUnit(s);
    for (int i = 0; i < kChannelCount; ++i) {
        for (const std::string& field :
             {ChannelState(s, i), std::to_string(s.Step[i]), Tenths(s.StepTime[i]),
              std::to_string(s.Rate[i]), Temperature(s, i), ChannelErrorCodes(s, i), Warnings(s, i),
              Tenths(s.RemainTime[i]), Tenths(s.AccumTime[i])}) {
            // The comma goes in front, because the general part ends without one; an empty field
            // thus still takes its column.
            row += ',' + field;
        }
    }
    return row;
}

std::string TimedCsvHeader() {
    return "time," + MonitorCsvHeader();
}

// Puts the time in front just as TimedCsvHeader does with its column, so the two must change
// together.
std::string TimedCsvRow(WallClock::time_point time, const MonitorSnapshot& snapshot, int64_t ms) {
    return IsoLocalTime(time) + ',' + MonitorCsvRow(snapshot, ms);
}

} // namespace kt70
