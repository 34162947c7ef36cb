#pragma once

// What the monitor page and the UV check page build alike: the LED state legend, the channel
// header row, the table cells and the CH SELECT group.

#include "UiKit.h"

#include <QColor>
#include <QRect>

#include <array>

class QGroupBox;
class QLabel;
class QPushButton;

namespace kt70 {

/// The states a channel lamp shows. Each is also the index of its swatch in a page's lblSamp
/// array, so the display finds a state's colour in the legend.
enum LedState : int {
    kLedOff = 0,                ///< "未接続"
    kLedConnected = 1,          ///< "接続"
    kLedIrradiating = 2,        ///< "照射中"
    kLedSecondWarning = 3,      ///< "第2警告": irradiating with the channel's second warning
    kLedTemperatureWarning = 4, ///< "温度警告": irradiating with the temperature warning
};
inline constexpr int kLedStates = 5;

/// The swatch colour of the second warning; its text is black to stay readable on yellow.
inline constexpr QColor kSecondWarningColour = ui::VbColor(0x0000FFFF);

/// The names a legend's controls take on one page.
struct LedLegendNames {
    int frame;  ///< Frame6(frame)
    int swatch; ///< swatches lblSamp(swatch + state)
    /// Index of each state's caption: Label44 for kLedOff, Label42 for kLedConnected, Label40
    /// for the others.
    std::array<int, kLedStates> caption;
};

/// The frame "LED状態": a swatch and a caption per state, laid out in rows of `columns`.
struct LedLegend {
    QGroupBox* frame = nullptr;
    std::array<QLabel*, kLedStates> swatch{};
    std::array<QLabel*, kLedStates> caption{};
};

/// Builds the legend in `twips` on `page`. The swatches' colours are the ones the display gives
/// the channel labels: it copies a swatch's background and text colour, so this legend is the
/// only place the LED colours are defined.
LedLegend BuildLedLegend(QWidget* page, const LedLegendNames& names, const QRect& twips,
                         int columns);

/// The colours of `state` as its swatch shows them.
QColor LedBackground(const std::array<QLabel*, kLedStates>& swatches, int state);
QColor LedForeground(const std::array<QLabel*, kLedStates>& swatches, int state);

/// The columns of a channel table, in twips: the caption column and four channel columns.
struct ChannelColumns {
    int captionLeft;
    int captionWidth;
    int firstLeft; ///< left of CH1's column
    int pitch;     ///< from one channel column to the next
    int width;     ///< of a channel column

    int Left(int channel) const { return firstLeft + channel * pitch; }
};

/// A row caption of a channel table ("STEP", "ERROR No." ...).
QLabel* RowCaption(QWidget* page, const char* name, int index, const char* tag, const char* text,
                   const QRect& twips);

/// A value cell: a sunken box on the window background; the display fills it.
QLabel* ValueCell(QWidget* parent, const char* name, int index, const QString& text,
                  Qt::Alignment align, const QRect& twips);

/// lblStat(first..first+3) "CH1".."CH4": the channel header row, whose background shows the
/// LED state (not connected at first).
std::array<QLabel*, 4> BuildChannelHeader(QWidget* page, int first, const ChannelColumns& columns,
                                          int top, int height);

/// The group "CH SELECT": lamps lblCH(first..first+3) above the buttons btnCH(first..first+3).
/// The lamps and buttons stand in the channel columns of the page; `top` is the group's top and
/// `groupLeft`/`groupWidth` its extent, all on the page, in twips.
struct ChannelSelect {
    QGroupBox* frame = nullptr;
    std::array<QPushButton*, 4> button{};
    std::array<QLabel*, 4> lamp{};
};
ChannelSelect BuildChannelSelect(QWidget* page, int index, int first, const ChannelColumns& columns,
                                 int groupLeft, int groupWidth, int top);

/// The height of the CH SELECT group, and where its buttons stand below the group's top.
inline constexpr int kChannelSelectHeight = 930;
inline constexpr int kChannelSelectButtonTop = 510;
inline constexpr int kChannelSelectButtonHeight = 360;

} // namespace kt70
