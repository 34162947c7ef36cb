#pragma once

#include <QLineEdit>

namespace kt70 {

/// A right-aligned text box with a character filter and a length limit for what the operator
/// enters. Every way text comes in (typing, pasting with Ctrl+V, Shift+Insert, the context menu
/// or the middle button, dropping, an input method) passes the same filter: full-width forms
/// become their ASCII characters, characters outside `allowed` are dropped, and no entry may
/// make the text longer than `inputLimit`. Editing keys (Delete, Backspace, arrows, Home,
/// shortcuts) work as in any text box. Text the program sets is not limited ("12.50" in a box of
/// four). Selects its whole text when it takes the focus; reports taking the focus and leaving
/// for another control of its window.
class KeyFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    KeyFilterEdit(const QString& allowed, int inputLimit, QWidget* parent);

    int InputLimit() const { return inputLimit_; }

signals:
    void gotFocus();
    void lostFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    /// Characters an entry may still add, counting a selection it would replace.
    int Room() const;
    /// What of `incoming` may enter the box: filtered, and cut to `room` characters.
    QString Admit(const QString& incoming, int room) const;
    /// Inserts what may enter of `incoming` in place of the selection.
    void InsertAdmitted(const QString& incoming);
    void SelectAll();

    QString allowed_;
    int inputLimit_;
    bool selectOnRelease_ = false;
};

/// The numeric value of a box: its leading number, as a float or rounded half to even.
float BoxFloat(const QLineEdit* box);
int16_t BoxInt16(const QLineEdit* box);

/// The character sets of the console's boxes.
inline const QString kDigits = QStringLiteral("0123456789");
inline const QString kDecimal = QStringLiteral("0123456789.");
inline const QString kStepTime = QStringLiteral("0123456789.cC");

} // namespace kt70
