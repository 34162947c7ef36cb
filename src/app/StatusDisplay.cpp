#include "StatusDisplay.h"

#include "ChannelWidgets.h"
#include "ErrorListWindow.h"
#include "MainWindow.h"
#include "MonitorPage.h"
#include "SettingsPage.h"
#include "UiKit.h"
#include "UvCheckPage.h"
#include "comm/RegisterMap.h"
#include "model/ValueFormat.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace kt70 {
namespace {

using limits::kChannelCount;
using limits::kTuningStepCount;
constexpr int kMaxType = limits::kTypeCount - 1;

using namespace snapshot_flag;

QString Number(int value) {
    return QString::number(value);
}

// A value in tenths (or hundredths) shown with the given decimals, "." whatever the locale.
QString Scaled(double value, double divisor, int decimals) {
    return QString::fromStdString(FormatFixed(value / divisor, decimals));
}

QString OnOff(const char* name, bool on) {
    return QString::fromLatin1(name) + (on ? QStringLiteral(" ON") : QStringLiteral(" OFF"));
}

// A lamp: its caption, cyan when on, button face when off.
void SetLamp(QLabel* lamp, const QString& text, bool on) {
    ui::SetText(lamp, text);
    ui::SetBackground(lamp, on ? ui::kCyan : ui::ButtonFace());
}

void SetEnabledIfChanged(QWidget* control, bool enabled) {
    // The widget's own state, not the one it inherits: an explicitly disabled box is the one
    // that must be enabled again.
    if (control->testAttribute(Qt::WA_Disabled) == enabled) {
        control->setEnabled(enabled);
    }
}

} // namespace

StatusDisplay::StatusDisplay(frmMain& host) : QObject(&host), host_(host) {}

void StatusDisplay::PlcStatToCtl1() {
    MonitorSnapshot& s = host_.Ctl().Snapshot();
    MonitorPage& monitor = *host_.monitorPage();
    UvCheckPage& uv = *host_.uvCheckPage();

    // A TYPE beyond the controller's range is taken as the nearest one it has, from now on.
    s.ActiveType = static_cast<int16_t>(std::clamp<int>(s.ActiveType, 0, kMaxType));
    const QString type = QStringLiteral("TYPE : ") + Number(s.ActiveType);
    ui::SetText(monitor.lblNowType, type);
    ui::SetText(uv.lblNowType2, type);

    // The captions come from the hidden labels, so the language file decides them.
    const MessageLabels& messages = host_.Messages();
    const QString caption =
        (s.TemperatureUnit != 0 ? messages.lblTempF : messages.lblTempC)->text();
    ui::SetText(monitor.lblTemp1, caption);
    ui::SetText(uv.lblTemp3, caption);

    for (int i = 0; i < kChannelCount; ++i) {
        ui::SetText(monitor.lblStep[i], Number(s.Step[i]));
        // Whole seconds; the integer division truncates toward zero, so -5 tenths show 0.
        ui::SetText(monitor.lblTime[i], Number(s.StepTime[i] / 10));
        ui::SetText(monitor.lblMRate[i], Number(s.Rate[i]));

        const QString temperature =
            s.StatusFlags[kConnected + i] != 0 ? Scaled(s.Temperature[i], 10.0, 1) : QString();
        ui::SetText(monitor.lblTemp[i], temperature);
        ui::SetText(uv.lblTemp[i], temperature);

        ui::SetBackground(monitor.btnStart[i + 1], s.StatusFlags[kIrradiating + i] != 0
                                                       ? ui::kLightCyan
                                                       : ui::ButtonFace());

        ui::SetText(monitor.lblWarnSet[i], Scaled(s.ReplaceTime[i], 10.0, 1));
        ui::SetText(monitor.lblWarn[i], Scaled(s.RemainTime[i], 10.0, 1));
        ui::SetText(monitor.lblAllTime[i], Scaled(s.AccumTime[i], 10.0, 1));
    }

    ErrStatToCtl();
}

void StatusDisplay::ErrStatToCtl() {
    const MonitorSnapshot& s = host_.Ctl().Snapshot();
    MonitorPage& monitor = *host_.monitorPage();
    UvCheckPage& uv = *host_.uvCheckPage();

    for (int i = 0; i < kChannelCount; ++i) {
        // The first error set wins; entries 12..15 of ErrorFlags carry no number.
        const ErrorCode* shown = nullptr;
        for (const ErrorCode& error : kErrorCodes) {
            if (s.ErrorFlags[static_cast<size_t>(error.offset + i)] != 0) {
                shown = &error;
                break;
            }
        }
        QLabel* label = monitor.lblErr[i];
        if (shown != nullptr) {
            ui::SetText(label, QString::fromLatin1(shown->code.data(),
                                                   static_cast<qsizetype>(shown->code.size())));
            ui::SetBackground(label, ui::kRed);
            ui::SetForeground(label, ui::kWhite);
        } else {
            ui::SetText(label, QStringLiteral(" - "));
            ui::SetBackground(label, ui::WindowBackground());
            ui::SetForeground(label, ui::WindowText());
        }
    }
    // The UV check page repeats what the monitor page shows.
    for (int i = 0; i < kChannelCount; ++i) {
        QLabel* from = monitor.lblErr[i];
        QLabel* to = uv.lblErr[i];
        ui::SetText(to, from->text());
        ui::SetBackground(to, ui::Background(from));
        ui::SetForeground(to, ui::Foreground(from));
    }
}

