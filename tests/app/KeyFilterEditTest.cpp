// The console's number box: key filter, typing limit, select-all on focus, leaving reported only
// for a move to another control of the same window.

#include "KeyFilterEdit.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kt70 {
namespace {

class KeyFilterEditTest : public ::testing::Test {
protected:
    KeyFilterEditTest() {
        auto* layout = new QVBoxLayout(&window);
        box = new KeyFilterEdit(kDecimal, 4, &window);
        other = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }

    QWidget window;
    KeyFilterEdit* box;
    QLineEdit* other;
};

TEST_F(KeyFilterEditTest, TypingIsFilteredAndLimitedButTheProgramsTextIsNot) {
    box->setFocus();
    QTest::keyClicks(box, "1a-2,.34");
    EXPECT_EQ(box->text(), QStringLiteral("12.3")) << "letters, minus and comma are dropped";
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), QStringLiteral("12."));

    box->setText(QStringLiteral("12.50"));
    EXPECT_EQ(box->text(), QStringLiteral("12.50")) << "a text the program sets is not cut";
    box->setCursorPosition(5);
    QTest::keyClicks(box, "7");
    EXPECT_EQ(box->text(), QStringLiteral("12.50")) << "no fifth typed character";
    box->selectAll();
    QTest::keyClicks(box, "9.5");
    EXPECT_EQ(box->text(), QStringLiteral("9.5")) << "typing over a selection replaces it";
}

TEST_F(KeyFilterEditTest, TakingTheFocusSelectsTheWholeText) {
    box->setText(QStringLiteral("200"));
    other->setFocus();
    // By the mouse: the click must not leave a bare cursor behind.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, box->height() / 2));
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->selectedText(), QStringLiteral("200"));

    // By the keyboard.
    other->setFocus();
    box->setFocus(Qt::TabFocusReason);
    QCoreApplication::sendPostedEvents(box, QEvent::MetaCall);
    EXPECT_EQ(box->selectedText(), QStringLiteral("200"));
}

TEST_F(KeyFilterEditTest, LeavingIsReportedOnlyForAnotherControlOfTheWindow) {
    QSignalSpy left(box, &KeyFilterEdit::lostFocus);
    box->setFocus();
    other->setFocus();
    EXPECT_EQ(left.count(), 1);

    box->setFocus();
    box->clearFocus();
    EXPECT_EQ(left.count(), 1) << "the focus going nowhere is no move to another control";
}

} // namespace
} // namespace kt70
