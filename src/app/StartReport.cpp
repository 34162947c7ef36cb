/*
 * Explains a START that had no effect on some channels. ChannelsLeftIdle compares the snapshots
 * before and after the request, and each channel it returns is reported twice: as a translated
 * reason in one shared status text, and as an event of its own.
 */
#include "StartReport.h"

#include "Localization.h"
#include "MainWindow.h"
#include "record/StartOutcome.h"

#include <QStringList>

namespace kt70 {
namespace {

// Keys of the language file.
constexpr const char* kLeadKey = "8850";
constexpr const char* kNotReadyKey = "8851";
constexpr const char* kInterlockKey = "8852";
constexpr const char* kErrorKey = "8853";
constexpr const char* kNotConnectedKey = "8854";
constexpr const char* kNoStepKey = "8855";
constexpr const char* kUnknownKey = "8856";
constexpr const char* kNoLedKey = "8857";

// The arguments fill the placeholders in ascending number, so a translation may reorder them but
// must keep the channel as the lowest.
QString ReasonText(const LanguageFile& language, const IdleChannel& idle) {
    const QString codes = QString::fromStdString(idle.codes);
    switch (idle.reason) {
    case IdleReason::NotReady:
        return LanguageText(language, kNotReadyKey);
    case IdleReason::InterlockOpen:
        return LanguageText(language, kInterlockKey).arg(idle.channel).arg(codes);
    case IdleReason::Error:
        return LanguageText(language, kErrorKey).arg(idle.channel).arg(codes);
    case IdleReason::NotConnected:
        // Channel 0 stands for no single channel here, so its text takes no number.
        return idle.channel == 0 ? LanguageText(language, kNoLedKey)
                                 : LanguageText(language, kNotConnectedKey).arg(idle.channel);
    case IdleReason::NoStep:
        return LanguageText(language, kNoStepKey).arg(idle.channel).arg(idle.type);
    case IdleReason::Unknown:
        // Leaves the switch for the general text below, which also catches a reason without a
        // case.
        break;
    }
    return LanguageText(language, kUnknownKey).arg(idle.channel);
}

} // namespace

void TellIdleStarts(frmMain& host, int16_t request, const MonitorSnapshot& before,
                    const MonitorSnapshot& after) {
    const std::vector<IdleChannel> idle =
        ChannelsLeftIdle(request, before, after, host.Model().DeviceBaseline);
    // With nothing idle, the status text stays as it was.
    if (idle.empty()) {
        return;
    }
    const LanguageFile& language = host.Services().language;
    QStringList reasons;
    for (const IdleChannel& channel : idle) {
        reasons << ReasonText(language, channel);
        // The event detail comes from IdleDetail, which is not given the language file. Two idle
        // channels make two events but one status text.
        host.RecordEvent({channel.channel, event_word::kNotStarted, IdleDetail(channel)});
    }
    host.SetStatusText(LanguageText(language, kLeadKey).arg(reasons.join(QStringLiteral(" / "))));
}

} // namespace kt70
