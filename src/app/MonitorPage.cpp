#include "MonitorPage.h"

#include "ChannelWidgets.h"
#include "MainWindow.h"
#include "SnapshotDisplay.h"
#include "UiKit.h"
#include "UvCheckPage.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace kt70 {
namespace {

// Designed places on the page, in twips.
constexpr QRect kLegend(90, 30, 6375, 900);
constexpr int kLegendColumns = 3;

// The channel table: a caption column and four channel columns, a header row and eight rows.
constexpr ChannelColumns kColumns{90, 1680, 1830, 1170, 1110};
constexpr int kTableTop = 1020;
constexpr int kRowPitch = 360;
constexpr int kRowHeight = 300;

// "EMISSION": a row of lamps above a row of buttons. The first column holds ALL and STOP under
// the controller's READY lamp; START1..START4 stand in the channel columns.
constexpr QRect kEmission(90, 4380, 6375, 1230);
constexpr int kLampTop = 300;
constexpr int kLampHeight = 300;
constexpr int kButtonTop = 660;
constexpr int kButtonHeight = 420;
constexpr int kAllLeft = 150;
constexpr int kAllStopWidth = 705;
constexpr int kStopLeft = 900;

// "CH SELECT" in the channel columns, RESET and ERROR No. in the caption column beside it.
constexpr int kChannelSelectTop = 5790;
constexpr int kChannelSelectLeft = 1740;
constexpr int kChannelSelectWidth = 4725;
constexpr int kSideButtonWidth = 1560;
constexpr int kResetTop = 90;

QPushButton* Button(QWidget* parent, const char* name, int index, const char* tag, const char* text,
                    const QRect& twips) {
    return ui::Place(new QPushButton(QString::fromUtf8(text), parent), name, index,
                     QString::fromLatin1(tag), twips);
}

// A READY lamp: "READY OFF" on button face until the monitor reports otherwise.
QLabel* ReadyLamp(QWidget* parent, int index, const QRect& twips) {
    auto* lamp = ui::Place(new QLabel(QStringLiteral("READY OFF"), parent), "lblReady", index,
                           QString(), twips);
    lamp->setFrameShape(QFrame::Panel);
    lamp->setFrameShadow(QFrame::Sunken);
    lamp->setAlignment(Qt::AlignCenter);
    ui::SetBackground(lamp, ui::ButtonFace());
    return lamp;
}

} // namespace

MonitorPage::MonitorPage(frmMain& host, QWidget* parent) : QFrame(parent), host_(host) {
    BuildLegend();
    BuildTable();
    BuildEmission();
    BuildChannelSelect();
    SetOnline(false);
    Connect();
}

void MonitorPage::BuildLegend() {
    const LedLegend legend = BuildLedLegend(this, {0, 0, {0, 0, 2, 4, 0}}, kLegend, kLegendColumns);
    Frame6 = legend.frame;
    lblSamp = legend.swatch;
    lblSampText = legend.caption;
}

void MonitorPage::BuildTable() {
    auto rowTop = [](int row) { return kTableTop + row * kRowPitch; };
    auto captionRect = [&](int row) {
        return QRect(kColumns.captionLeft, rowTop(row), kColumns.captionWidth, kRowHeight);
    };

    lblNowType = ValueCell(this, "lblNowType", -1, QStringLiteral("TYPE : 0"), Qt::AlignHCenter,
                           captionRect(0));
    lblStat = BuildChannelHeader(this, 0, kColumns, rowTop(0), kRowHeight);

    Label28 = RowCaption(this, "Label28", 0, "5100", "STEP", captionRect(1));
    Label29 = RowCaption(this, "Label29", 0, "5101", "TIME", captionRect(2));
    Label30 = RowCaption(this, "Label30", 0, "5102", "UV.PWR", captionRect(3));
    lblTemp1 = RowCaption(this, "lblTemp1", -1, "4101", "現在温度(C)", captionRect(4));
    Label47WarnSet = RowCaption(this, "Label47", 4, "4109", "交換設定時間", captionRect(5));
    Label47Warn = RowCaption(this, "Label47", 2, "4102", "交換残り時間", captionRect(6));
    Label46 = RowCaption(this, "Label46", 1, "4103", "ERROR No.", captionRect(7));
    Label23 = RowCaption(this, "Label23", 0, "4104", "累積照射時間", captionRect(8));

    const Qt::Alignment number = Qt::AlignRight;
    for (int ch = 0; ch < 4; ++ch) {
        auto cell = [&](int row) {
            return QRect(kColumns.Left(ch), rowTop(row), kColumns.width, kRowHeight);
        };
        lblStep[ch] = ValueCell(this, "lblStep", ch, QString(), number, cell(1));
        lblTime[ch] = ValueCell(this, "lblTime", ch, QString(), number, cell(2));
        lblMRate[ch] = ValueCell(this, "lblMRate", ch, QString(), number, cell(3));
        lblTemp[ch] = ValueCell(this, "lblTemp", ch, QString(), number, cell(4));
        lblWarnSet[ch] = ValueCell(this, "lblWarnSet", ch, QString(), number, cell(5));
        lblWarn[ch] = ValueCell(this, "lblWarn", ch, QString(), number, cell(6));
        lblErr[ch] =
            ValueCell(this, "lblErr", ch, QStringLiteral(" - "), Qt::AlignHCenter, cell(7));
        lblAllTime[ch] = ValueCell(this, "lblAllTime", ch, QString(), number, cell(8));
    }
}

