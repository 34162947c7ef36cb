#pragma once

// Building blocks of the program's windows: the designed sizes in twips, the designed colours,
// control names and keys, and the few kinds of controls the windows are made of.

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <QTabBar>
#include <QWidget>

#include <cstdint>
#include <type_traits>

namespace kt70::ui {

/// Twips to pixels: 15 twips make one pixel.
constexpr int Px(int twips) {
    return (twips + 7) / 15;
}
QRect TwipsRect(int left, int top, int width, int height);

/// A colour written as in the window design, &H00BBGGRR&.
constexpr QColor VbColor(uint32_t bbggrr) {
    return QColor(static_cast<int>(bbggrr & 0xFF), static_cast<int>((bbggrr >> 8) & 0xFF),
                  static_cast<int>((bbggrr >> 16) & 0xFF));
}

// Fixed colours of the console.
inline constexpr QColor kCyan = VbColor(0x00FFFF00);      ///< lamp on, online, "接続"
inline constexpr QColor kLightCyan = VbColor(0x00FFFF80); ///< active button
inline constexpr QColor kGreen = VbColor(0x0000FF00);     ///< "照射中"
inline constexpr QColor kRed = VbColor(0x000000FF);       ///< error, "温度警告"
inline constexpr QColor kWhite = VbColor(0x00FFFFFF);
inline constexpr QColor kBlue = VbColor(0x00FF0000);       ///< changed group caption
inline constexpr QColor kOrange = VbColor(0x000080FF);     ///< pattern bar
inline constexpr QColor kWindowGrey = VbColor(0x00C0C0C0); ///< main window background
inline constexpr QColor kBarBorder = VbColor(0x00404040);

/// The console's palette: the style's own, with disabled texts dark enough to read on the
/// window's grey (many controls are disabled offline). Call once before the first window.
void ApplyConsolePalette();

// System colours, from the application palette.
QColor ButtonFace();
QColor ButtonText();
QColor WindowBackground(); ///< the background of text boxes and lists
QColor WindowText();
QColor InactiveBorder(); ///< grey of inactive pattern bars

/// The object name of a control: "btnStart(2)" for an element of a control array, the plain
/// name otherwise (index < 0).
QString ControlName(const char* name, int index = -1);

/// The language key a control carries ("Tag").
void SetTag(QObject* control, const QString& tag);
QString Tag(const QObject* control);

/// Tab strips never change their tab on a mouse wheel: switching a page can send commands to
/// the controller, which a wheel notch on its way elsewhere must not do.
void IgnoreWheel(QWidget* control);
/// A list box reacts to the wheel only while it has the keyboard focus, and the wheel does not
/// give it the focus.
void WheelOnlyWhenFocused(QWidget* control);

/// A text from the language file or a file name as a tool tip that shows it literally.
QString PlainToolTip(const QString& text);
/// A text from the language file or a file name as (part of) a window title that shows it
/// literally.
QString PlainWindowTitle(const QString& text);

/// Names a new control and gives it its key and its place (in twips, on its parent). Every
/// control made here shows its texts literally and follows the wheel rules above.
template <typename W>
W* Place(W* control, const char* name, int index, const QString& tag, const QRect& twips) {
    control->setObjectName(ControlName(name, index));
    SetTag(control, tag);
    if constexpr (std::is_base_of_v<QLabel, W>) {
        // Texts come from language files and from file names: markup in them is not ours to
        // render (an image tag could load any file).
        control->setTextFormat(Qt::PlainText);
    }
    if constexpr (std::is_base_of_v<QTabBar, W>) {
        IgnoreWheel(control);
    }
    if constexpr (std::is_base_of_v<QComboBox, W>) {
        WheelOnlyWhenFocused(control);
    }
    if (!twips.isNull()) {
        control->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    }
    return control;
}

/// Background and text colour of a label or button. Setting a colour equal to the current one
/// does nothing, so a refresh that changes nothing costs nothing.
void SetBackground(QWidget* widget, const QColor& colour);
void SetForeground(QWidget* widget, const QColor& colour);
QColor Background(const QWidget* widget);
QColor Foreground(const QWidget* widget);

/// Shows a group caption as changed (blue, white text) or not (button face, button text).
void MarkChanged(QLabel* label, bool changed);

/// Sets a text only when it differs, so unchanged values cause no repaint and no signal.
void SetText(QLabel* label, const QString& text);

} // namespace kt70::ui
