/*
 * Compares two status reads flag by flag and turns each difference into a log event, then words
 * events as CSV rows. Only changes count: a condition that holds in both reads adds nothing, and
 * one that came and went between them leaves no event. Events carry no time, so the caller hands
 * it to EventCsvRow.
 */
#include "RecordEvents.h"

#include "DailyCsvFile.h"
#include "SnapshotText.h"

namespace kt70 {
namespace {

using namespace snapshot_flag;

// A condition that is either on or off in a status read, logged with its own words.
void Compare(bool was, bool is, int channel, const char* raised, const char* cleared,
             const std::string& detail, std::vector<RecordEvent>& events) {
    if (was != is) {
        events.push_back({channel, is ? raised : cleared, detail});
    }
}

} // namespace

std::vector<RecordEvent> SnapshotEvents(const MonitorSnapshot& before,
                                        const MonitorSnapshot& after) {
    using namespace event_word;
    std::vector<RecordEvent> events;
    Compare(before.Interlock != 0, after.Interlock != 0, 0, kInterlockOn, kInterlockOff, {},
            events);
    for (int i = 0; i < 4; ++i) {
        const int channel = i + 1;
        const bool wasBusy = ChannelBusy(before, i);
        const bool isBusy = ChannelBusy(after, i);
        // The detail comes from the later read, so a start tells irradiating from operating. A
        // channel that passes from one to the other is busy in both reads and logs nothing.
        Compare(wasBusy, isBusy, channel, kStart, kStop, isBusy ? ChannelState(after, i) : "",
                events);
        for (const ErrorCode& code : kErrorCodes) {
            // A code's flags lie side by side, one per channel: i = 2 reads offset + 2 for CH3.
            const auto flag = static_cast<size_t>(code.offset + i);
            Compare(before.ErrorFlags[flag] != 0, after.ErrorFlags[flag] != 0, channel, kError,
                    kErrorCleared, std::string(code.code), events);
        }
        for (const auto& [offset, name] :
             {std::pair{kTemperatureWarning, "temp"}, std::pair{kSecondWarning, "second"}}) {
            const auto flag = static_cast<size_t>(offset + i);
            Compare(before.WarnFlags[flag] != 0, after.WarnFlags[flag] != 0, channel, kWarning,
                    kWarningCleared, name, events);
        }
    }
    return events;
}

std::string EventCsvHeader() {
    return "time,channel,event,detail";
}

std::string EventCsvRow(WallClock::time_point time, const RecordEvent& event) {
    const std::string channel = event.channel > 0 ? "CH" + std::to_string(event.channel) : "";
    return IsoLocalTime(time) + ',' + channel + ',' + CsvField(event.event) + ',' +
           CsvField(event.detail);
}

} // namespace kt70
