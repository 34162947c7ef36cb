// The View menu: the zoom of the whole designed layout, capped to the screen and remembered in
// the INI, the banners at every zoom, and where the windows beside the main one open.

#include "AlarmBanner.h"
#include "CommLogWindow.h"
#include "ConsoleFixture.h"
#include "DesignZoom.h"
#include "EventLogWindow.h"
#include "MonitorCycle.h"
#include "TrendWindow.h"
#include "model/AppConfig.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>

#include <map>

namespace kt70::test {
namespace {

// The main window as designed: 6980 × 8360 twips.
const QSize kDesigned(465, 557);

class ViewMenuTest : public ConsoleFixture {
protected:
    void SetScreen(const QRect& area) {
        window->SetScreenAreaFunction([area] { return area; });
    }

    // Every control of the window that is no window of its own: its place, size and font. The
    // toolkit's own inner parts ("qt_…", a hidden menu bar button) are the toolkit's to place.
    struct Look {
        QRect geometry;
        QFont font;
        bool operator==(const Look&) const = default;
    };
    std::map<const QWidget*, Look> Looks() const {
        std::map<const QWidget*, Look> looks;
        for (const QWidget* control : window->findChildren<QWidget*>()) {
            if (!control->isWindow() && !control->objectName().startsWith(QLatin1String("qt_"))) {
                looks[control] = {control->geometry(), control->font()};
            }
        }
        return looks;
    }

    QAction* Step(int percent) const {
        for (QAction* step : window->Ui().mnuViewZoom) {
            if (step->data().toInt() == percent) {
                return step;
            }
        }
        ADD_FAILURE() << "no step " << percent;
        return window->Ui().mnuViewZoom[0];
    }
};

TEST_F(ViewMenuTest, EachStepScalesTheWholeLayoutAndIsRemembered) {
    SetScreen(QRect(0, 0, 3000, 2000));
    const std::map<const QWidget*, Look> designed = Looks();
    const QWidget* page = window->Ui().Frame[1];
    const QWidget* start = window->findChild<QWidget*>(QStringLiteral("btnStart(1)"));
    const QLabel* runMode = window->Ui().lblRunMode;
    ASSERT_NE(start, nullptr);
    ASSERT_GT(runMode->font().pointSizeF(), 0);

    for (const int step : kZoomSteps) {
        SCOPED_TRACE(step);
        Step(step)->trigger();
        EXPECT_EQ(window->Zoom(), step);
        EXPECT_EQ(window->size(), ui::ZoomSize(kDesigned, step));
        for (const QWidget* control : {page, start, static_cast<const QWidget*>(runMode)}) {
            EXPECT_EQ(control->geometry(), ui::ZoomRect(designed.at(control).geometry, step))
                << control->objectName().toStdString();
        }
        EXPECT_DOUBLE_EQ(runMode->font().pointSizeF(),
                         designed.at(runMode).font.pointSizeF() * step / 100);
        EXPECT_TRUE(Step(step)->isChecked());
        EXPECT_EQ(config.ReadZoom(), step);
    }

    // Down step by step, and one more does nothing: back at the design, nothing has drifted.
    for (const int expected : {150, 125, 100, 100}) {
        window->Ui().mnuViewZoomOut->trigger();
        EXPECT_EQ(window->Zoom(), expected);
    }
    EXPECT_EQ(window->size(), kDesigned);
    for (const auto& [control, look] : Looks()) {
        EXPECT_TRUE(look == designed.at(control))
            << control->objectName().toStdString() << " (" << control->metaObject()->className()
            << ") is not where or how it was designed";
    }
    window->Ui().mnuViewZoomIn->trigger();
    EXPECT_EQ(window->Zoom(), 125);
    EXPECT_EQ(config.ReadZoom(), 125);

    // The keys: Ctrl+plus, Ctrl+minus and Ctrl+0 for 100 %.
    EXPECT_TRUE(
        window->Ui().mnuViewZoomIn->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Plus)));
    EXPECT_TRUE(
        window->Ui().mnuViewZoomOut->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Minus)));
    EXPECT_EQ(Step(100)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
}

