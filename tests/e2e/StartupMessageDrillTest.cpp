// A message of the start-up under a window manager, as the operator's screen shows it: the
// console as its entry builds it, recording on from its INI in a folder that cannot be made,
// shown on a private X display managed by openbox. The record failure's box must stand over the
// main window, not where the window was before the manager placed it.

#include "ConsoleProgram.h"
#include "MessageBox.h"
#include "TempFolder.h"
#include "XSession.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace kt70::e2e {
namespace {

constexpr int kPatience = 20'000; // ms; a hang shows as far more
constexpr int kLookEvery = 20;    // ms

struct SeenBox {
    QString text;
    QRect box;    ///< its frame on the screen
    QRect window; ///< the main window's frame on the screen meanwhile
};

TEST(StartupMessageDrill, ARecordFailureAtStartUpStandsOverTheMainWindow) {
    if (!TestDisplay().Ready()) {
        GTEST_SKIP() << "no X display with a window manager: " << TestDisplay().Problem();
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    test::TempFolder folder;
    const std::string blocked = folder.Write("blocked", "a file where the folder should be");
    folder.Write("BrivonKT70.ini", "[Record]\nEnabled=1\nFolder=" + blocked + "\n");
    {
        std::ifstream in(KT70_SOURCE_DIR "/lang/BrivonKT70.lng", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        folder.Write("BrivonKT70.lng", bytes.str());
    }
    ConsoleProgram console(folder.Path());

    // The box waits in its own event loop: a timer looks at it there, once the manager shows
    // it, and answers it.
    std::optional<SeenBox> seen;
    QTimer look;
    int looks = 0;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<frmMsgBox*>(QApplication::activeModalWidget());
        const bool onScreen = box != nullptr && box->windowHandle() != nullptr &&
                              box->windowHandle()->isExposed() &&
                              box->frameGeometry() != box->geometry();
        if (onScreen) {
            seen =
                SeenBox{box->lblMsg->text(), box->frameGeometry(), console.window->frameGeometry()};
            box->btnOK->click();
        }
        if (onScreen || ++looks * kLookEvery > kPatience) {
            look.stop();
            if (box != nullptr && box->isVisible()) {
                box->reject(); // never left waiting
            }
        }
    });
    look.start(kLookEvery);
    console.window->show(); // as the program's entry does, before its event loop runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return !look.isActive(); }, kPatience + 1000));

    ASSERT_TRUE(seen) << "no message box came";
    EXPECT_TRUE(
        seen->text.startsWith(QStringLiteral("記録ファイルに書き込めないため、記録を止めました。")))
        << seen->text.toStdString();
    EXPECT_TRUE(seen->text.contains(QString::fromStdString(blocked))) << seen->text.toStdString();
    // Centred on the main window, give or take the frames the manager adds.
    const QPoint off = seen->box.center() - seen->window.center();
    EXPECT_LE(off.manhattanLength(), 40)
        << "box at " << seen->box.x() << "," << seen->box.y() << " (" << seen->box.width() << "x"
        << seen->box.height() << "), main window at " << seen->window.x() << "," << seen->window.y()
        << " (" << seen->window.width() << "x" << seen->window.height() << ")";
}

} // namespace
} // namespace kt70::e2e
