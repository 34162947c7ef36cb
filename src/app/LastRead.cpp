/*
 * Words the last status read for the operator: which channels were on, and at what time of day.
 * One text sorts them by state word, counting the channels to choose a sentence and listing them
 * to fill it; the other puts the busy channels in a single list. The sentences come from the
 * language file by key, and nothing is kept between calls.
 */
#include "LastRead.h"

#include "Localization.h"
#include "comm/RegisterMap.h"
#include "record/SnapshotText.h"

#include <QStringList>

namespace kt70 {
namespace {

// Keys of the language file.
constexpr const char* kOneIrradiatedKey = "8711";
constexpr const char* kSeveralIrradiatedKey = "8712";
constexpr const char* kOneOperatedKey = "8713";
constexpr const char* kSeveralOperatedKey = "8714";
constexpr const char* kNoneRanKey = "8715";
constexpr const char* kNothingReadKey = "8716";
constexpr const char* kUnmonitoredKey = "8730";

// Where the time of day stands in IsoLocalTime's "2026-12-13T19:30:00.500+09:00".
constexpr qsizetype kClockFrom = 11;
// Eight characters from index 11 skip the date and the T and stop before the fraction: "19:30:00"
// in the example.
constexpr qsizetype kClockLength = 8;

// Makes the same test as ChannelsIn, so the number that picks the wording agrees with the channels
// listed.
int CountIn(const MonitorSnapshot& s, const char* state) {
    int count = 0;
    for (int i = 0; i < limits::kChannelCount; ++i) {
        count += ChannelState(s, i) == state ? 1 : 0;
    }
    return count;
}

} // namespace

QString ClockText(WallClock::time_point time) {
    return QString::fromStdString(IsoLocalTime(time)).mid(kClockFrom, kClockLength);
}

QString ChannelsIn(const MonitorSnapshot& s, const char* state) {
    QStringList channels;
    for (int i = 0; i < limits::kChannelCount; ++i) {
        if (ChannelState(s, i) == state) {
            channels << QStringLiteral("CH%1").arg(i + 1);
        }
    }
    return channels.join(QStringLiteral(", "));
}

QString RunningAtLastRead(const LanguageFile& language, const std::optional<LastRead>& last) {
    if (!last) {
        return LanguageText(language, kNothingReadKey);
    }
    const QString at = ClockText(last->time);
    QStringList lines;
    const struct {
        const char* state;
        const char* one;
        const char* several;
    } kinds[] = {{kStateIrradiating, kOneIrradiatedKey, kSeveralIrradiatedKey},
                 {kStateOperating, kOneOperatedKey, kSeveralOperatedKey}};
    for (const auto& kind : kinds) {
        const int count = CountIn(last->snapshot, kind.state);
        if (count > 0) {
            // With CH1 and CH3 in this state the count is 2 and the plural text is taken. The
            // lowest-numbered place marker receives the channels, the next one the time.
            lines << LanguageText(language, count == 1 ? kind.one : kind.several)
                         .arg(ChannelsIn(last->snapshot, kind.state), at);
        }
    }
    if (lines.isEmpty()) {
        return LanguageText(language, kNoneRanKey).arg(at);
    }
    return lines.join(QLatin1Char('\n'));
}

QString UnmonitoredAfterExit(const LanguageFile& language, const std::optional<LastRead>& last) {
    if (!last) {
        return QString();
    }
    QStringList channels;
    for (int i = 0; i < limits::kChannelCount; ++i) {
        if (ChannelBusy(last->snapshot, i)) {
            channels << QStringLiteral("CH%1").arg(i + 1);
        }
    }
    // QueryUnload appends only a non-empty result, so the closing question keeps its designed text
    // here.
    if (channels.isEmpty()) {
        return QString();
    }
    return LanguageText(language, kUnmonitoredKey)
        .arg(ClockText(last->time), channels.join(QStringLiteral(", ")));
}

} // namespace kt70
