#include "PatternPage.h"

#include "FieldMarks.h"
#include "KeyFilterEdit.h"
#include "MainWindow.h"
#include "PatternBarGraph.h"
#include "UiKit.h"
#include "model/NumberText.h"
#include "model/ParameterSet.h"
#include "model/ValueFormat.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace kt70 {
namespace {

// Designed geometry of the page, in twips.
constexpr int kMargin = 120;
constexpr int kSelectionTop = 180;
constexpr int kBoxHeight = 330;
constexpr int kHeadingTop = 750;
constexpr int kTwoLineHeight = 450;
constexpr int kFirstRowTop = 1260;
constexpr int kRowPitch = 390;
constexpr int kRightColumnLeft = 3330;
constexpr int kGraphTop = 3330;
constexpr int kButtonTop = 6330;
constexpr int kButtonWidth = 900;
constexpr int kButtonHeight = 420;
constexpr int kButtonGap = 90;

// Offsets inside a column of five steps, in twips.
constexpr int kStepLabelWidth = 720; // "STEP10" in the English font, short of the box
constexpr int kRateLeft = 735;
constexpr int kRateWidth = 555;
constexpr int kRateUnitLeft = 1320;
constexpr int kTimeLeft = 1770;
constexpr int kTimeWidth = 690;
constexpr int kTimeUnitLeft = 2490;
constexpr int kUnitWidth = 210;

// The most characters a box takes: "100" and "99.9" or "CON".
constexpr int kRateLength = 3;
constexpr int kTimeLength = 4;

// A step time above this shows as "CON".
constexpr float kLongestShownTime = 999.0f;

QLabel* Caption(QWidget* parent, const char* name, int index, const char* text, Qt::Alignment align,
                const QRect& twips) {
    auto* label =
        ui::Place(new QLabel(QString::fromUtf8(text), parent), name, index, QString(), twips);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

QPushButton* Button(QWidget* parent, const char* name, int index, const char* tag, const char* text,
                    int left) {
    return ui::Place(new QPushButton(QString::fromLatin1(text), parent), name, index,
                     QString::fromLatin1(tag),
                     QRect(left, kButtonTop, kButtonWidth, kButtonHeight));
}

// The item data of a list's selection, else its index (-1 when nothing is selected), held in
// 0..highest.
int ClampedSelection(const QComboBox* list, int highest) {
    bool ok = false;
    int value = list->currentData().toInt(&ok);
    if (list->currentIndex() < 0) {
        value = -1;
    } else if (!ok) {
        value = list->currentIndex();
    }
    return std::clamp(value, 0, highest);
}

} // namespace

PatternPage::PatternPage(frmMain& host, QWidget* parent) : QFrame(parent), host_(host) {
    BuildSelection();
    BuildSteps();
    BuildGraph();
    BuildButtons();
    Connect();
}

void PatternPage::BuildSelection() {
    lblPatternSet = Caption(this, "lblPatternSet", -1, " TYPE 設定 ", Qt::AlignHCenter,
                            QRect(kMargin, kSelectionTop, 1440, kBoxHeight));
    ui::SetTag(lblPatternSet, QStringLiteral("3000"));
    lblPatternSet->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ui::MarkChanged(lblPatternSet, false);

    Caption(this, "lblTypeSetCaption", -1, "TYPE\n(0-7)", Qt::AlignHCenter,
            QRect(1860, 120, 660, kTwoLineHeight));
    cmbTypeSet = ui::Place(new QComboBox(this), "cmbTypeSet", -1, QString(),
                           QRect(2550, kSelectionTop, 780, kBoxHeight));
    Caption(this, "lblCHSetCaption", -1, "CH\n(1-4)", Qt::AlignHCenter,
            QRect(3570, 120, 600, kTwoLineHeight));
    cmbCHSet = ui::Place(new QComboBox(this), "cmbCHSet", -1, QString(),
                         QRect(4200, kSelectionTop, 780, kBoxHeight));
}

void PatternPage::BuildSteps() {
    for (int column = 0; column < 2; ++column) {
        const int left = column == 0 ? kMargin : kRightColumnLeft;
        Caption(this, "lblRateHeading", column, "UV.PWR\n(0-100)", Qt::AlignHCenter,
                QRect(left + 645, kHeadingTop, 930, kTwoLineHeight));
        // A little wider than its column, so that the English font's text fits.
        Caption(this, "lblTimeHeading", column, "TIME\n(0.0-999,CON)", Qt::AlignHCenter,
                QRect(left + 1590, kHeadingTop, 1320, kTwoLineHeight));
    }
    // Created step by step, power before time, so the Tab key walks the steps in order.
    for (int i = 0; i < 10; ++i) {
        const int left = i < 5 ? kMargin : kRightColumnLeft;
        const int top = kFirstRowTop + (i % 5) * kRowPitch;
        const QByteArray step = "STEP" + QByteArray::number(i + 1);
        Caption(this, "lblStepNo", i, step.constData(), Qt::AlignLeft,
                QRect(left, top, kStepLabelWidth, kBoxHeight));
        txtPRate[i] = ui::Place(new KeyFilterEdit(kDigits, kRateLength, this), "txtPRate", i,
                                QString(), QRect(left + kRateLeft, top, kRateWidth, kBoxHeight));
        Caption(this, "lblRateUnit", i, "%", Qt::AlignLeft,
                QRect(left + kRateUnitLeft, top, kUnitWidth, kBoxHeight));
        txtPTime[i] = ui::Place(new KeyFilterEdit(kStepTime, kTimeLength, this), "txtPTime", i,
                                QString(), QRect(left + kTimeLeft, top, kTimeWidth, kBoxHeight));
        Caption(this, "lblTimeUnit", i, "S", Qt::AlignLeft,
                QRect(left + kTimeUnitLeft, top, kUnitWidth, kBoxHeight));
    }
}

void PatternPage::BuildGraph() {
    picGurahu_ =
        ui::Place(new PatternBarGraph(this), "picGurahu", -1, QString(),
                  QRect(kMargin, kGraphTop, PatternBarGraph::kWidth, PatternBarGraph::kHeight));
    shpGurahuBack = picGurahu_->shpGurahuBack;
    std::copy(picGurahu_->shpGurahu.begin(), picGurahu_->shpGurahu.end(), shpGurahu.begin());
}

void PatternPage::BuildButtons() {
    btnCopy = Button(this, "btnCopy", -1, "3002", "Copy", kMargin);
    btnPaste = Button(this, "btnPaste", -1, "3003", "Paste", kMargin + kButtonWidth + kButtonGap);
    // Nothing to paste until a pattern has been copied.
    btnPaste->setEnabled(false);

    const int cancelLeft = kMargin + PatternBarGraph::kWidth - kButtonWidth;
    btnPRead =
        Button(this, "btnPRead", 0, "3004", "Read", cancelLeft - 2 * (kButtonWidth + kButtonGap));
    btnPWrite =
        Button(this, "btnPWrite", 0, "3005", "Write", cancelLeft - kButtonWidth - kButtonGap);
    btnCancel = Button(this, "btnCancel", 4, "3006", "Cancel", cancelLeft);
}

void PatternPage::Connect() {
    connect(cmbTypeSet, &QComboBox::currentIndexChanged, this, &PatternPage::cmbPatternClick);
    connect(cmbCHSet, &QComboBox::currentIndexChanged, this, &PatternPage::cmbPatternClick);
    for (int i = 0; i < kSteps; ++i) {
        connect(txtPRate[i], &QLineEdit::textChanged, this, &PatternPage::txtPRateChange);
        connect(txtPTime[i], &QLineEdit::textChanged, this, &PatternPage::txtPTimeChange);
        for (QLineEdit* box : {txtPRate[i], txtPTime[i]}) {
            if (auto* edit = qobject_cast<KeyFilterEdit*>(box)) {
                connect(edit, &KeyFilterEdit::lostFocus, this,
                        [this, edit] { txtLostFocus(edit); });
            }
        }
    }
    connect(btnCopy, &QPushButton::clicked, this, &PatternPage::btnCopyClick);
    connect(btnPaste, &QPushButton::clicked, this, &PatternPage::btnPasteClick);
    connect(btnCancel, &QPushButton::clicked, this, &PatternPage::btnCancelClick);
    connect(btnPRead, &QPushButton::clicked, this, &PatternPage::btnPReadClick);
    connect(btnPWrite, &QPushButton::clicked, this, &PatternPage::btnPWriteClick);
}

// ---- Reactions -------------------------------------------------------------------------------

// A new selection shows the WorkingSet's pattern as it is: whatever was typed into a box and not
// yet committed belongs to the pattern that was on show, and is dropped.
void PatternPage::cmbPatternClick() {
    if (selectingPattern_.IsRaised()) {
        return;
    }
    PatternToCtl();
    MarkPattern();
}

// Typing marks the pattern at once; whether it really differs is decided when the box is left.
void PatternPage::txtPRateChange() {
    if (!fillingRates_.IsRaised()) {
        ui::MarkChanged(lblPatternSet, true);
        marks::MarkEdited(qobject_cast<QWidget*>(sender()), true);
    }
}

void PatternPage::txtPTimeChange() {
    if (!fillingTimes_.IsRaised()) {
        ui::MarkChanged(lblPatternSet, true);
        marks::MarkEdited(qobject_cast<QWidget*>(sender()), true);
    }
}

void PatternPage::txtLostFocus(const QWidget*) {
    // PatternToCtl disables the boxes of TYPE 0's later steps; a box that loses the focus that
    // way must not commit the half-refreshed page into the newly selected pattern.
    if (fillingRates_.IsRaised() || fillingTimes_.IsRaised()) {
        return;
    }
    EditCycle();
}

void PatternPage::EditCycle() {
    CtlToPattern();
    host_.Model().NormalizeWorkingSet();
    PatternToCtl();
    MarkPattern();
}

void PatternPage::btnCopyClick() {
    host_.SetStatusText(QString());
    EditCycle();
    const ParameterSet& set = host_.Model().WorkingSet;
    const int type = SelectedType();
    const int ch = SelectedChannel();
    // All ten steps, also of TYPE 0, whose later steps the page does not show.
    clipboard_ = CopiedPattern{set.PRate[type][ch], set.PTime[type][ch]};
    btnPaste->setEnabled(true);
}

void PatternPage::btnPasteClick() {
    host_.SetStatusText(QString());
    if (!clipboard_) {
        return; // the button is disabled until the first Copy
    }
    ParameterModel& model = host_.Model();
    const int type = SelectedType();
    const int ch = SelectedChannel();
    model.WorkingSet.PRate[type][ch] = clipboard_->rates;
    model.WorkingSet.PTime[type][ch] = clipboard_->times;
    model.NormalizeWorkingSet();
    PatternToCtl();
    MarkPattern();
}

// Puts the pattern on show back to what the controller was last known to hold. Nothing is sent.
void PatternPage::btnCancelClick() {
    host_.SetStatusText(QString());
    ParameterModel& model = host_.Model();
    const int type = SelectedType();
    const int ch = SelectedChannel();
    model.WorkingSet.PRate[type][ch] = model.DeviceBaseline.PRate[type][ch];
    model.WorkingSet.PTime[type][ch] = model.DeviceBaseline.PTime[type][ch];
    model.NormalizeWorkingSet();
    PatternToCtl();
    MarkPattern();
}

// ---- Page routines ---------------------------------------------------------------------------

void PatternPage::PatternToCtl() {
    const int type = SelectedType();
    const int ch = SelectedChannel();
    const ParameterSet& set = host_.Model().WorkingSet;
    const auto& rates = set.PRate[type][ch];
    const auto& times = set.PTime[type][ch];

    {
        const QuietScope quietRates(fillingRates_);
        const QuietScope quietTimes(fillingTimes_);
        // From the first step with time 0 on, the pattern ends: those bars are drawn grey.
        bool ended = false;
        for (int i = 0; i < kSteps; ++i) {
            txtPRate[i]->setText(QString::number(rates[i]));
            txtPTime[i]->setText(times[i] <= kLongestShownTime
                                     ? QString::fromStdString(FormatStepTime(times[i]))
                                     : QStringLiteral("CON"));
            txtPRate[i]->setEnabled(true);
            txtPTime[i]->setEnabled(true);
            QColor fill = ui::kOrange;
            // TYPE 0 has a single step.
            if (type == 0 && i != 0) {
                txtPRate[i]->setEnabled(false);
                txtPTime[i]->setEnabled(false);
                fill = ui::InactiveBorder();
                txtPRate[i]->clear();
                txtPTime[i]->clear();
            }
            if (times[i] == 0.0f) {
                ended = true;
            }
            if (ended) {
                fill = ui::InactiveBorder();
            }
            ui::SetBackground(shpGurahu[i], fill);
        }
    }

    // Every bar stands on the frame's foot; 100 % is the frame's height.
    const QRect frame = shpGurahuBack->geometry();
    for (int i = 0; i < kSteps; ++i) {
        const float height =
            static_cast<float>(rates[i]) * static_cast<float>(frame.height()) / 100.0f;
        // A negative power (not yet brought into range) draws no bar rather than a bad one.
        const int pixels = std::max(0, static_cast<int>(std::lround(height)));
        const QRect bar = shpGurahu[i]->geometry();
        shpGurahu[i]->setGeometry(bar.x(), frame.y() + frame.height() - pixels, bar.width(),
                                  pixels);
    }
}

void PatternPage::CtlToPattern() {
    const int type = SelectedType();
    const int ch = SelectedChannel();
    ParameterSet& set = host_.Model().WorkingSet;
    for (int i = 0; i < kSteps; ++i) {
        // Any "c" or "C" in a time box means continuous irradiation.
        const QString time = txtPTime[i]->text();
        const bool continuous = time.contains(QLatin1Char('c')) || time.contains(QLatin1Char('C'));
        set.PRate[type][ch][i] = BoxInt16(txtPRate[i]);
        set.PTime[type][ch][i] = continuous ? kContinuous : BoxFloat(txtPTime[i]);
    }
}

void PatternPage::FillSelectionLists(int lastType) {
    const QuietScope quiet(selectingPattern_);
    cmbTypeSet->clear();
    for (int type = 0; type <= lastType; ++type) {
        cmbTypeSet->addItem(QString::number(type), type);
    }
    cmbCHSet->clear();
    for (int ch = 1; ch <= kChannels; ++ch) {
        cmbCHSet->addItem(QString::number(ch), ch - 1);
    }
}

void PatternPage::SelectFirstPattern() {
    const QuietScope quiet(selectingPattern_);
    cmbTypeSet->setCurrentIndex(0);
    cmbCHSet->setCurrentIndex(0);
}

int PatternPage::SelectedType() const {
    return ClampedSelection(cmbTypeSet, kTypes - 1);
}

int PatternPage::SelectedChannel() const {
    return ClampedSelection(cmbCHSet, kChannels - 1);
}

void PatternPage::MarkPattern() {
    ui::MarkChanged(lblPatternSet, host_.Model().PatternChanged(SelectedType(), SelectedChannel()));
    MarkSteps();
}

} // namespace kt70
