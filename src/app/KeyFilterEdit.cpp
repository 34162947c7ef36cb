#include "KeyFilterEdit.h"

#include <QKeyEvent>
#include <QTimer>

namespace kt70 {

KeyFilterEdit::KeyFilterEdit(const QString& allowed, int maxLength, QWidget* parent)
    : QLineEdit(parent), allowed_(allowed) {
    setMaxLength(maxLength);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void KeyFilterEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (!text.isEmpty()) {
        for (QChar c : text) {
            const bool passes = c == QChar(8) || (c.unicode() >= 0x20 && allowed_.contains(c));
            if (!passes) {
                event->ignore();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void KeyFilterEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // A mouse click places the cursor after the focus arrives; select once the event is done.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus() && !text().isEmpty()) {
            setSelection(0, static_cast<int>(text().size()));
        }
    });
    emit gotFocus();
}

void KeyFilterEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    emit lostFocus();
}

} // namespace kt70
