// The middle button pastes X11's primary selection; only a display that has one can show that it
// passes a number box's filter and limit like every other way in.

#include "KeyFilterEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

namespace kt70::e2e {
namespace {

TEST(SelectionPaste, TheMiddleButtonPastesTheSelectionFiltered) {
    if (!QGuiApplication::clipboard()->supportsSelection()) {
        GTEST_SKIP() << "no display with a primary selection";
    }
    QWidget window;
    auto* box = new KeyFilterEdit(kDecimal, 4, &window);
    box->setGeometry(10, 10, 120, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QGuiApplication::clipboard()->setText(QStringLiteral("x４5,678"), QClipboard::Selection);
    ASSERT_TRUE(QTest::qWaitFor([] {
        return QGuiApplication::clipboard()->text(QClipboard::Selection) ==
               QStringLiteral("x４5,678");
    }));
    QTest::mouseClick(box, Qt::MiddleButton, {}, QPoint(box->width() / 2, box->height() / 2));
    EXPECT_EQ(box->text(), QStringLiteral("4567")) << "x and , dropped, ４ as 4, cut at four";

    // A second paste finds no room left.
    QTest::mouseClick(box, Qt::MiddleButton, {}, QPoint(box->width() / 2, box->height() / 2));
    EXPECT_EQ(box->text(), QStringLiteral("4567"));
}

} // namespace
} // namespace kt70::e2e
