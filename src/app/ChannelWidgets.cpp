/*
 * Builds the controls that show channel states on a page and hands their pointers back in small
 * structs or arrays, with positions given in twips. The legend builder paints one swatch per LED
 * state, and the two colour lookups read those swatches back, so the legend has to be built before
 * a lookup can return a state's own colours. The header row and the lamps start in the
 * not-connected colour, taken from the same colour function that paints the swatches. Nothing here
 * keeps state between calls.
 */
#include "ChannelWidgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace kt70 {
namespace {

// Inside the legend frame, in twips: below its title, one cell per state.
constexpr int kLegendPadLeft = 150;
constexpr int kLegendFirstRow = 300;
// With a caption height of 270, this leaves 30 twips between rows. Five states in two columns take
// three rows, so the last caption ends at 300 + 2 * 300 + 270 = 1170 and the frame must be taller
// than that.
constexpr int kLegendRowPitch = 300;
constexpr int kSwatchWidth = 330;
constexpr int kSwatchHeight = 210;
constexpr int kSwatchTextGap = 90;
constexpr int kLegendTextHeight = 270;

// A lamp above its button, in twips below the group's top (clear of the group's title).
constexpr int kLampTop = 330;
// The lamp ends at 330 + 150 = 480, which is 30 twips above the buttons at 510.
constexpr int kLampHeight = 150;

struct LegendEntry {
    const char* captionName;
    const char* tag;
    const char* text;
};

// By LedState.
constexpr std::array<LegendEntry, kLedStates> kLegendEntries = {{
    {"Label44", "4001", "未接続"},
    {"Label42", "4002", "接続"},
    {"Label40", "4003", "照射中"},
    {"Label40", "4004", "第2警告"},
    {"Label40", "4005", "温度警告"},
}};

// The order the legend reads in: the normal states, then the warnings, the stronger first.
constexpr std::array<int, kLedStates> kLegendOrder = {kLedOff, kLedConnected, kLedIrradiating,
                                                      kLedTemperatureWarning, kLedSecondWarning};

// The default branch covers kLedOff as well as values outside the enum, which matches the fallback
// of LedBackground.
QColor StateBackground(int state) {
    switch (state) {
    case kLedConnected:
        return ui::kCyan;
    case kLedIrradiating:
        return ui::kGreen;
    case kLedSecondWarning:
        return kSecondWarningColour;
    case kLedTemperatureWarning:
        return ui::kRed;
    default:
        return ui::ButtonFace();
    }
}

void Sunken(QFrame* frame) {
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
}

} // namespace

LedLegend BuildLedLegend(QWidget* page, const LedLegendNames& names, const QRect& twips,
                         int columns) {
    LedLegend legend;
    legend.frame = ui::Place(new QGroupBox(QStringLiteral("LED状態"), page), "Frame6", names.frame,
                             QStringLiteral("4000"), twips);
    // A column count of zero or less becomes one, since the count divides the width and the
    // position below.
    columns = std::max(columns, 1);
    const int cellWidth = (twips.width() - 2 * kLegendPadLeft) / columns;
    for (int position = 0; position < kLedStates; ++position) {
        // The position only decides the cell, while the state picks the text, the colours and the
        // control indexes. In three columns, position 4 falls in the second column of the second
        // row and holds state 3, the second warning.
        const int state = kLegendOrder[position];
        const LegendEntry& entry = kLegendEntries[state];
        const int left = kLegendPadLeft + (position % columns) * cellWidth;
        const int top = kLegendFirstRow + (position / columns) * kLegendRowPitch;

        // The swatch is lower than its caption, so it is moved down by (270 - 210) / 2 = 30 twips
        // to sit centred beside the text.
        QLabel* swatch =
            ui::Place(new QLabel(legend.frame), "lblSamp", names.swatch + state, QString(),
                      QRect(left, top + (kLegendTextHeight - kSwatchHeight) / 2, kSwatchWidth,
                            kSwatchHeight));
        Sunken(swatch);
        ui::SetBackground(swatch, StateBackground(state));
        ui::SetForeground(swatch,
                          state == kLedSecondWarning ? QColor(Qt::black) : ui::WindowText());
        legend.swatch[state] = swatch;

        const int textLeft = left + kSwatchWidth + kSwatchTextGap;
        // The caption takes what is left of the cell: in a cell 1500 wide starting at 150, the
        // text starts at 570 and is 1080 wide. A cell must therefore be wider than 420 twips.
        legend.caption[state] =
            ui::Place(new QLabel(QString::fromUtf8(entry.text), legend.frame), entry.captionName,
                      names.caption[state], QString::fromLatin1(entry.tag),
                      QRect(textLeft, top, left + cellWidth - textLeft, kLegendTextHeight));
    }
    return legend;
}

