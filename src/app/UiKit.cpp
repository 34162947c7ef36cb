/*
 * Small helpers the pages share for placing, naming and colouring their widgets. Standard colours
 * are read from the application palette at each call, whereas the setters write into a widget's
 * own palette and return early if the colour or text is already there.
 */
#include "UiKit.h"

#include <QApplication>
#include <QPalette>
#include <QVariant>

namespace kt70::ui {

QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

void ApplyConsolePalette() {
    QPalette palette = QApplication::palette();
    const QColor disabledText = VbColor(0x00606060);
    // Changes just the disabled colour group; enabled controls keep their text colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    QApplication::setPalette(palette);
}

QColor ButtonFace() { return QApplication::palette().color(QPalette::Button); }
QColor ButtonText() { return QApplication::palette().color(QPalette::ButtonText); }
QColor WindowBackground() { return QApplication::palette().color(QPalette::Base); }
QColor WindowText() { return QApplication::palette().color(QPalette::Text); }
QColor InactiveBorder() { return QApplication::palette().color(QPalette::Inactive, QPalette::Mid); }

// An index of 0 or more is appended in parentheses: "lblTemp" with 8 gives "lblTemp(8)", with -1
// plain "lblTemp".
QString ControlName(const char* name, int index) {
    QString text = QString::fromLatin1(name);
    if (index >= 0) {
        text += QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
    }
    return text;
}

void SetTag(QObject* control, const QString& tag) { control->setProperty("Tag", tag); }
// A control that was never given a tag yields an empty string.
QString Tag(const QObject* control) { return control->property("Tag").toString(); }

// Labels paint their background from the Window role, buttons from the Button role; both
// roles are set so the same call works for either.
void SetBackground(QWidget* widget, const QColor& colour) {
    // A matching colour alone is not enough: without auto-fill the widget may hold the colour in
    // its palette and still not paint it.
    if (widget->autoFillBackground() && Background(widget) == colour) {
        return;
    }
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void SetForeground(QWidget* widget, const QColor& colour) {
    // WindowText stands for all three text roles in this test, so they must be changed together,
    // as below.
    if (Foreground(widget) == colour) {
        return;
    }
    QPalette palette = widget->palette();
    // Without a colour group, setColor covers the disabled state too, so this colour replaces the
    // grey of ApplyConsolePalette on the widget.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QColor Background(const QWidget* widget) { return widget->palette().color(QPalette::Window); }
QColor Foreground(const QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

void MarkChanged(QLabel* label, bool changed) {
    // Unmarking writes the palette's button colours of that moment into the label.
    SetBackground(label, changed ? kBlue : ButtonFace());
    SetForeground(label, changed ? kWhite : ButtonText());
}

void SetText(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

} // namespace kt70::ui