void MonitorPage::BuildEmission() {
    fraEmission = ui::Place(new QGroupBox(QStringLiteral("EMISSION"), this), "fraEmission", -1,
                            QString(), kEmission);
    lblReady[0] =
        ReadyLamp(fraEmission, 0,
                  QRect(kAllLeft, kLampTop, kStopLeft + kAllStopWidth - kAllLeft, kLampHeight));
    // ALL has no key of its own: the key of START1 would rename it.
    btnStart[0] = Button(fraEmission, "btnStart", 0, "", "ALL",
                         QRect(kAllLeft, kButtonTop, kAllStopWidth, kButtonHeight));
    btnStop = Button(fraEmission, "btnStop", 0, "5204", "STOP",
                     QRect(kStopLeft, kButtonTop, kAllStopWidth, kButtonHeight));

    const char* startTags[] = {"5200", "5201", "5202", "5203"};
    for (int ch = 0; ch < 4; ++ch) {
        const int left = kColumns.Left(ch) - kEmission.x();
        lblReady[ch + 1] =
            ReadyLamp(fraEmission, ch + 1, QRect(left, kLampTop, kColumns.width, kLampHeight));
        const QByteArray text = "START" + QByteArray::number(ch + 1);
        btnStart[ch + 1] = Button(fraEmission, "btnStart", ch + 1, startTags[ch], text.constData(),
                                  QRect(left, kButtonTop, kColumns.width, kButtonHeight));
    }
}

void MonitorPage::BuildChannelSelect() {
    const ChannelSelect select = kt70::BuildChannelSelect(this, 1, 4, kColumns, kChannelSelectLeft,
                                                          kChannelSelectWidth, kChannelSelectTop);
    fraChSelect = select.frame;
    btnCH = select.button;
    lblCH = select.lamp;

    // ERROR No. level with the CH buttons, RESET right above it.
    btnReset = Button(this, "btnReset", 0, "5208", "RESET",
                      QRect(kColumns.captionLeft, kChannelSelectTop + kResetTop, kSideButtonWidth,
                            kChannelSelectButtonHeight));
    btnMsg = Button(this, "btnMsg", 0, "5209", "ERROR　No.",
                    QRect(kColumns.captionLeft, kChannelSelectTop + kChannelSelectButtonTop,
                          kSideButtonWidth, kChannelSelectButtonHeight));
}

void MonitorPage::Connect() {
    // The run commands only leave a request; the next monitor tick sends it before it reads the
    // status.
    for (int index = 0; index < static_cast<int>(btnStart.size()); ++index) {
        connect(btnStart[index], &QPushButton::clicked, this,
                [this, index] { host_.Request({.StartRequest = static_cast<int16_t>(index)}); });
    }
    connect(btnStop, &QPushButton::clicked, this, [this] { host_.Request({.StopRequest = 0}); });
    connect(btnReset, &QPushButton::clicked, this, [this] { host_.Request({.ResetRequest = 0}); });
    connect(btnMsg, &QPushButton::clicked, this, [this] { host_.ShowErrorList(); });
    // btnCH(4..7) act like btnCH(0..3) of the UV check page.
    for (int ch = 0; ch < static_cast<int>(btnCH.size()); ++ch) {
        connect(btnCH[ch], &QPushButton::clicked, this,
                [this, ch] { host_.uvCheckPage()->ChannelSelectClicked(ch + 4); });
    }
}

void MonitorPage::SetOnline(bool online) {
    // The run commands and the channel selection talk to the controller; ERROR No. only shows
    // the code list and works either way.
    btnStop->setEnabled(online);
    for (QPushButton* button : btnStart) {
        button->setEnabled(online);
    }
    btnReset->setEnabled(online);
    for (QPushButton* button : btnCH) {
        button->setEnabled(online);
    }
}

void MonitorPage::ShowSnapshot(const MonitorSnapshot& s) {
    using namespace display;
    using snapshot_flag::kIrradiating;

    ui::SetText(lblNowType, TypeText(s));
    // The caption comes from the hidden labels, so the language file decides it.
    const MessageLabels& messages = host_.Messages();
    ui::SetText(lblTemp1, (s.TemperatureUnit != 0 ? messages.lblTempF : messages.lblTempC)->text());

    for (int i = 0; i < kChannels; ++i) {
        ui::SetText(lblStep[i], Number(s.Step[i]));
        // Whole seconds; the integer division truncates toward zero, so -5 tenths show 0.
        ui::SetText(lblTime[i], Number(s.StepTime[i] / 10));
        ui::SetText(lblMRate[i], Number(s.Rate[i]));
        ui::SetText(lblTemp[i], TemperatureText(s, i));
        ui::SetBackground(btnStart[i + 1],
                          s.StatusFlags[kIrradiating + i] != 0 ? ui::kLightCyan : ui::ButtonFace());
        ui::SetText(lblWarnSet[i], Scaled(s.ReplaceTime[i], 10.0, 1));
        ui::SetText(lblWarn[i], Scaled(s.RemainTime[i], 10.0, 1));
        ui::SetText(lblAllTime[i], Scaled(s.AccumTime[i], 10.0, 1));
    }
    for (int i = 0; i < kChannels; ++i) {
        ShowErrorCode(lblErr[i], s, i);
    }

    ShowChannelLamps(s, lblSamp, lblStat, lblCH);

    SetLamp(lblReady[0], "READY", IsReady(s));
    for (int i = 0; i < kChannels; ++i) {
        // The controller drives either BUSY or READY outputs per channel; the lamps show the
        // kind in use.
        const bool busyLamps = s.OutputMode != 0;
        SetLamp(lblReady[i + 1], busyLamps ? "BUSY" : "READY",
                (busyLamps ? s.ChannelBusy[i] : s.ChannelReady[i]) != 0);
    }
}

} // namespace kt70
