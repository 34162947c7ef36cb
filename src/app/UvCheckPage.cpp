#include "UvCheckPage.h"

#include "ChannelWidgets.h"
#include "KeyFilterEdit.h"
#include "LogCategories.h"
#include "MainWindow.h"
#include "SnapshotDisplay.h"
#include "UiKit.h"
#include "comm/Controller.h"
#include "model/NumberText.h"
#include "model/ParameterSet.h"
#include "model/ValueFormat.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <optional>

namespace kt70 {
namespace {

// Designed places on the page, in twips. Everything of the whole page lies above the sub-pages,
// which the window places at 2400.
constexpr ChannelColumns kColumns{90, 1560, 1710, 660, 600};
constexpr int kTableTop = 30;
constexpr int kRowPitch = 330;
constexpr int kRowHeight = 300;
constexpr QRect kLegend(4410, 30, 2070, 1950);
constexpr int kChannelSelectTop = 1020;
constexpr int kChannelSelectLeft = 1650;
constexpr int kChannelSelectWidth = 2700;
constexpr int kSideButtonWidth = 1470;
constexpr int kResetTop = 90;
constexpr QRect kTabStrip(50, 2040, 3600, 360);
constexpr QRect kSubPage(50, 2400, 6450, 4590);

// Inside a sub-page: a button column on the right, in the same places on both sub-pages except
// for Write, which stands level with the boxes it writes.
constexpr int kButtonLeft = 5100;
constexpr int kButtonWidth = 1260;
constexpr int kButtonHeight = 390;
constexpr int kLowRangeTop = 1650;
constexpr int kHighRangeTop = 2100;
constexpr int kStartTop = 3000;
constexpr int kStopTop = 3450;

// "測定": the check intensities in the channel columns of the page (the sub-page lies 50 twips
// right of the page's edge), the measured intensity below.
constexpr int kSubPageLeft = 50;
constexpr int kCaptionLeft = 120;
constexpr int kCaptionWidth = 1440;
constexpr int kCheckRateTop = 150;
constexpr int kCheckBoxTop = 420;
constexpr int kCheckBoxHeight = 360;
constexpr int kCheckMonitorTop = 1080;
constexpr int kCheckRateLength = 3;
// A caption of two lines, in a block of the caption column.
constexpr int kCaptionBlockHeight = 660;
constexpr int kCaptionFirstLine = 60;
constexpr int kCaptionSecondLine = 330;
constexpr int kCaptionLineHeight = 270;
// Keeps the captions on the block off its raised edge.
constexpr int kPanelInset = 15;
// The measured intensity, level with the middle of its caption.
constexpr int kCheckMonitorOffset = 120;
constexpr int kCheckMonitorHeight = 420;

// "ｷｬﾘﾌﾞﾚｰｼｮﾝ": a heading of two lines (a name that may wrap, then its unit) over ten rows.
constexpr int kHeadingTop = 30;
constexpr int kHeadingHeight = 450;
constexpr int kUnitTop = 480;
constexpr int kUnitHeight = 240;
constexpr int kFirstRowTop = 780;
constexpr int kTuningRowPitch = 360;
constexpr int kTuningRowHeight = 330;
// A target box takes four typed characters; it shows the two decimals it is filled with
// ("99.90").
constexpr int kTuningPowerLength = 4;

struct TuningColumn {
    int left;
    int width;
    int valueLeft;
    int valueWidth;
};
constexpr int kStepLeft = 120;
constexpr int kStepWidth = 720;
constexpr TuningColumn kTargetColumn{900, 1680, 1200, 1080};
constexpr TuningColumn kMeasuredColumn{2640, 1050, 2700, 930};
constexpr TuningColumn kRateColumn{3750, 1290, 3870, 1050};

QPushButton* Button(QWidget* parent, const char* name, int index, const char* tag, const char* text,
                    int top) {
    return ui::Place(new QPushButton(QString::fromUtf8(text), parent), name, index,
                     QString::fromLatin1(tag),
                     QRect(kButtonLeft, top, kButtonWidth, kButtonHeight));
}

QLabel* Caption(QWidget* parent, const char* name, int index, const char* tag, const char* text,
                Qt::Alignment align, const QRect& twips) {
    auto* label = ui::Place(new QLabel(QString::fromUtf8(text), parent), name, index,
                            QString::fromLatin1(tag), twips);
    label->setAlignment(align);
    return label;
}

} // namespace

UvCheckPage::UvCheckPage(frmMain& host, QWidget* parent) : QFrame(parent), host_(host) {
    BuildLegend();
    BuildTable();
    BuildChannelSelect();
    BuildSubPages();
    SetOnline(false);
    Connect();
}

void UvCheckPage::BuildLegend() {
    const LedLegend legend = BuildLedLegend(this, {2, 10, {2, 2, 6, 10, 8}}, kLegend, 1);
    Frame6 = legend.frame;
    lblSamp = legend.swatch;
    lblSampText = legend.caption;
}

void UvCheckPage::BuildTable() {
    auto rowTop = [](int row) { return kTableTop + row * kRowPitch; };
    auto captionRect = [&](int row) {
        return QRect(kColumns.captionLeft, rowTop(row), kColumns.captionWidth, kRowHeight);
    };
    lblNowType2 = ValueCell(this, "lblNowType2", -1, QStringLiteral("TYPE : 0"), Qt::AlignHCenter,
                            captionRect(0));
    lblStat = BuildChannelHeader(this, 8, kColumns, rowTop(0), kRowHeight);
    lblTemp3 = RowCaption(this, "lblTemp3", -1, "4101", "現在温度", captionRect(1));
    Label46 = RowCaption(this, "Label46", 2, "4103", "ERROR No.", captionRect(2));
    for (int ch = 0; ch < 4; ++ch) {
        auto cell = [&](int row) {
            return QRect(kColumns.Left(ch), rowTop(row), kColumns.width, kRowHeight);
        };
        lblTemp[ch] = ValueCell(this, "lblTemp", ch + 8, QString(), Qt::AlignRight, cell(1));
        lblErr[ch] =
            ValueCell(this, "lblErr", ch + 8, QStringLiteral(" - "), Qt::AlignHCenter, cell(2));
    }
}

void UvCheckPage::BuildChannelSelect() {
    const ChannelSelect select = kt70::BuildChannelSelect(this, 0, 0, kColumns, kChannelSelectLeft,
                                                          kChannelSelectWidth, kChannelSelectTop);
    fraChSelect = select.frame;
    btnCH = select.button;
    lblCH = select.lamp;

    // ERROR No. level with the CH buttons, RESET right above it.
    btnReset = ui::Place(new QPushButton(QStringLiteral("RESET"), this), "btnReset", 1,
                         QStringLiteral("4209"),
                         QRect(kColumns.captionLeft, kChannelSelectTop + kResetTop,
                               kSideButtonWidth, kChannelSelectButtonHeight));
    btnMsg = ui::Place(new QPushButton(QStringLiteral("ERROR　No."), this), "btnMsg", 2,
                       QStringLiteral("4210"),
                       QRect(kColumns.captionLeft, kChannelSelectTop + kChannelSelectButtonTop,
                             kSideButtonWidth, kChannelSelectButtonHeight));
}

void UvCheckPage::BuildSubPages() {
    tbsChk = ui::Place(new QTabBar(this), "tbsChk", -1, QString(), kTabStrip);
    tbsChk->setDrawBase(false);
    tbsChk->setExpanding(false);
    tbsChk->setTabData(tbsChk->addTab(QStringLiteral("測定")), QStringLiteral("7000"));
    tbsChk->setTabData(tbsChk->addTab(QStringLiteral("ｷｬﾘﾌﾞﾚｰｼｮﾝ")), QStringLiteral("7003"));

    for (int k = 1; k <= 2; ++k) {
        fraChk[k] = ui::Place(new QFrame(this), "fraChk", k, QString(), kSubPage);
        fraChk[k]->setFrameShape(QFrame::StyledPanel);
    }
    BuildCheckSubPage(fraChk[1]);
    BuildTuningSubPage(fraChk[2]);
    fraChk[2]->hide();
}

void UvCheckPage::BuildCheckSubPage(QFrame* page) {
    // The two captions lie on the blank label, so the three are marked as one block.
    lblChkRate = ui::Place(new QLabel(page), "lblChkRate", -1, QString(),
                           QRect(kCaptionLeft, kCheckRateTop, kCaptionWidth, kCaptionBlockHeight));
    lblChkRate->setFrameStyle(QFrame::Panel | QFrame::Raised);
    lblChkRate1 = Caption(
        lblChkRate, "lblChkRate1", -1, "7001", "設定強度", Qt::AlignCenter,
        QRect(kPanelInset, kCaptionFirstLine, kCaptionWidth - 2 * kPanelInset, kCaptionLineHeight));
    lblChkRate2 = Caption(lblChkRate, "lblChkRate2", -1, "", "(1-100%)", Qt::AlignCenter,
                          QRect(kPanelInset, kCaptionSecondLine, kCaptionWidth - 2 * kPanelInset,
                                kCaptionLineHeight));
    for (QLabel* label : {lblChkRate, lblChkRate1, lblChkRate2}) {
        ui::MarkChanged(label, false);
    }

    for (int ch = 0; ch < 4; ++ch) {
        const int left = kColumns.Left(ch) - kSubPageLeft;
        const QByteArray text = "CH" + QByteArray::number(ch + 1);
        lblChkCh[ch] = Caption(page, "lblChkCh", ch, "", text.constData(), Qt::AlignCenter,
                               QRect(left, kCheckRateTop, kColumns.width, kCaptionLineHeight));
        txtChkRate[ch] =
            ui::Place(new KeyFilterEdit(kDigits, kCheckRateLength, page), "txtChkRate", ch,
                      QString(), QRect(left, kCheckBoxTop, kColumns.width, kCheckBoxHeight));
        txtChkRate[ch]->setText(QStringLiteral("1"));
    }
    btnChkRate = Button(page, "btnChkRate", -1, "", "Write", kCheckBoxTop);

    Label53 = Caption(page, "Label53", -1, "7002", "測定値", Qt::AlignCenter,
                      QRect(kCaptionLeft, kCheckMonitorTop + kCaptionFirstLine, kCaptionWidth,
                            kCaptionLineHeight));
    Caption(page, "lblChkMonUnit", -1, "", "(W/cm2)", Qt::AlignCenter,
            QRect(kCaptionLeft, kCheckMonitorTop + kCaptionSecondLine, kCaptionWidth,
                  kCaptionLineHeight));
    // As wide as three channel columns: the widest reading of the sensor fits.
    lblChkMon =
        ValueCell(page, "lblChkMon", -1, QString(), Qt::AlignRight,
                  QRect(kColumns.Left(0) - kSubPageLeft, kCheckMonitorTop + kCheckMonitorOffset,
                        kColumns.Left(2) - kColumns.Left(0) + kColumns.width, kCheckMonitorHeight));

    btnChgRange[0] = Button(page, "btnChgRange", 0, "7010", "Low  Range", kLowRangeTop);
    btnChgRange[1] = Button(page, "btnChgRange", 1, "7011", "High Range", kHighRangeTop);
    btnChk = Button(page, "btnChk", -1, "", "START", kStartTop);
    btnStop = Button(page, "btnStop", 1, "5204", "STOP", kStopTop);
}

void UvCheckPage::BuildTuningSubPage(QFrame* page) {
    auto heading = [&](const char* name, const char* tag, const char* text, const char* unitName,
                       const char* unit, const TuningColumn& column) {
        QLabel* label = Caption(page, name, -1, tag, text, Qt::AlignHCenter | Qt::AlignBottom,
                                QRect(column.left, kHeadingTop, column.width, kHeadingHeight));
        // A long translation takes a second line instead of being cut.
        label->setWordWrap(true);
        Caption(page, unitName, -1, "", unit, Qt::AlignHCenter | Qt::AlignTop,
                QRect(column.left, kUnitTop, column.width, kUnitHeight));
        return label;
    };
    Label57 = heading("Label57", "7004", "設定強度", "lblTuningPwrUnit", "(0.00-99.9W/cm2)",
                      kTargetColumn);
    Label35 =
        heading("Label35", "7005", "測定値", "lblTuningMonPwrUnit", "(W/cm2)", kMeasuredColumn);
    Label37 =
        heading("Label37", "7006", "ｷｬﾘﾌﾞﾚｰｼｮﾝ強度", "lblTuningMonRateUnit", "(%)", kRateColumn);

    // Created row by row, so the Tab key walks the targets from STEP1 down.
    for (int step = 0; step < kTuningSteps; ++step) {
        const int top = kFirstRowTop + step * kTuningRowPitch;
        auto value = [&](const TuningColumn& column) {
            return QRect(column.valueLeft, top, column.valueWidth, kTuningRowHeight);
        };
        const QByteArray text = "STEP" + QByteArray::number(step + 1);
        lblTuningStep[step] = Caption(page, "lblTuningStep", step, "", text.constData(),
                                      Qt::AlignLeft | Qt::AlignVCenter,
                                      QRect(kStepLeft, top, kStepWidth, kTuningRowHeight));
        auto* box = ui::Place(new KeyFilterEdit(kDecimal, kTuningPowerLength, page), "txtTuningPwr",
                              step, QString(), value(kTargetColumn));
        box->setText(QStringLiteral("0"));
        txtTuningPwr[step] = box;
        lblTuningMonPwr[step] = ValueCell(page, "lblTuningMonPwr", step, QString(), Qt::AlignRight,
                                          value(kMeasuredColumn));
        lblTuningMonRate[step] = ValueCell(page, "lblTuningMonRate", step, QString(),
                                           Qt::AlignRight, value(kRateColumn));
    }
    btnTuningWrite = Button(page, "btnTuningWrite", -1, "", "Write", kFirstRowTop);

    btnChgRange[2] = Button(page, "btnChgRange", 2, "7010", "Low  Range", kLowRangeTop);
    btnChgRange[3] = Button(page, "btnChgRange", 3, "7011", "High Range", kHighRangeTop);
    btnTuning = Button(page, "btnTuning", -1, "", "START", kStartTop);
    btnStopTuning = Button(page, "btnStop", 2, "5204", "STOP", kStopTop);
}

void UvCheckPage::Connect() {
    connect(tbsChk, &QTabBar::currentChanged, this, &UvCheckPage::ShowCheckSubPage);

    for (int k = 0; k < kChannels; ++k) {
        connect(btnCH[k], &QPushButton::clicked, this, [this, k] { ChannelSelectClicked(k); });
    }
    for (int k = 0; k < static_cast<int>(btnChgRange.size()); ++k) {
        connect(btnChgRange[k], &QPushButton::clicked, this, [this, k] { ChgRangeClicked(k); });
    }
    connect(btnChkRate, &QPushButton::clicked, this, &UvCheckPage::ChkRateWrite);
    connect(btnTuningWrite, &QPushButton::clicked, this, &UvCheckPage::TuningWrite);

    // Run commands only leave a request; the next monitor tick sends it.
    connect(btnChk, &QPushButton::clicked, this, [this] { host_.Request({.CheckRequest = 0}); });
    connect(btnTuning, &QPushButton::clicked, this,
            [this] { host_.Request({.TuningRequest = 0}); });
    connect(btnStop, &QPushButton::clicked, this, [this] { host_.Request({.StopRequest = 1}); });
    connect(btnStopTuning, &QPushButton::clicked, this,
            [this] { host_.Request({.StopRequest = 2}); });
    connect(btnReset, &QPushButton::clicked, this, [this] { host_.Request({.ResetRequest = 1}); });
    connect(btnMsg, &QPushButton::clicked, this, [this] { host_.ShowErrorList(); });

    for (QLineEdit* box : txtChkRate) {
        // Every change of a text highlights the block at once, a refresh by UvChkToCtl too;
        // leaving the box compares with the controller's values and may clear it again.
        connect(box, &QLineEdit::textChanged, this, [this] { MarkChkRate(true); });
        if (auto* edit = qobject_cast<KeyFilterEdit*>(box)) {
            connect(edit, &KeyFilterEdit::lostFocus, this, &UvCheckPage::txtChkRateLostFocus);
        }
    }
    for (QLineEdit* box : txtTuningPwr) {
        if (auto* edit = qobject_cast<KeyFilterEdit*>(box)) {
            connect(edit, &KeyFilterEdit::lostFocus, this, &UvCheckPage::txtTuningPwrLostFocus);
        }
    }
}

// ---- Page routines ---------------------------------------------------------------------------

void UvCheckPage::UvChkToCtl() {
    const ParameterSet& set = host_.Model().WorkingSet;
    for (int i = 0; i < kLeds; ++i) {
        txtChkRate[i]->setText(QString::number(set.ChkRate[i]));
    }
    for (int j = 0; j < kTuningSteps; ++j) {
        txtTuningPwr[j]->setText(QString::fromStdString(FormatFixed(set.TuningPwr[j], 2)));
    }
}

void UvCheckPage::CtlToUvChk() {
    ParameterSet& set = host_.Model().WorkingSet;
    for (int i = 0; i < kLeds; ++i) {
        set.ChkRate[i] = BoxInt16(txtChkRate[i]);
    }
    for (int j = 0; j < kTuningSteps; ++j) {
        set.TuningPwr[j] = BoxFloat(txtTuningPwr[j]);
    }
}

void UvCheckPage::SetOnline(bool online) {
    // What starts, writes or selects on the controller needs the link. STOP, the range buttons,
    // the check intensity Write and ERROR No. keep their state.
    btnChk->setEnabled(online);
    for (QLineEdit* box : txtChkRate) {
        box->setEnabled(online);
    }
    btnTuning->setEnabled(online);
    for (QLineEdit* box : txtTuningPwr) {
        box->setEnabled(online);
    }
    btnTuningWrite->setEnabled(online);
    btnReset->setEnabled(online);
    for (QPushButton* button : btnCH) {
        button->setEnabled(online);
    }
}

void UvCheckPage::ShowSnapshot(const MonitorSnapshot& s) {
    using namespace display;

    ui::SetText(lblNowType2, TypeText(s));
    // The caption comes from the hidden labels, so the language file decides it.
    const MessageLabels& messages = host_.Messages();
    ui::SetText(lblTemp3, (s.TemperatureUnit != 0 ? messages.lblTempF : messages.lblTempC)->text());
    for (int i = 0; i < kChannels; ++i) {
        ui::SetText(lblTemp[i], TemperatureText(s, i));
    }
    // The same numbers the monitor page shows.
    for (int i = 0; i < kChannels; ++i) {
        ShowErrorCode(lblErr[i], s, i);
    }
    ShowChannelLamps(s, lblSamp, lblStat, lblCH);

    const int decimals = IntensityDecimals(s);
    ui::SetText(lblChkMon, Scaled(s.CheckPower, 100.0, decimals));
    if (s.ActiveType != 0) {
        for (int j = 0; j < kTuningSteps; ++j) {
            ui::SetText(lblTuningMonPwr[j], Scaled(s.TuningPowers[j], 100.0, decimals));
            ui::SetText(lblTuningMonRate[j], Number(s.TuningRates[j]));
        }
    } else {
        // TYPE 0 has a single step, measured by the check reading.
        const QString unused = QStringLiteral("-  ");
        ui::SetText(lblTuningMonPwr[0], Scaled(s.CheckPower, 100.0, decimals));
        ui::SetText(lblTuningMonRate[0], Number(s.TuningRate));
        for (int j = 1; j < kTuningSteps; ++j) {
            ui::SetText(lblTuningMonPwr[j], unused);
            ui::SetText(lblTuningMonRate[j], unused);
        }
    }

    const bool calibrating = IsCalibrating(s);
    ui::SetBackground(btnChk, IsUvCheckMode(s) ? ui::kLightCyan : ui::ButtonFace());
    ui::SetBackground(btnTuning, calibrating ? ui::kLightCyan : ui::ButtonFace());
    // The targets are locked while the controller calibrates; otherwise a TYPE with one step
    // takes one target.
    for (int j = 0; j < kTuningSteps; ++j) {
        SetEnabledIfChanged(txtTuningPwr[j], !calibrating && (s.ActiveType != 0 || j == 0));
    }
}

void UvCheckPage::PlaceSubPages(const QPoint& topLeft) {
    for (int k = 1; k <= 2; ++k) {
        fraChk[k]->move(topLeft);
        fraChk[k]->hide();
    }
    fraChk[1]->show();
}

// ---- Helpers ---------------------------------------------------------------------------------

void UvCheckPage::ShowCheckSubPage(int tab) {
    const int shown = tab + 1;
    if (shown < 1 || shown > 2) {
        return;
    }
    for (int k = 1; k <= 2; ++k) {
        fraChk[k]->setVisible(k == shown);
    }
}

void UvCheckPage::EditCycle() {
    CtlToUvChk();
    host_.Model().NormalizeWorkingSet();
    UvChkToCtl();
}

void UvCheckPage::txtChkRateLostFocus() {
    EditCycle();
    MarkChkRate(host_.Model().ChkRateChanged());
}

// The tuning targets have no baseline: they are never marked and never count as unsaved.
void UvCheckPage::txtTuningPwrLostFocus() {
    EditCycle();
}

void UvCheckPage::MarkChkRate(bool changed) {
    for (QLabel* label : {lblChkRate, lblChkRate1, lblChkRate2}) {
        ui::MarkChanged(label, changed);
    }
}

template <typename Command> bool UvCheckPage::RunCommand(Command&& command) {
    // A click that came while a tick was on its way counts once the tick is over; if that tick
    // took the window offline, the button was no longer there to click.
    const bool wasOnline = host_.IsOnline();
    host_.Line().Settle();
    if (wasOnline && !host_.IsOnline()) {
        return false;
    }
    bool ok = false;
    try {
        ok = command() == 0;
    } catch (...) {
        LogCaught(lcComm, "A command of the UV check page");
        ok = false;
    }
    if (!ok) {
        host_.FailOnline();
    }
    return ok;
}

// ---- Commands to the controller --------------------------------------------------------------
// None of these opens the port: they are reachable online only, and on a closed link they fail
// and report it like any other failed exchange.

void UvCheckPage::ChannelSelectClicked(int k) {
    // Both pages' buttons come here; btnCH(4..7) stand for the same four channels.
    const int channel = ((k % kChannels) + kChannels) % kChannels;
    RunCommand([&] {
        return host_.OnLine([channel](Controller& ctl) -> int16_t {
            // Toggles the channel as the last status read showed it and repeats the others; the
            // lamps follow with the next read.
            std::array<int16_t, kChannels> select{};
            for (int i = 0; i < kChannels; ++i) {
                select[i] = ctl.Snapshot().ChannelSelect[i] != 0 ? 1 : 0;
            }
            select[channel] = static_cast<int16_t>(1 - select[channel]);
            if (ctl.WriteChannelSelect(select[0], select[1], select[2], select[3]) != 0) {
                return -1;
            }
            return ctl.ApplyChannelSelect();
        });
    });
}

void UvCheckPage::ChgRangeClicked(int k) {
    const bool low = k % 2 == 0;
    RunCommand(
        [&] { return host_.OnLine([low](Controller& ctl) { return ctl.WriteCheckRange(low); }); });
}

void UvCheckPage::ChkRateWrite() {
    ParameterModel& model = host_.Model();
    const bool written = RunCommand([&] {
        // The boxes show exactly what is sent.
        EditCycle();
        return host_.OnLine([rates = model.WorkingSet.ChkRate](Controller& ctl) {
            return ctl.WriteCheckRates(rates);
        });
    });
    if (!written) {
        return;
    }
    model.CopyChkRateBaseline();
    // Cleared even when the controller already held these values.
    MarkChkRate(false);
}

void UvCheckPage::TuningWrite() {
    RunCommand([&]() -> int16_t {
        EditCycle();
        // Targets go in hundredths of a W/cm2. The product is a float32 product rounded with
        // halves to even, as every other unit conversion of the program.
        std::array<int16_t, kTuningSteps> target{};
        const ParameterSet& set = host_.Model().WorkingSet;
        for (int j = 0; j < kTuningSteps; ++j) {
            const std::optional<int16_t> hundredths = ToInt16(set.TuningPwr[j] * 100.0f);
            if (!hundredths) {
                return -1;
            }
            target[j] = *hundredths;
        }
        // TYPE 0 has one step: only STEP1's target goes, to its own register.
        return host_.OnLine([target](Controller& ctl) -> int16_t {
            const int type = ctl.Snapshot().ActiveType;
            if (ctl.WriteTuningTargets(target, type) != 0) {
                return -1;
            }
            return ctl.ApplyTuningTargets(type);
        });
    });
}

} // namespace kt70
