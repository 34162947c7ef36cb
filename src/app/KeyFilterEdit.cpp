#include "KeyFilterEdit.h"

#include "model/NumberText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

namespace kt70 {

// QLineEdit's own length limit would also cut the texts the program sets, so the limit is
// applied to the operator's entries only: typing and pasting. Dropping text is switched off.
KeyFilterEdit::KeyFilterEdit(const QString& allowed, int inputLimit, QWidget* parent)
    : QLineEdit(parent), allowed_(allowed), inputLimit_(inputLimit) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setDragEnabled(false);
    setAcceptDrops(false);
}

int KeyFilterEdit::Room() const {
    return inputLimit_ - static_cast<int>(text().size() - selectedText().size());
}

void KeyFilterEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste")) {
            // Pasted text is not filtered, but only as much of it as fits is taken.
            disconnect(action, nullptr, this, nullptr);
            connect(action, &QAction::triggered, this, [this] {
                const int room = Room();
                if (room > 0) {
                    insert(QGuiApplication::clipboard()->text().left(room));
                }
            });
        }
    }
    menu->exec(event->globalPos());
    delete menu;
}

float BoxFloat(const QLineEdit* box) { return LeadingFloat(box->text().toStdString()); }
int16_t BoxInt16(const QLineEdit* box) { return LeadingInt16(box->text().toStdString()); }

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
    const bool typesCharacters = !text.isEmpty() && text != QString(QChar(8));
    if (typesCharacters && text.size() > Room()) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void KeyFilterEdit::SelectAll() {
    if (hasFocus() && !text().isEmpty()) {
        setSelection(0, static_cast<int>(text().size()));
    }
}

void KeyFilterEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (event->reason() == Qt::MouseFocusReason) {
        // The click that brought the focus places the cursor when its button is pressed and
        // may drag a selection until it is released: select the whole text after that.
        selectOnRelease_ = true;
    } else {
        QTimer::singleShot(0, this, &KeyFilterEdit::SelectAll);
    }
    emit gotFocus();
}

void KeyFilterEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (selectOnRelease_) {
        selectOnRelease_ = false;
        if (!hasSelectedText()) {
            SelectAll();
        }
    }
}

void KeyFilterEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Only a move to another control of the same window counts as leaving the box. The window
    // losing the activation (a message box, another program, the window closing down) or the
    // box's own context menu leaves the entry as it is, to be committed when the operator
    // moves on.
    const QWidget* now = QApplication::focusWidget();
    if (now != nullptr && now != this && now->window() == window()) {
        emit lostFocus();
    }
}

} // namespace kt70