void StatusDisplay::LedStatToCtl() {
    const MonitorSnapshot& s = host_.Ctl().Snapshot();
    MonitorPage& monitor = *host_.monitorPage();
    UvCheckPage& uv = *host_.uvCheckPage();
    // The legend of the monitor page defines the colours of every lamp.
    const auto& legend = monitor.lblSamp;

    for (int i = 0; i < kChannelCount; ++i) {
        int state = kLedOff;
        if (s.StatusFlags[kIrradiating + i] != 0) {
            state = kLedIrradiating;
            if (s.WarnFlags[kTemperatureWarning + i] != 0) {
                state = kLedTemperatureWarning;
            } else if (s.WarnFlags[kSecondWarning + i] != 0) {
                state = kLedSecondWarning;
            }
        } else if (s.StatusFlags[kConnected + i] != 0) {
            state = kLedConnected;
        }
        QLabel* header = monitor.lblStat[i];
        ui::SetBackground(header, LedBackground(legend, state));
        ui::SetForeground(header, LedForeground(legend, state));
        ui::SetBackground(uv.lblStat[i], ui::Background(header));
        ui::SetForeground(uv.lblStat[i], ui::Foreground(header));

        const QColor lamp =
            LedBackground(legend, s.ChannelSelect[i] != 0 ? kLedIrradiating : kLedOff);
        ui::SetBackground(uv.lblCH[i], lamp);
        ui::SetBackground(monitor.lblCH[i], lamp);
    }
}

void StatusDisplay::ModeStatToCtl() {
    const MonitorSnapshot& s = host_.Ctl().Snapshot();
    MonitorPage& monitor = *host_.monitorPage();
    UvCheckPage& uv = *host_.uvCheckPage();
    const bool calibrating = IsCalibMode();
    const bool checkMode = IsUvChkMode();

    ui::SetText(host_.lblRunMode, calibrating ? QStringLiteral("CALIB")
                                  : checkMode ? QStringLiteral("UV-CHK")
                                              : QStringLiteral("AUTO"));

    const bool ready = IsReady();
    SetLamp(monitor.lblReady[0], OnOff("READY", ready), ready);
    for (int i = 0; i < kChannelCount; ++i) {
        // The controller drives either BUSY or READY outputs per channel; the lamps show the
        // kind in use.
        const bool busyLamps = s.OutputMode != 0;
        const bool on = (busyLamps ? s.ChannelBusy[i] : s.ChannelReady[i]) != 0;
        SetLamp(monitor.lblReady[i + 1], OnOff(busyLamps ? "BUSY" : "READY", on), on);
    }

    SetLamp(host_.settingsPage()->lblMoniLock, OnOff("INTERLOCK", s.Interlock != 0),
            s.Interlock != 0);

    // The sensor's range decides the resolution of every measured intensity.
    const int decimals = s.CheckRange != 0 ? 1 : 2;
    ui::SetText(uv.lblChkMon, Scaled(s.CheckPower, 100.0, decimals));

    if (s.ActiveType != 0) {
        for (int j = 0; j < kTuningStepCount; ++j) {
            ui::SetText(uv.lblTuningMonPwr[j], Scaled(s.TuningPowers[j], 100.0, decimals));
            ui::SetText(uv.lblTuningMonRate[j], Number(s.TuningRates[j]));
        }
    } else {
        // TYPE 0 has a single step, measured by the check reading.
        const QString unused = QStringLiteral("-  ");
        ui::SetText(uv.lblTuningMonPwr[0], Scaled(s.CheckPower, 100.0, decimals));
        ui::SetText(uv.lblTuningMonRate[0], Number(s.TuningRate));
        for (int j = 1; j < kTuningStepCount; ++j) {
            ui::SetText(uv.lblTuningMonPwr[j], unused);
            ui::SetText(uv.lblTuningMonRate[j], unused);
        }
    }

    ui::SetBackground(uv.btnChk, checkMode ? ui::kLightCyan : ui::ButtonFace());
    ui::SetBackground(uv.btnTuning, calibrating ? ui::kLightCyan : ui::ButtonFace());
    // The targets are locked while the controller calibrates; otherwise a TYPE with one step
    // takes one target.
    for (int j = 0; j < kTuningStepCount; ++j) {
        SetEnabledIfChanged(uv.txtTuningPwr[j], !calibrating && (s.ActiveType != 0 || j == 0));
    }
}

bool StatusDisplay::IsUvChkMode() const {
    return host_.Ctl().Snapshot().StatusFlags[kUvCheckMode] != 0;
}

bool StatusDisplay::IsCalibMode() const {
    return host_.Ctl().Snapshot().CalibState == 1;
}

bool StatusDisplay::IsReady() const {
    return host_.Ctl().Snapshot().StatusFlags[kReady] != 0;
}

void StatusDisplay::ShowErrorList() {
    if (errorList_ == nullptr) {
        errorList_ = new frmErrorMsg(&host_, host_.Services().language);
    }
    errorList_->show();
    errorList_->raise();
    errorList_->activateWindow();
}

} // namespace kt70
