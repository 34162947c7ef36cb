#pragma once

#include <QDialog>

#include <array>
#include <string>

class QLabel;
class QPushButton;

namespace kt70 {

/// Buttons and icons of the message box, and its answers.
namespace msg {
inline constexpr int kOkOnly = 0; ///< any other value shows Yes and No; callers pass kYesNo
inline constexpr int kYesNo = 4;
inline constexpr int kErrorIcon = 16;
inline constexpr int kWarningIcon = 48;
inline constexpr int kOk = 1;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;
} // namespace msg

class LanguageFile;

/// The program's own modal message box: a line of text (more make it taller), OK or Yes and No, an
/// error or a warning picture, a beep. Its button texts come from the language file.
class frmMsgBox : public QDialog {
    Q_OBJECT
public:
    frmMsgBox(QWidget* owner, const LanguageFile& language);

    /// Lays the box out for text, buttons (0: OK only; any other value: Yes and No) and icon
    /// (16: error, 48: warning, other: none).
    void Prepare(const QString& text, int buttons, int icon);

    /// The answer of the button that closed the box: 1 OK, 6 Yes, 7 No; 0 while none was
    /// pressed.
    int Answer() const { return answer_; }

    QLabel* lblMsg = nullptr; ///< lblMsg(0)
    QPushButton* btnOK = nullptr;
    QPushButton* btnYes = nullptr;
    QPushButton* btnNo = nullptr;
    QLabel* imgErr = nullptr;
    QLabel* imgWar = nullptr;

private:
    void Choose(int answer);
    int answer_ = 0;
};

/// Shows the box modally over owner and returns the answer, which is also kept in
/// `messageAnswer`. A box closed without a button (Escape, or a close button the window manager
/// adds) answers No to a question and OK to a message.
int ShowMessageBox(QWidget* owner, const LanguageFile& language, const QString& text, int buttons,
                   int icon, int& messageAnswer);

} // namespace kt70
