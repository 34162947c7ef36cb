/*
 * Gives widgets their colours, keys, wheel behaviour and literal texts. The application palette is
 * the shared state: ApplyConsolePalette changes it, and the system colour functions read it afresh
 * on each call. A key lives on the control as a dynamic property, and the wheel rules are event
 * filters owned by the control they watch. The colour setters compare with the widget's own
 * palette before they touch it.
 */
#include "UiKit.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QTextDocument>
#include <QVariant>

namespace kt70::ui {

QRect TwipsRect(int left, int top, int width, int height) {
    // Each value is rounded by itself, so edges can differ by a pixel from a rounded sum: 7 and 7
    // twips give 0 + 0 pixels, 14 twips give 1.
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

void ApplyConsolePalette() {
    QPalette palette = QApplication::palette();
    const QColor disabledText = VbColor(0x00606060);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        // Just the Disabled group changes; active and inactive texts keep the style's colours.
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    QApplication::setPalette(palette);
}

QColor ButtonFace() {
    return QApplication::palette().color(QPalette::Button);
}
QColor ButtonText() {
    return QApplication::palette().color(QPalette::ButtonText);
}
QColor WindowBackground() {
    return QApplication::palette().color(QPalette::Base);
}
QColor WindowText() {
    return QApplication::palette().color(QPalette::Text);
}
QColor InactiveBorder() {
    return QApplication::palette().color(QPalette::Inactive, QPalette::Mid);
}

QString ControlName(const char* name, int index) {
    QString text = QString::fromLatin1(name);
    // Index 0 is an element too and gives "name(0)"; a negative index alone means no array.
    if (index >= 0) {
        text += QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
    }
    return text;
}

namespace {

// Swallows wheel events of the controls it watches: always, or while they lack the focus.
class WheelFilter : public QObject {
public:
    WheelFilter(QObject* parent, bool whenFocused) : QObject(parent), whenFocused_(whenFocused) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) {
            return false;
        }
        const auto* widget = qobject_cast<QWidget*>(watched);
        // True stops the event before the control sees it. It passes only when the filter allows
        // focused controls and the watched widget has the focus.
        return !(whenFocused_ && widget != nullptr && widget->hasFocus());
    }

private:
    bool whenFocused_;
};

} // namespace

void IgnoreWheel(QWidget* control) {
    // The control is the filter's parent, so the filter is deleted with it.
    control->installEventFilter(new WheelFilter(control, false));
}

void WheelOnlyWhenFocused(QWidget* control) {
    if (control->focusPolicy() == Qt::WheelFocus) {
        // StrongFocus still takes the focus by Tab and by click, but no longer by the wheel. Any
        // other policy is kept.
        control->setFocusPolicy(Qt::StrongFocus);
    }
    control->installEventFilter(new WheelFilter(control, true));
}

QString PlainToolTip(const QString& text) {
    // A tool tip that looks like markup is shown as markup; escaped, it shows as written.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

QString PlainWindowTitle(const QString& text) {
    // A window shows "[*]" as its unsaved-changes mark (or nothing); doubled, it shows as written.
    QString title = text;
    // For example "a[*].bk7" becomes "a[*][*].bk7".
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return title;
}

void SetTag(QObject* control, const QString& tag) {
    control->setProperty("Tag", tag);
}
QString Tag(const QObject* control) {
    // A control without the property gives an empty string.
    return control->property("Tag").toString();
}

// Labels paint their background from the Window role, buttons from the Button role; both
// roles are set so the same call works for either.
void SetBackground(QWidget* widget, const QColor& colour) {
    // An equal colour is not enough to return early: until the widget fills its background, the
    // colour may not show.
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
    if (Foreground(widget) == colour) {
        return;
    }
    QPalette palette = widget->palette();
    // Without a colour group, setColor covers all of them, so the widget shows this colour when
    // disabled too.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QColor Background(const QWidget* widget) {
    return widget->palette().color(QPalette::Window);
}
QColor Foreground(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

void MarkChanged(QLabel* label, bool changed) {
    SetBackground(label, changed ? kBlue : ButtonFace());
    SetForeground(label, changed ? kWhite : ButtonText());
}

void SetText(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

} // namespace kt70::ui
