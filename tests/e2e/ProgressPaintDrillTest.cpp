// The progress window of All Read under a window manager, as the operator's screen shows it:
// the real console on a private X display managed by openbox, reading from brivonkt70-sim on a
// slow line. What the display holds in the window's place is grabbed while the run still
// exchanges, and must be the window as it is at that moment.

#include "ProgressWindow.h"
#include "PtyConsole.h"
#include "XSession.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTest>

#include <map>

namespace kt70::e2e {
namespace {

// Slow enough that All Read lasts a few seconds, fast enough that no reply misses the link's
// reads.
constexpr char kSlowBaud[] = "4800";
// Bar values at which the screen is looked at: one early in the patterns, one late.
constexpr int kEarly = 8;
constexpr int kLate = 30;
constexpr int kWindowManagerPatience = 10'000; // ms

struct Look {
    QImage screen;   ///< what the display shows in the window's place
    QImage expected; ///< the window drawn as it is at that moment
};

/// The pixels of `widget`'s window as the display holds them.
QImage OnScreen(QWidget& widget) {
    QScreen* screen = widget.screen();
    if (screen == nullptr) {
        return {};
    }
    return screen->grabWindow(widget.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

/// True when every pixel has the colour of the first: a window nothing was drawn in.
bool Uniform(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0)) {
                return false;
            }
        }
    }
    return true;
}

/// How many pixels differ between two pictures of the same window; -1 when their sizes differ.
int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return differing;
}

class ProgressPaintDrill : public PtyConsole {
protected:
    ProgressPaintDrill() : PtyConsole({"--baud", kSlowBaud}) {}

    void SetUp() override {
        if (!TestDisplay().Ready()) {
            GTEST_SKIP() << "no X display with a window manager: " << TestDisplay().Problem();
        }
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // A frame around the main window shows that openbox manages the console's windows: the
        // case where a window appears only after the manager has dealt with it.
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return window->frameGeometry() != window->geometry(); },
                            kWindowManagerPatience))
            << "the main window got no frame from the window manager";
    }
};

TEST_F(ProgressPaintDrill, AllReadShowsItsBarMovingOnTheScreen) {
    // Each reply is a moment inside the run, between two steps of the bar; the console does
    // not return to its event loop there, so the display shows only what it drew by itself.
    std::map<int, Look> looks;
    link.SetTraceHook([this, &looks](SerialLink::TraceEvent event, std::string_view) {
        auto* progress = window->findChild<frmProgress*>();
        if (event != SerialLink::TraceEvent::Received || progress == nullptr) {
            return;
        }
        const int value = progress->ProgressBar1->value();
        if ((value == kEarly || value == kLate) && looks.count(value) == 0) {
            looks[value] = {OnScreen(*progress),
                            progress->grab().toImage().convertToFormat(QImage::Format_RGB32)};
        }
    });

    window->Ui().mnuBkCommAllRead->trigger();

    ASSERT_TRUE(Errors().empty()) << Errors().front().text.toStdString() << '\n' << sim.Log();
    ASSERT_EQ(looks.size(), 2u) << "the run did not pass both looks";
    for (const auto& [value, look] : looks) {
        SCOPED_TRACE("bar at " + std::to_string(value));
        ASSERT_FALSE(look.screen.isNull()) << "the window is not on the display";
        EXPECT_FALSE(Uniform(look.screen)) << "nothing drawn in the window";
        EXPECT_EQ(Differing(look.screen, look.expected), 0)
            << "the display does not show the window as it is";
    }
    EXPECT_GT(Differing(looks[kEarly].screen, looks[kLate].screen), 0)
        << "the bar did not move on the display";
}

} // namespace
} // namespace kt70::e2e