QColor LedBackground(const std::array<QLabel*, kLedStates>& swatches, int state) {
    // The range is tested before the array is indexed, and a null entry, as in a
    // default-constructed LedLegend, also gives the neutral colour.
    if (state < 0 || state >= kLedStates || swatches[state] == nullptr) {
        return ui::ButtonFace();
    }
    return ui::Background(swatches[state]);
}

QColor LedForeground(const std::array<QLabel*, kLedStates>& swatches, int state) {
    if (state < 0 || state >= kLedStates || swatches[state] == nullptr) {
        return ui::WindowText();
    }
    return ui::Foreground(swatches[state]);
}

QLabel* RowCaption(QWidget* page, const char* name, int index, const char* tag, const char* text,
                   const QRect& twips) {
    auto* label = ui::Place(new QLabel(QString::fromUtf8(text), page), name, index,
                            QString::fromLatin1(tag), twips);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLabel* ValueCell(QWidget* parent, const char* name, int index, const QString& text,
                  Qt::Alignment align, const QRect& twips) {
    auto* cell = ui::Place(new QLabel(text, parent), name, index, QString(), twips);
    Sunken(cell);
    // Callers pass only the horizontal alignment, because the vertical centring is added here.
    cell->setAlignment(align | Qt::AlignVCenter);
    // Keeps right-aligned numbers off the frame.
    cell->setIndent(3);
    ui::SetBackground(cell, ui::WindowBackground());
    ui::SetForeground(cell, ui::WindowText());
    return cell;
}

std::array<QLabel*, 4> BuildChannelHeader(QWidget* page, int first, const ChannelColumns& columns,
                                          int top, int height) {
    std::array<QLabel*, 4> header{};
    for (int ch = 0; ch < 4; ++ch) {
        QLabel* label =
            ui::Place(new QLabel(QStringLiteral("CH%1").arg(ch + 1), page), "lblStat", first + ch,
                      QString(), QRect(columns.Left(ch), top, columns.width, height));
        Sunken(label);
        label->setAlignment(Qt::AlignCenter);
        ui::SetBackground(label, StateBackground(kLedOff));
        ui::SetForeground(label, ui::WindowText());
        header[ch] = label;
    }
    return header;
}

ChannelSelect BuildChannelSelect(QWidget* page, int index, int first, const ChannelColumns& columns,
                                 int groupLeft, int groupWidth, int top) {
    ChannelSelect select;
    select.frame = ui::Place(new QGroupBox(QStringLiteral("CH SELECT"), page), "fraChSelect", index,
                             QString(), QRect(groupLeft, top, groupWidth, kChannelSelectHeight));
    for (int ch = 0; ch < 4; ++ch) {
        // The group's children are placed relative to it, in the page's channel columns.
        const int left = columns.Left(ch) - groupLeft;
        // For example, with CH1's column at 1500, a pitch of 1000 and the group at 1200, CH3's
        // lamp lies at 2300 inside the group, which is 3500 on the page.
        QLabel* lamp = ui::Place(new QLabel(select.frame), "lblCH", first + ch, QString(),
                                 QRect(left, kLampTop, columns.width, kLampHeight));
        Sunken(lamp);
        ui::SetBackground(lamp, StateBackground(kLedOff));
        select.lamp[ch] = lamp;
        select.button[ch] = ui::Place(
            new QPushButton(QStringLiteral("CH%1").arg(ch + 1), select.frame), "btnCH", first + ch,
            QString(),
            QRect(left, kChannelSelectButtonTop, columns.width, kChannelSelectButtonHeight));
    }
    return select;
}

} // namespace kt70
