// The program's own message box: its size from the text, the buttons and pictures, the answer.

#include "MessageBox.h"
#include "UiKit.h"
#include "model/Language.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace kt70 {
namespace {

const LanguageFile kLanguage{KT70_SOURCE_DIR "/lang/BrivonKT70.lng"};

// Sizes are designed in twips. OK is 1215 wide and centred in 4000, so its left edge is at 2000 -
// 607 = 1393 twips before conversion to pixels.
TEST(MessageBox, AShortTextGivesTheMinimumWidthWithOkCentred) {
    frmMsgBox box(nullptr, kLanguage);
    box.Prepare(QStringLiteral("通信異常です。"), 0, 16);
    EXPECT_EQ(box.width(), ui::Px(4000));
    EXPECT_EQ(box.height(), ui::Px(1335));
    EXPECT_FALSE(box.btnOK->isHidden());
    EXPECT_TRUE(box.btnYes->isHidden());
    EXPECT_TRUE(box.btnNo->isHidden());
    EXPECT_EQ(box.btnOK->x(), ui::Px(2000 - 1215 / 2));
    EXPECT_EQ(box.btnOK->text(), QStringLiteral("OK.")) << "from the language file";
    EXPECT_FALSE(box.imgErr->isHidden());
    EXPECT_TRUE(box.imgWar->isHidden());
    EXPECT_EQ(box.windowTitle(), QStringLiteral("BrivonKT70"));
}

TEST(MessageBox, ALongTextWidensTheBoxByItsOwnWidth) {
    frmMsgBox box(nullptr, kLanguage);
    const QString text = QString(60, QChar(0x3042)); // sixty hiragana
    box.Prepare(text, 4, 48);
    const int label = box.lblMsg->width();
    // Makes sure the text is long enough to pass the minimum width; otherwise the next check would
    // measure the minimum.
    ASSERT_GT(label * 15 + 1500, 4000);
    // 1500 twips are 100 pixels at 15 to a pixel, so a label of 900 pixels gives a box of 1000.
    // One pixel is allowed for rounding.
    EXPECT_NEAR(box.width(), label + 100, 1) << "label width plus 1500 twips";
    EXPECT_GE(box.lblMsg->x() + label, 0);
    EXPECT_LE(box.lblMsg->x() + label, box.width());
    EXPECT_EQ(box.lblMsg->text(), text);

    // Yes and No side by side, 100 twips each side of the centre.
    const int centre = box.width() / 2;
    EXPECT_TRUE(box.btnOK->isHidden());
    EXPECT_NEAR(box.btnYes->x() + box.btnYes->width(), centre - ui::Px(100), 1);
    EXPECT_NEAR(box.btnNo->x(), centre + ui::Px(100), 1);
    EXPECT_TRUE(box.imgErr->isHidden());
    EXPECT_FALSE(box.imgWar->isHidden());
}

TEST(MessageBox, OnlyIcons16And48ShowAPicture) {
    frmMsgBox box(nullptr, kLanguage);
    // The same box is prepared again for each icon, and both pictures must stay hidden each time.
    for (int icon : {0, 1, 32, 64}) {
        box.Prepare(QStringLiteral("x"), 0, icon);
        EXPECT_TRUE(box.imgErr->isHidden()) << icon;
        EXPECT_TRUE(box.imgWar->isHidden()) << icon;
    }
}

// Presses a button of the modal box once it is open.
void PressWhenShown(const char* button) {
    // Queued before the box opens, because ShowMessageBox blocks until it is answered. The timer
    // then fires inside the event loop of the box.
    QTimer::singleShot(0, qApp, [button] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        if (QString::fromLatin1(button) == QLatin1String("escape")) {
            static_cast<frmMsgBox*>(modal)->reject();
            return;
        }
        modal->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    });
}

// The answer variable belongs to the caller and carries over from call to call: No stores 7, then
// OK stores 1.
TEST(MessageBox, TheAnswerIsKeptBetweenCalls) {
    int answer = 0;
    PressWhenShown("btnNo");
    EXPECT_EQ(ShowMessageBox(nullptr, kLanguage, QStringLiteral("終了しますか？"), 4, 48, answer), 7);
    EXPECT_EQ(answer, 7);
    PressWhenShown("btnOK");
    EXPECT_EQ(ShowMessageBox(nullptr, kLanguage, QStringLiteral("x"), 0, 16, answer), 1);
    // Closed without a button: the last answer stands.
    PressWhenShown("escape");
    // Still 1 from the OK before, although this box offers Yes and No.
    EXPECT_EQ(ShowMessageBox(nullptr, kLanguage, QStringLiteral("x"), 4, 48, answer), 1);
}

} // namespace
} // namespace kt70
