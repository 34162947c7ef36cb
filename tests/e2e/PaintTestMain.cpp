// The drills on what the screen shows run the console on the X platform, on a private display
// with a window manager; one application object for all of them. Without the display they still
// run, on the offscreen platform, and skip.

#include "Localization.h"
#include "PrivateUserFolders.h"
#include "UiKit.h"
#include "XSession.h"

#include <QApplication>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

namespace kt70::e2e {
namespace {

std::unique_ptr<XSession> session;

} // namespace

const XSession& TestDisplay() {
    return *session;
}

} // namespace kt70::e2e

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the drills needs no display.
    if (!GTEST_FLAG_GET(list_tests)) {
#ifdef KT70_X_SCREEN
        // A drill program with a screen of its own size (a laptop's, a monitor's).
        kt70::e2e::session = std::make_unique<kt70::e2e::XSession>(KT70_X_SCREEN);
#else
        kt70::e2e::session = std::make_unique<kt70::e2e::XSession>();
#endif
    }
    const bool onDisplay = kt70::e2e::session && kt70::e2e::session->Ready();
    qputenv("QT_QPA_PLATFORM", onDisplay ? "xcb" : "offscreen");
    if (onDisplay) {
        qputenv("DISPLAY", QByteArray::fromStdString(kt70::e2e::session->Display()));
        // The private display has no desktop bus. Without an address libdbus would try to
        // start one through the display, and it leaves memory behind when that fails.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-bus");
    }
    // The per-user settings the console writes at exit go to a folder of this process's own.
    const kt70::test::PrivateUserFolders userFolders;
    int status = 0;
    {
        // The application leaves the display before the display goes.
        QApplication app(argc, argv);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        kt70::InstallFontSubstitutions();
        kt70::ui::ApplyConsolePalette();
        status = RUN_ALL_TESTS();
    }
    kt70::e2e::session.reset();
    return status;
}
