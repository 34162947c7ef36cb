#include "MessageBox.h"

#include "Localization.h"
#include "UiKit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <cmath>

namespace kt70 {
namespace {

constexpr int kHeight = 1335;
constexpr int kMinWidth = 4000;
constexpr int kButtonTop = 780;
constexpr int kButtonWidth = 1215;
constexpr int kButtonHeight = 375;
constexpr int kButtonGap = 100; // each side of the centre between Yes and No

QLabel* Picture(QWidget* parent, const char* name, QStyle::StandardPixmap icon, int width) {
    auto* label = ui::Place(new QLabel(parent), name, -1, QString(), QRect(120, 120, width, 570));
    const int size = ui::Px(570);
    label->setPixmap(parent->style()->standardIcon(icon).pixmap(size, size));
    return label;
}

} // namespace

frmMsgBox::frmMsgBox(QWidget* owner, const LanguageFile& language) : QDialog(owner) {
    setObjectName(QStringLiteral("frmMsgBox"));
    // Not a four-character key: the localization pass leaves the title alone.
    ui::SetTag(this, QStringLiteral("&H8000000F&"));
    // A fixed dialog frame without a close box: only the buttons answer.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    lblMsg = ui::Place(new QLabel(this), "lblMsg", 0, QString(), QRect());
    lblMsg->move(ui::Px(1020), ui::Px(300));
    btnOK = ui::Place(new QPushButton(QStringLiteral("OK."), this), "btnOK", -1,
                      QStringLiteral("8000"), QRect(2040, kButtonTop, kButtonWidth, kButtonHeight));
    btnYes =
        ui::Place(new QPushButton(QStringLiteral("Yes"), this), "btnYes", -1,
                  QStringLiteral("8001"), QRect(1020, kButtonTop, kButtonWidth, kButtonHeight));
    btnNo = ui::Place(new QPushButton(QStringLiteral("No"), this), "btnNo", -1,
                      QStringLiteral("8002"), QRect(3060, kButtonTop, kButtonWidth, kButtonHeight));
    for (QPushButton* button : {btnOK, btnYes, btnNo}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    imgErr = Picture(this, "imgErr", QStyle::SP_MessageBoxCritical, 570);
    imgWar = Picture(this, "imgWar", QStyle::SP_MessageBoxWarning, 555);

    setWindowTitle(QStringLiteral("BrivonKT70"));
    ApplyLanguage(this, language);

    connect(btnOK, &QPushButton::clicked, this, [this] { Choose(msg::kOk); });
    connect(btnYes, &QPushButton::clicked, this, [this] { Choose(msg::kYes); });
    connect(btnNo, &QPushButton::clicked, this, [this] { Choose(msg::kNo); });
}

void frmMsgBox::Prepare(const QString& text, int buttons, int icon) {
    lblMsg->setText(text);
    lblMsg->adjustSize();

    // The label's width in twips plus room for the picture and the margins, at least 4000.
    const double labelTwips = lblMsg->width() * 15.0;
    int width = static_cast<int>(std::nearbyint(labelTwips + 1500));
    width = std::max(width, kMinWidth);
    // The box is laid out for one line; the lines after it make it taller, the buttons below them.
    const int below = std::max(0, lblMsg->height() - lblMsg->fontMetrics().height());
    setFixedSize(ui::Px(width), ui::Px(kHeight) + below);

    const int centre = width / 2;
    const bool okOnly = buttons == msg::kOkOnly;
    btnOK->setVisible(okOnly);
    btnYes->setVisible(!okOnly);
    btnNo->setVisible(!okOnly);
    const int buttonTop = ui::Px(kButtonTop) + below;
    btnOK->move(ui::Px(centre - kButtonWidth / 2), buttonTop);
    btnYes->move(ui::Px(centre - kButtonGap - kButtonWidth), buttonTop);
    btnNo->move(ui::Px(centre + kButtonGap), buttonTop);

    // Enter answers as Escape does, never with consent: No to a question, OK to a message. The
    // focus starts there too, so Space does the same.
    QPushButton* fallback = okOnly ? btnOK : btnNo;
    for (QPushButton* button : {btnOK, btnYes, btnNo}) {
        button->setDefault(button == fallback);
    }
    fallback->setFocus(Qt::OtherFocusReason);

    imgErr->setVisible(icon == msg::kErrorIcon);
    imgWar->setVisible(icon == msg::kWarningIcon);
}

void frmMsgBox::Choose(int answer) {
    answer_ = answer;
    accept();
}

int ShowMessageBox(QWidget* owner, const LanguageFile& language, const QString& text, int buttons,
                   int icon, int& messageAnswer) {
    frmMsgBox box(owner, language);
    box.Prepare(text, buttons, icon);
    QApplication::beep();
    box.exec();
    // Escape, or a close button that the window manager adds anyway, is no consent: a question
    // closed that way answers No, a message OK.
    messageAnswer = box.Answer() != 0         ? box.Answer()
                    : buttons == msg::kOkOnly ? msg::kOk
                                              : msg::kNo;
    return messageAnswer;
}

} // namespace kt70
