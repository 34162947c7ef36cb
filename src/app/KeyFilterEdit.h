#pragma once

#include <QLineEdit>

namespace kt70 {

/// A right-aligned text box with a length limit and a key filter: typed characters outside
/// `allowed` are discarded, control characters too except backspace; keys that type nothing
/// (arrows, Delete, Home...) work as usual. Text that arrives by other means (pasting from the
/// context menu) is not filtered. Selects its whole text when it takes the focus, and reports
/// taking and losing the focus.
class KeyFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    KeyFilterEdit(const QString& allowed, int maxLength, QWidget* parent);

signals:
    void gotFocus();
    void lostFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString allowed_;
};

/// The character sets of the console's boxes.
inline const QString kDigits = QStringLiteral("0123456789");
inline const QString kDecimal = QStringLiteral("0123456789.");
inline const QString kStepTime = QStringLiteral("0123456789.cC");

} // namespace kt70
