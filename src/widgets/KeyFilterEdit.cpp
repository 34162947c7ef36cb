#include "KeyFilterEdit.h"

#include "model/NumberText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace kt70 {

namespace {

// Full-width forms (U+FF01..U+FF5E), which a Japanese input method commits, as the ASCII
// characters they stand for: "１２．５" is "12.5".
QChar FoldWidth(QChar c) {
    const char16_t u = c.unicode();
    return u >= 0xFF01 && u <= 0xFF5E ? QChar(static_cast<char16_t>(u - 0xFF01 + 0x21)) : c;
}

// Text a key types, as opposed to the control characters that editing keys carry (Backspace
// sends 0x08, Delete 0x7F on X11, Ctrl+A 0x01): only typed text is filtered.
bool TypesText(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() != 0x7F;
    });
}

} // namespace

// QLineEdit's own length limit would also cut the texts the program sets, so the limit is
// applied to the operator's entries only. Drags out of the box are off: they would move text
// the filter has already let in.
KeyFilterEdit::KeyFilterEdit(const QString& allowed, int inputLimit, QWidget* parent)
    : QLineEdit(parent), allowed_(allowed), inputLimit_(inputLimit) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setDragEnabled(false);
    setAcceptDrops(true);
}

int KeyFilterEdit::Room() const {
    return inputLimit_ - static_cast<int>(text().size() - selectedText().size());
}

QString KeyFilterEdit::Admit(const QString& incoming, int room) const {
    QString admitted;
    for (QChar c : incoming) {
        const QChar folded = FoldWidth(c);
        if (folded.unicode() >= 0x20 && allowed_.contains(folded)) {
            admitted += folded;
        }
    }
    return admitted.left(std::max(room, 0));
}

void KeyFilterEdit::InsertAdmitted(const QString& incoming) {
    const QString admitted = Admit(incoming, Room());
    if (!admitted.isEmpty()) {
        insert(admitted);
    }
}

void KeyFilterEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste")) {
            disconnect(action, nullptr, this, nullptr);
            connect(action, &QAction::triggered, this,
                    [this] { InsertAdmitted(QGuiApplication::clipboard()->text()); });
        }
    }
    menu->exec(event->globalPos());
    delete menu;
}

float BoxFloat(const QLineEdit* box) {
    return LeadingFloat(box->text().toStdString());
}
int16_t BoxInt16(const QLineEdit* box) {
    return LeadingInt16(box->text().toStdString());
}

void KeyFilterEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) { // Ctrl+V, Shift+Insert
        if (!isReadOnly()) {
            InsertAdmitted(QGuiApplication::clipboard()->text());
        }
        event->accept();
        return;
    }
    const QString text = event->text();
    // Shortcuts (Ctrl+A, Ctrl+Z...) may carry their letter as text; Ctrl with Alt is AltGr,
    // which types.
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shortcut =
        (mods & (Qt::ControlModifier | Qt::MetaModifier)) != 0 && (mods & Qt::AltModifier) == 0;
    if (shortcut || !TypesText(text)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString admitted = Admit(text, Room());
    if (admitted.size() != text.size()) {
        event->ignore(); // a character that is not allowed, or no room for it
        return;
    }
    if (admitted == text) {
        QLineEdit::keyPressEvent(event);
    } else if (!isReadOnly()) {
        insert(admitted); // a full-width character typed: its ASCII form goes in
    }
}

void KeyFilterEdit::inputMethodEvent(QInputMethodEvent* event) {
    // The text being composed is shown as it is; only what is committed enters the box.
    const QString committed = event->commitString();
    if (committed.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // A commit may replace characters beside the cursor; they count as room.
    const int room = Room() + std::max(event->replacementLength(), 0);
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(Admit(committed, room), event->replacementStart(),
                             event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
    event->accept();
}

void KeyFilterEdit::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void KeyFilterEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (!isReadOnly() && event->mimeData()->hasText()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void KeyFilterEdit::dropEvent(QDropEvent* event) {
    if (isReadOnly() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // Dropped text goes in where it was dropped, beside whatever is selected.
    deselect();
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    InsertAdmitted(event->mimeData()->text());
    event->acceptProposedAction();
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
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // X11 pastes the primary selection on a middle click.
        if (!isReadOnly()) {
            deselect();
            InsertAdmitted(QGuiApplication::clipboard()->text(QClipboard::Selection));
        }
        event->accept();
        return;
    }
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
