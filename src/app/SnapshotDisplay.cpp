/*
 * Turns one MonitorSnapshot into display values in two layers. The text and state functions only
 * read the snapshot and return a string or number, while the Show functions pass such results to
 * labels through the ui setters, which skip a value that is already in place. Per-channel flags
 * are found by adding the channel number to a named offset, so a channel outside 0..3 would read
 * another flag.
 */
#include "SnapshotDisplay.h"

#include "ChannelWidgets.h"
#include "UiKit.h"
#include "model/ValueFormat.h"

#include <QLabel>

namespace kt70::display {

using namespace snapshot_flag;

QString Number(int value) {
    return QString::number(value);
}

// The raw value is divided before formatting: 253 with divisor 10.0 and one decimal gives "25.3".
QString Scaled(double value, double divisor, int decimals) {
    return QString::fromStdString(FormatFixed(value / divisor, decimals));
}

QString TypeText(const MonitorSnapshot& s) {
    return QStringLiteral("TYPE : ") + Number(s.ActiveType);
}

QString TemperatureText(const MonitorSnapshot& s, int ch) {
    return s.StatusFlags[kConnected + ch] != 0 ? Scaled(s.Temperature[ch], 10.0, 1) : QString();
}

// Irradiation is tested first, so a warning flag changes the lamp only while the channel
// irradiates. With both warnings set, the temperature warning wins.
int LedStateOf(const MonitorSnapshot& s, int ch) {
    if (s.StatusFlags[kIrradiating + ch] != 0) {
        if (s.WarnFlags[kTemperatureWarning + ch] != 0) {
            return kLedTemperatureWarning;
        }
        if (s.WarnFlags[kSecondWarning + ch] != 0) {
            return kLedSecondWarning;
        }
        return kLedIrradiating;
    }
    return s.StatusFlags[kConnected + ch] != 0 ? kLedConnected : kLedOff;
}

void ShowErrorCode(QLabel* label, const MonitorSnapshot& s, int ch) {
    // The first error set wins; entries 12..15 of ErrorFlags carry no number.
    const ErrorCode* shown = nullptr;
    // The order of kErrorCodes is the priority when several errors of a channel are set.
    for (const ErrorCode& error : kErrorCodes) {
        if (s.ErrorFlags[static_cast<size_t>(error.offset + ch)] != 0) {
            shown = &error;
            break;
        }
    }
    if (shown != nullptr) {
        ui::SetText(label, QString::fromLatin1(shown->code.data(),
                                               static_cast<qsizetype>(shown->code.size())));
        ui::SetBackground(label, ui::kRed);
        ui::SetForeground(label, ui::kWhite);
    } else {
        // Text and both colours are reset together, or a cleared error would leave its white on
        // red behind.
        ui::SetText(label, QStringLiteral(" - "));
        ui::SetBackground(label, ui::WindowBackground());
        ui::SetForeground(label, ui::WindowText());
    }
}

// A raw reading of 1234 hundredths shows as "12.3" when CheckRange is set and as "12.34" when it
// is 0.
int IntensityDecimals(const MonitorSnapshot& s) {
    return s.CheckRange != 0 ? 1 : 2;
}

void ShowChannelLamps(const MonitorSnapshot& s, const std::array<QLabel*, kLedStates>& legend,
                      const std::array<QLabel*, 4>& stateLamps,
                      const std::array<QLabel*, 4>& selectLamps) {
    for (size_t i = 0; i < stateLamps.size(); ++i) {
        const int ch = static_cast<int>(i);
        const int state = LedStateOf(s, ch);
        ui::SetBackground(stateLamps[i], LedBackground(legend, state));
        ui::SetForeground(stateLamps[i], LedForeground(legend, state));
        // Selection lamps borrow just two legend colours, irradiating for selected and off for not
        // selected, and keep their text colour.
        ui::SetBackground(
            selectLamps[i],
            LedBackground(legend, s.ChannelSelect[i] != 0 ? kLedIrradiating : kLedOff));
    }
}

void SetLamp(QLabel* lamp, const char* name, bool on) {
    ui::SetText(lamp,
                QString::fromLatin1(name) + (on ? QStringLiteral(" ON") : QStringLiteral(" OFF")));
    ui::SetBackground(lamp, on ? ui::kCyan : ui::ButtonFace());
}

void SetEnabledIfChanged(QWidget* control, bool enabled) {
    // The widget's own state, not the one it inherits: an explicitly disabled box is the one
    // that must be enabled again.
    if (control->testAttribute(Qt::WA_Disabled) == enabled) {
        control->setEnabled(enabled);
    }
}

} // namespace kt70::display