TEST_F(ViewMenuTest, AZoomTheScreenCannotHoldIsCappedAndTheWindowStaysOnIt) {
    struct Case {
        QRect area;
        int wanted; ///< 0: fit to screen
        int shown;
    };
    const Case cases[] = {
        {QRect(0, 0, 1920, 1080), 200, 150}, {QRect(0, 0, 1920, 1080), 0, 150},
        {QRect(0, 0, 1366, 768), 150, 125},  {QRect(0, 0, 1366, 768), 0, 125},
        {QRect(0, 0, 1024, 600), 125, 100},  {QRect(0, 0, 1024, 600), 0, 100},
        {QRect(0, 0, 2560, 1440), 200, 200}, {QRect(1920, 0, 1366, 740), 125, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        SCOPED_TRACE(c.area.width());
        Step(100)->trigger();
        SetScreen(c.area);
        // Near the screen's bottom right corner, so that growing would leave it.
        window->move(c.area.right() - 300, c.area.bottom() - 300);
        (c.wanted == 0 ? window->Ui().mnuViewFit : Step(c.wanted))->trigger();
        EXPECT_EQ(window->Zoom(), c.shown);
        EXPECT_EQ(window->size(), ui::ZoomSize(kDesigned, c.shown));
        EXPECT_TRUE(c.area.contains(window->frameGeometry())) << "the window left the screen";
        EXPECT_EQ(config.ReadZoom(), c.shown);
    }
}

TEST_F(ViewMenuTest, TheRememberedZoomOpensTheWindowAsFarAsTheScreenHoldsIt) {
    struct Case {
        const char* ini;
        QRect area;
        int shown;
    };
    const Case cases[] = {
        {"[Window]\nZoom=150\n", QRect(0, 0, 1920, 1080), 150},
        {"[Window]\nZoom=200\n", QRect(0, 0, 1366, 768), 125},
        {"[Window]\nZoom=big\n", QRect(0, 0, 1920, 1080), 100},
        {"[Window]\nZoom=150,x\n", QRect(0, 0, 1920, 1080), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        folder.Write("BrivonKT70.ini", c.ini);
        RefusingConsole other(*this);
        other.window.SetScreenAreaFunction([area = c.area] { return area; });
        other.window.show();
        EXPECT_EQ(other.window.Zoom(), c.shown);
        EXPECT_EQ(other.window.size(), ui::ZoomSize(kDesigned, c.shown));
        // A cap is the screen's, not the operator's choice: the INI keeps what it held.
        EXPECT_EQ(folder.Read("BrivonKT70.ini"), c.ini);
    }
}

TEST_F(ViewMenuTest, TheAlarmBannerStandsAboveThePagesAtEveryZoom) {
    SetScreen(QRect(0, 0, 3000, 2000));
    GoOnline();
    ASSERT_TRUE(port.Command("error 1 E50"));
    for (const int step : kZoomSteps) {
        SCOPED_TRACE(step);
        Step(step)->trigger();
        window->Cycle().Tick();
        window->Line().Settle();
        const AlarmBanner& banner = *window->alarmBanner();
        ASSERT_TRUE(banner.isVisible());
        const QSize client = ui::ZoomSize(kDesigned, step);
        EXPECT_EQ(window->size(), QSize(client.width(), client.height() + banner.height()));
        const QWidget& area = *window->Ui().Frame[1]->parentWidget();
        EXPECT_GT(area.geometry().top(), banner.geometry().bottom());
        for (int k = 1; k <= 4; ++k) {
            EXPECT_TRUE(area.rect().contains(window->Ui().Frame[k]->geometry())) << k;
        }
        EXPECT_GE(banner.lblAlarm->height(),
                  banner.lblAlarm->heightForWidth(banner.lblAlarm->width()));
    }
    // The alarm clears: the window is its zoomed design again.
    ASSERT_TRUE(port.Command("clear"));
    window->Cycle().Tick();
    window->Line().Settle();
    EXPECT_TRUE(window->alarmBanner()->isHidden());
    EXPECT_EQ(window->size(), ui::ZoomSize(kDesigned, 200));
}

TEST_F(ViewMenuTest, TheWindowsBesideOpenClearOfTheMainWindowAndKeepTheirPlace) {
    // Room on the right of the main window (the offscreen platform's own screen has none).
    const QRect screen(0, 0, 1920, 1080);
    SetScreen(screen);
    window->move(screen.topLeft());
    const QRect main = window->frameGeometry();

    window->ShowTrend();
    window->ShowCommLog();
    window->ShowEvents();
    struct Shown {
        QWidget* window;
        const char* key;
    };
    for (const Shown& shown : {Shown{window->Trend(), "Trend"}, Shown{window->CommLog(), "CommLog"},
                               Shown{window->Events(), "Events"}}) {
        SCOPED_TRACE(shown.key);
        ASSERT_NE(shown.window, nullptr);
        EXPECT_EQ(shown.window->parentWidget(), nullptr) << "a window of its own";
        EXPECT_NE(shown.window->windowType(), Qt::Tool);
        EXPECT_FALSE(shown.window->frameGeometry().intersects(main));
        EXPECT_TRUE(screen.contains(shown.window->frameGeometry()));

        // Closed, it remembers where it was; opened again, it is there.
        shown.window->move(shown.window->pos() + QPoint(0, 10));
        const QRect moved = shown.window->geometry();
        shown.window->close();
        const std::optional<WindowPlace> place = config.ReadWindowPlace(shown.key);
        ASSERT_TRUE(place);
        EXPECT_EQ(QSize(place->width, place->height), moved.size());
    }

    // Remembered places on the next start: one on the screen is taken, one off every screen and
    // one that is no place are not. The windows beside go with the main window.
    window.reset();
    folder.Write("BrivonKT70.ini", "[Window]\nTrend=20,30,800,600\nCommLog=9000,9000,400,300\n"
                                   "Events=1,2,x,4\n");
    RefusingConsole other(*this);
    other.window.SetScreenAreaFunction([screen] { return screen; });
    other.window.show();
    other.window.move(screen.topLeft());
    other.window.ShowTrend();
    other.window.ShowCommLog();
    other.window.ShowEvents();
    EXPECT_EQ(other.window.Trend()->geometry().size(), QSize(800, 600));
    EXPECT_EQ(other.window.Trend()->frameGeometry().topLeft(), QPoint(20, 30));
    for (QWidget* beside : {static_cast<QWidget*>(other.window.CommLog()),
                            static_cast<QWidget*>(other.window.Events())}) {
        EXPECT_TRUE(screen.contains(beside->frameGeometry())) << beside->objectName().toStdString();
    }
}

} // namespace
} // namespace kt70::test
