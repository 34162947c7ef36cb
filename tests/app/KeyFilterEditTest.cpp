// The console's number box: key filter, typing limit, select-all on focus, leaving reported only
// for a move to another control of the same window.

#include "KeyFilterEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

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

TEST_F(KeyFilterEditTest, EditingKeysWorkAsInAnyTextBox) {
    box->setFocus();
    box->setText(QStringLiteral("12.5"));
    box->setCursorPosition(0);
    // Delete comes with the text 0x7F on X11, Backspace with 0x08.
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(box->text(), QStringLiteral("2.5"));
    QKeyEvent x11Delete(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7F)));
    QApplication::sendEvent(box, &x11Delete);
    EXPECT_EQ(box->text(), QStringLiteral(".5"));
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), QStringLiteral("."));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(box->selectedText(), QStringLiteral("."));
    QTest::keyClicks(box, "7");
    EXPECT_EQ(box->text(), QStringLiteral("7"));
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral(".")) << "undo";
}

// Every way text comes in passes the same filter and limit: a box of four decimal characters
// holding "1" with the cursor at its end takes at most three more. (The middle button's paste
// needs a display with a primary selection: tests/e2e.)
TEST_F(KeyFilterEditTest, EveryWayTextComesInIsFilteredAndLimited) {
    const QString incoming = QStringLiteral("２a3,.４5６"); // full-width digits and a letter
    const struct {
        const char* name;
        std::function<void()> enter;
    } ways[] = {
        {"Ctrl+V",
         [&] {
             QGuiApplication::clipboard()->setText(incoming);
             QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
         }},
        {"Shift+Insert",
         [&] {
             QGuiApplication::clipboard()->setText(incoming);
             QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
         }},
        {"input method",
         [&] {
             QInputMethodEvent composing(incoming, {});
             QApplication::sendEvent(box, &composing);
             QInputMethodEvent commit;
             commit.setCommitString(incoming);
             QApplication::sendEvent(box, &commit);
         }},
        {"drop",
         [&] {
             QMimeData data;
             data.setText(incoming);
             const QPoint end(box->width() - 2, box->height() / 2);
             QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, {});
             QApplication::sendEvent(box, &enter);
             ASSERT_TRUE(enter.isAccepted());
             QDropEvent drop(QPointF(end), Qt::CopyAction, &data, Qt::LeftButton, {});
             QApplication::sendEvent(box, &drop);
         }},
        {"typed one by one",
         [&] {
             for (QChar c : incoming) {
                 QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                 QApplication::sendEvent(box, &key);
             }
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        box->setFocus();
        box->setText(QStringLiteral("1"));
        box->setCursorPosition(1);
        way.enter();
        EXPECT_EQ(box->text(), QStringLiteral("123.")) << "２ → 2, a and , dropped, cut at four";
    }

    // A selection counts as room: pasting over all of it replaces it.
    QGuiApplication::clipboard()->setText(QStringLiteral("９９．５"));
    box->setText(QStringLiteral("1.25"));
    box->selectAll();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("99.5"));
}

} // namespace
} // namespace kt70
