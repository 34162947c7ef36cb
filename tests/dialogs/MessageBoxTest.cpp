// The program's own message box: its size from the text, the buttons and pictures, the answer.

#include "MessageBox.h"
#include "UiKit.h"
#include "model/Language.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace kt70 {
namespace {

const LanguageFile kLanguage{KT70_SOURCE_DIR "/lang/BrivonKT70.lng"};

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
    ASSERT_GT(label * 15 + 1500, 4000);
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

TEST(MessageBox, LinesAfterTheFirstMakeTheBoxTallerAndKeepTheButtonsBelowThem) {
    frmMsgBox box(nullptr, kLanguage);
    box.Prepare(QStringLiteral("終了しますか？"), 4, 48);
    const int oneLine = box.height();
    const int buttonTop = box.btnYes->y();
    ASSERT_EQ(oneLine, ui::Px(1335));
    for (const int lines : {2, 3}) {
        QStringList text{QStringLiteral("終了しますか？")};
        while (text.size() < lines) {
            text << QStringLiteral("CH1, CH3 は監視されないまま照射を続けます。");
        }
        box.Prepare(text.join(QLatin1Char('\n')), 4, 48);
        SCOPED_TRACE(lines);
        const int added = box.height() - oneLine;
        EXPECT_GE(added, (lines - 1) * box.lblMsg->fontMetrics().height() - 1);
        EXPECT_EQ(box.btnYes->y(), buttonTop + added);
        EXPECT_EQ(box.btnNo->y(), buttonTop + added);
        EXPECT_GE(box.btnYes->y(), box.lblMsg->geometry().bottom()) << "no text under a button";
    }
}

TEST(MessageBox, OnlyIcons16And48ShowAPicture) {
    frmMsgBox box(nullptr, kLanguage);
    for (int icon : {0, 1, 32, 64}) {
        box.Prepare(QStringLiteral("x"), 0, icon);
        EXPECT_TRUE(box.imgErr->isHidden()) << icon;
        EXPECT_TRUE(box.imgWar->isHidden()) << icon;
    }
}

// Answers the modal box once it is open: a button's name, "escape" for the Escape key, "enter"
// for the Enter key where the focus is, "space" for the space bar there, "tab-enter" for Enter
// after the focus moved on to the other button, or "close" for the close button a window manager
// may add to the frame.
void AnswerWhenShown(const char* how) {
    QTimer::singleShot(0, qApp, [how] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        const QString way = QString::fromLatin1(how);
        QWidget* focus = modal->focusWidget() != nullptr ? modal->focusWidget() : modal;
        if (way == QLatin1String("escape")) {
            QTest::keyClick(modal, Qt::Key_Escape);
        } else if (way == QLatin1String("enter")) {
            QTest::keyClick(focus, Qt::Key_Return);
        } else if (way == QLatin1String("space")) {
            QTest::keyClick(focus, Qt::Key_Space);
        } else if (way == QLatin1String("tab-enter")) {
            // The other button of a question: Yes. Enter is still no consent.
            QWidget* yes = modal->findChild<QPushButton*>(QStringLiteral("btnYes"));
            yes->setFocus();
            QTest::keyClick(yes, Qt::Key_Enter);
        } else if (way == QLatin1String("close")) {
            modal->close();
        } else {
            modal->findChild<QPushButton*>(way)->click();
        }
        // Whatever was done must have closed the box.
        EXPECT_FALSE(modal->isVisible()) << how;
        if (modal->isVisible()) {
            static_cast<QDialog*>(modal)->reject();
        }
    });
}

TEST(MessageBox, TheButtonsAnswerAndAnythingElseIsNoConsent) {
    const struct {
        int buttons;
        const char* how;
        int answer;
    } cases[] = {
        {4, "btnYes", 6},
        {4, "btnNo", 7},
        {0, "btnOK", 1},
        // After a Yes, closing a question without a button must not pass for another Yes.
        {4, "btnYes", 6},
        {4, "escape", 7},
        {4, "btnYes", 6},
        {4, "close", 7},
        {4, "btnNo", 7},
        {0, "escape", 1},
        {4, "btnNo", 7},
        {0, "close", 1},
        // Enter takes the default button, which is never consent: No to a question, OK to a
        // message; the focus starts there too.
        {4, "btnYes", 6},
        {4, "enter", 7},
        {4, "btnYes", 6},
        {4, "space", 7},
        {4, "btnYes", 6},
        {4, "tab-enter", 7},
        {0, "enter", 1},
        {0, "space", 1},
    };
    int kept = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buttons << ' ' << c.how);
        AnswerWhenShown(c.how);
        EXPECT_EQ(ShowMessageBox(nullptr, kLanguage, QStringLiteral("x"), c.buttons, 48, kept),
                  c.answer);
        EXPECT_EQ(kept, c.answer);
    }
}

} // namespace
} // namespace kt70
