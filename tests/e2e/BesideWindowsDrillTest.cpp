// The trend, the communication log and the event log as a window manager places them: each opens
// beside the main window on its screen, never over its menu or its buttons. The drill runs on a
// laptop's 1366 × 768 screen and on a 1920 × 1080 monitor (one program each).

#include "CommLogWindow.h"
#include "ConsoleProgram.h"
#include "EventLogWindow.h"
#include "TempFolder.h"
#include "TrendWindow.h"
#include "XSession.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kt70::e2e {
namespace {

constexpr int kPatience = 20'000; // ms; a hang shows as far more

// Shown, exposed and decorated by the window manager: its frame is where the operator sees it.
bool Placed(const QWidget* window) {
    return window->isVisible() && window->windowHandle() != nullptr &&
           window->windowHandle()->isExposed() && window->frameGeometry() != window->geometry();
}

// The main window's menu bar and every button it shows, on the desktop.
std::vector<QRect> MenuAndButtons(const QWidget& main) {
    std::vector<QRect> parts;
    const auto* bar = main.findChild<QMenuBar*>();
    parts.emplace_back(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    for (const QPushButton* button : main.findChildren<QPushButton*>()) {
        if (button->isVisible()) {
            parts.emplace_back(button->mapToGlobal(QPoint(0, 0)), button->size());
        }
    }
    return parts;
}

TEST(BesideWindowsDrill, TheyOpenBesideTheMainWindowAndNeverOverItsControls) {
    if (!TestDisplay().Ready()) {
        GTEST_SKIP() << "no X display with a window manager: " << TestDisplay().Problem();
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // At the screen's corner and, moved on, where the room on the right is too small.
    for (const QPoint corner :
         {QPoint(40, 30), QPoint(screen->availableGeometry().width() - 700, 30)}) {
        SCOPED_TRACE(corner.x());
        test::TempFolder folder;
        {
            std::ifstream in(KT70_SOURCE_DIR "/lang/BrivonKT70.lng", std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            folder.Write("BrivonKT70.lng", bytes.str());
        }
        ConsoleProgram console(folder.Path());
        frmMain& main = *console.window;
        main.move(screen->availableGeometry().topLeft() + corner);
        main.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Placed(&main); }, kPatience));
        ASSERT_EQ(main.screen(), screen);
        const QRect mainFrame = main.frameGeometry();
        const std::vector<QRect> parts = MenuAndButtons(main);
        ASSERT_GT(parts.size(), 1u) << "the menu bar and the page's buttons";

        main.Ui().mnuBkCommTrend->trigger();
        main.Ui().mnuBkCommLog->trigger();
        main.Ui().mnuBkCommEvents->trigger();
        for (QWidget* beside :
             {static_cast<QWidget*>(main.Trend()), static_cast<QWidget*>(main.CommLog()),
              static_cast<QWidget*>(main.Events())}) {
            ASSERT_NE(beside, nullptr);
            SCOPED_TRACE(beside->objectName().toStdString());
            ASSERT_TRUE(QTest::qWaitFor([&] { return Placed(beside); }, kPatience));
            const QRect frame = beside->frameGeometry();
            SCOPED_TRACE(testing::Message() << "at " << frame.x() << "," << frame.y() << " "
                                            << frame.width() << "x" << frame.height());
            for (const QRect& part : parts) {
                EXPECT_FALSE(frame.intersects(part))
                    << "over the main window's control at " << part.x() << "," << part.y();
            }
            EXPECT_FALSE(frame.intersects(mainFrame)) << "there is room beside it";
            EXPECT_TRUE(screen->geometry().contains(frame)) << "on the main window's screen";
            EXPECT_FALSE(beside->windowHandle()->transientParent()) << "a window of its own";
        }
        // The main window stays where it was.
        EXPECT_EQ(main.frameGeometry(), mainFrame);
        main.SetMessageFunction([](const QString&, int, int) { return msg::kYes; });
        main.close();
    }
}

} // namespace
} // namespace kt70::e2e
