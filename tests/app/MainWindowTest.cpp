// The main window's shell: start-up, the offline and online presentations, page switching and
// what it sends, and the closing sequence.

#include "CommLogWindow.h"
#include "ConsoleFixture.h"
#include "MonitorCycle.h"
#include "MonitorPage.h"
#include "OracleFrames.h"
#include "SettingsPage.h"
#include "TrendWindow.h"
#include "UiKit.h"
#include "UvCheckPage.h"
#include "model/IniFile.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kt70::test {
namespace {

// The expected frame for a write to a single register: the same register goes in as both of the
// first two arguments.
std::string WriteFrame(const std::string& reg, const std::string& data) {
    return WriteRequest(reg, reg, data);
}

// The three zero writes that release the controller. Tests compare whole vectors, so the order
// counts as well as the contents. The first one also takes back the check mode, which writes 0100
// to the same register 08726.
const std::vector<std::string> kRelease = {WriteFrame("08726", "0000"), WriteFrame("07004", "0000"),
                                           WriteFrame("07002", "0000")};

// Gives the number of the page on view, from 1 to 4, or 0 when none is visible. Two visible pages
// are recorded as a failure here, and the higher number is returned, so callers need not test for
// it themselves.
int VisiblePage(const frmMain& window) {
    int shown = 0;
    for (int k = 1; k <= 4; ++k) {
        if (window.Ui().Frame[k]->isVisible()) {
            EXPECT_EQ(shown, 0) << "two pages visible";
            shown = k;
        }
    }
    return shown;
}

// One notch (or more) of the mouse wheel over the middle of a control.
void Wheel(QWidget* control, int delta) {
    // The event needs the position both in the control's own coordinates and on the screen. A
    // delta of 120 is one notch, and a negative one turns the wheel towards the user.
    const QPointF at(control->width() / 2.0, control->height() / 2.0);
    QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent directly and not posted, so the control has dealt with it when the function returns and
    // the caller can check at once.
    QApplication::sendEvent(control, &wheel);
}

using MainWindowTest = ConsoleFixture;

// The two tab strips share one place in the window: strip 1 with two tabs belongs to the offline
// presentation, strip 0 with four tabs to the online one. Just one of them is visible at a time.
TEST_F(MainWindowTest, StartsOfflineOnTheSettingsPageWithPortOne) {
    EXPECT_EQ(window->size(), QSize(ui::Px(6980), ui::Px(8360)));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("BrivonKT70"));
    EXPECT_EQ(window->PortNumber(), 1) << "no configuration file";
    EXPECT_FALSE(link.LinkOpen());
    EXPECT_FALSE(window->IsOnline());
    EXPECT_EQ(VisiblePage(*window), 1);
    EXPECT_TRUE(window->Ui().tbsMenu[1]->isVisible());
    EXPECT_FALSE(window->Ui().tbsMenu[0]->isVisible());
    EXPECT_EQ(window->Ui().tbsMenu[1]->count(), 2);
    EXPECT_EQ(window->Ui().tbsMenu[0]->count(), 4);
    EXPECT_EQ(window->Ui().lblMonitor->text(), QStringLiteral("OFFLINE"));
    EXPECT_FALSE(window->Ui().lblRunMode->isVisible());
    EXPECT_TRUE(window->Ui().mnuBkCommSetting->isEnabled());
    EXPECT_TRUE(window->Ui().mnuBkCommOffLine->isChecked());
    EXPECT_FALSE(window->Ui().mnuBkCommOnLine->isChecked());
    EXPECT_TRUE(port.Frames().empty()) << "the port stays closed at start";
    EXPECT_TRUE(messages.empty());
}

// The value is read as a leading number and rounded to an integer, with halves going to the even
// neighbour: 4.5 gives 4 and 5.5 gives 6. Text after the number is dropped, so 3x gives 3. No
// number at all, a negative one or 70000 falls back to port 1.
TEST_F(MainWindowTest, PortNumberComesFromTheConfiguration) {
    struct Case {
        const char* value;
        int port;
    };
    for (const Case& c : {Case{"3", 3}, Case{"4.5", 4}, Case{"5.5", 6}, Case{"abc", 1},
                          Case{"-2", 1}, Case{"3x", 3}, Case{"70000", 1}}) {
        ASSERT_TRUE(config.WritePortNumber(c.value));
        // The port number is taken up when a window is built, so each value needs a window of its
        // own made after the write.
        frmMain other(*services);
        EXPECT_EQ(other.PortNumber(), c.port) << c.value;
    }
}

TEST_F(MainWindowTest, GoingOnlineAndOfflineSwitchesThePresentation) {
    // Leaves the settings tab first, so that ending on page 1 later shows a real switch and not a
    // page that never changed.
    window->Ui().tbsMenu[1]->setCurrentIndex(1);
    window->Ui().mnuBkCommOnLine->trigger();
    ASSERT_TRUE(window->IsOnline());
    EXPECT_EQ(port.Frames(), kRelease) << "the controller is released when going online";
    EXPECT_EQ(VisiblePage(*window), 4) << "the monitor page";
    EXPECT_TRUE(window->Ui().tbsMenu[0]->isVisible());
    EXPECT_FALSE(window->Ui().tbsMenu[1]->isVisible());
    // Tab indexes start at 0 and pages at 1, so index 3 goes with page 4.
    EXPECT_EQ(window->Ui().tbsMenu[0]->currentIndex(), 3);
    EXPECT_EQ(window->Ui().lblMonitor->text(), QStringLiteral("ONLINE"));
    EXPECT_EQ(ui::Background(window->Ui().lblMonitor), ui::kCyan);
    EXPECT_TRUE(window->Ui().lblRunMode->isVisible());
    EXPECT_FALSE(window->Ui().mnuBkCommSetting->isEnabled());
    EXPECT_TRUE(window->Ui().mnuBkCommOnLine->isChecked());
    EXPECT_FALSE(window->Ui().mnuBkCommOffLine->isChecked());

    // Online again does nothing.
    port.ClearFrames();
    // Triggering a checkable action could toggle its mark off, so the check mark is tested again
    // along with the silent line.
    window->Ui().mnuBkCommOnLine->trigger();
    EXPECT_TRUE(port.Frames().empty());
    EXPECT_TRUE(window->Ui().mnuBkCommOnLine->isChecked());

    // Offline from the UV check page ends on the settings page.
    window->Ui().tbsMenu[0]->setCurrentIndex(2);
    // Choosing the UV check tab has just sent the check mode. It is dropped here so that the
    // frames below are those of going offline alone.
    port.ClearFrames();
    window->Ui().mnuBkCommOffLine->trigger();
    EXPECT_FALSE(window->IsOnline());
    EXPECT_FALSE(link.LinkOpen());
    EXPECT_EQ(port.Frames(), kRelease);
    EXPECT_EQ(VisiblePage(*window), 1);
    EXPECT_EQ(window->Ui().lblMonitor->text(), QStringLiteral("OFFLINE"));
    EXPECT_EQ(ui::Background(window->Ui().lblMonitor), ui::ButtonFace());
    EXPECT_TRUE(window->Ui().mnuBkCommSetting->isEnabled());
    EXPECT_TRUE(messages.empty());

    port.ClearFrames();
    window->Ui().mnuBkCommOffLine->trigger();
    EXPECT_TRUE(port.Frames().empty()) << "offline again does nothing";
}

// A cleared request is -1, not 0. TuningRequest starts at 0 here, so resetting the fields to zero
// would fail the test.
TEST_F(MainWindowTest, TheOnlinePresentationClearsThePendingRequests) {
    window->Request({.StartRequest = 2, .TuningRequest = 0});
    GoOnline();
    EXPECT_EQ(window->PendingRequests().StartRequest, -1);
    EXPECT_EQ(window->PendingRequests().TuningRequest, -1);
}

TEST_F(MainWindowTest, APortThatCannotBeOpenedIsReportedOnce) {
    ASSERT_TRUE(config.WritePortNumber("3"));
    // Built after the port number is written, so that this console works with port 3 while the
    // fixture's own window keeps port 1.
    RefusingConsole other(*this);
    other.window.Ui().mnuBkCommOnLine->trigger();
    EXPECT_FALSE(other.window.IsOnline());
    // One failure gives one box, with the port number in its text; 0 is the lone OK button and 16
    // the error picture.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("COM3が使えません。"));
    EXPECT_EQ(messages[0].buttons, 0);
    EXPECT_EQ(messages[0].icon, 16);
}

// Records what the console logs while it lives.
class LogRecord {
public:
    // Qt takes a plain function as message handler, so the lambda cannot capture the object and
    // reaches it through a static pointer. The pointer is set before the handler is installed,
    // because a message may arrive straight afterwards. Since it is shared, two records must not
    // live at the same time. Messages are kept here and not passed on to the previous handler.
    LogRecord() {
        current_ = this;
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString& text) {
                current_->lines.push_back(QString::fromLatin1(context.category) + ": " + text);
            });
    }
    // The old handler goes back first. The other order would leave a moment in which a message
    // meets a null pointer.
    ~LogRecord() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    // Matches a whole line, category included, as in "kt70.comm: text"; part of a line is not
    // enough.
    bool Has(const QString& line) const { return lines.contains(line); }

    QStringList lines;

private:
    static inline LogRecord* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

// The same failure is told twice: the log has it in English for diagnosis, the status bar in
// Japanese for the operator. Both name the device.
TEST_F(MainWindowTest, FailuresAreLoggedWithTheirReason) {
    LogRecord log;
    // The simulator refuses with its code 09.
    port.Faults().Set(ReplyFault::NoDollar);
    window->Ui().mnuBkCommOnLine->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(log.Has(
        QStringLiteral("kt70.comm: /dev/ttyS0: the controller refused the request (code 09)")))
        << log.lines.join(QLatin1Char('\n')).toStdString();

    // The status bar says it in the operator's words, then the device, beside the designed
    // message.
    EXPECT_EQ(window->Ui().lblReason->text(),
              QStringLiteral("コントローラが要求を拒否しました（コード 09） — /dev/ttyS0"));

    // The fault is lifted before the second console is tried, and the first window needs a working
    // line again at the end.
    port.Faults().Clear();
    ASSERT_TRUE(config.WritePortNumber("3"));
    RefusingConsole other(*this);
    other.window.Ui().mnuBkCommOnLine->trigger();
    // Matched by its beginning, because what follows the bracket is not fixed by this test.
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("kt70.comm: COM3 ("));
    })) << log.lines.join(QLatin1Char('\n')).toStdString();
    // Port numbers start at 1 and the device names at 0, so COM3 is /dev/ttyS2, as port 1 was
    // /dev/ttyS0 above.
    EXPECT_TRUE(other.window.Ui().lblReason->text().endsWith(QStringLiteral(" — /dev/ttyS2")))
        << other.window.Ui().lblReason->text().toStdString();

    // Gone once the port opens again.
    window->Ui().mnuBkCommOnLine->trigger();
    ASSERT_TRUE(window->IsOnline());
    EXPECT_EQ(window->Ui().lblReason->text(), QString());
    window->GoOffline();
}

TEST_F(MainWindowTest, TheCommunicationLogShowsTheExchangesOfTheLink) {
    window->Ui().mnuBkCommLog->trigger();
    frmCommLog* log = window->CommLog();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    EXPECT_FALSE(log->isModal());

    // Going online releases the controller with three writes; the second is refused.
    port.Faults().Set(ReplyFault::NoDollar);
    // One exchange passes before the fault takes hold, which gives one good row and one refused
    // row to compare.
    port.Faults().FailAfter(1);
    window->Ui().mnuBkCommOnLine->trigger();
    // The log takes new rows a few times a second; the wait only guards against a hang.
    ASSERT_TRUE(QTest::qWaitFor([log] { return log->model->rowCount() >= 2; }, 5000));
    EXPECT_TRUE(
        log->model->Text(0, CommLogModel::Request).startsWith(QStringLiteral("<02#WDD08726")))
        << log->model->Text(0, CommLogModel::Request).toStdString();
    EXPECT_EQ(log->model->Text(0, CommLogModel::Outcome), QStringLiteral("正常"));
    // The first two characters say that it was refused; the rest of the outcome is left open.
    EXPECT_EQ(log->model->Text(1, CommLogModel::Outcome).left(2), QStringLiteral("拒否"));
    EXPECT_FALSE(window->IsOnline());
}

TEST_F(MainWindowTest, TheTrendTakesTheStatusReadOfEveryTick) {
    window->Ui().mnuBkCommTrend->trigger();
    frmTrend* trend = window->Trend();
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(trend->isVisible());
    EXPECT_FALSE(trend->isModal());

    GoOnline();
    // Samples are counted from here, so the test does not depend on how many going online may have
    // added.
    const size_t before = trend->Buffer().Size();
    // The simulator numbers its units from 1 and the sample from 0: unit 3 is disconnected, and
    // temperature[2] is the one without a value.
    sim.Machine().SetConnected(3, false);
    // Taken before the tick, as a lower bound for the time the sample will carry.
    const WallClock::time_point earliest = WallClock::now();
    // A tick is followed by Settle before anything is checked, so that its exchange has run to the
    // end. Without it the buffer might be read too early.
    window->Cycle().Tick();
    window->Line().Settle();
    ASSERT_EQ(trend->Buffer().Size(), before + 1);
    const TrendSample& sample = trend->Buffer().Newest();
    EXPECT_GE(sample.time, earliest);
    EXPECT_TRUE(sample.temperature[0].has_value());
    EXPECT_FALSE(sample.temperature[2].has_value());
    // The window follows its buffer through the event loop, so pending events run before the trace
    // is compared with the samples.
    QCoreApplication::processEvents();
    EXPECT_EQ(trend->PowerTrace(0).PointCount(), static_cast<qsizetype>(trend->Buffer().Size()));

    // Closed, it goes on taking the reads; opened again, it is the same window.
    trend->close();
    window->Cycle().Tick();
    window->Line().Settle();
    EXPECT_EQ(trend->Buffer().Size(), before + 2);
    window->Ui().mnuBkCommTrend->trigger();
    // The pointer is the same as before, so the samples gathered while the window was closed are
    // kept.
    EXPECT_EQ(window->Trend(), trend);
    EXPECT_TRUE(trend->isVisible());
}

TEST_F(MainWindowTest, TheTrendMarksEveryWayOfflineWithItsReason) {
    window->Ui().mnuBkCommTrend->trigger();
    frmTrend* trend = window->Trend();
    ASSERT_NE(trend, nullptr);
    // Closed, it takes the marks all the same.
    trend->close();
    struct Case {
        const char* name;
        ReplyFault fault;
        bool byTick; // a monitor tick fails, else the operator chooses offline
        bool chosen; // the reason is the operator's choice, else the failure shown
    };
    // Two ways offline, each with and without a failure. In the last case the operator chooses
    // offline but the release is refused, and then the failure is the reason recorded, not the
    // choice.
    const Case cases[] = {
        {"the operator", ReplyFault::None, false, true},
        {"a monitor tick refused", ReplyFault::NoDollar, true, false},
        {"a monitor tick unanswered", ReplyFault::Silence, true, false},
        {"the operator, the release refused", ReplyFault::NoDollar, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round goes online and reads the status once, because that read ends the stretch
        // left open by the round before. Otherwise the trend would still be offline and no new
        // stretch could begin.
        GoOnline();
        window->Cycle().Tick();
        window->Line().Settle();
        ASSERT_FALSE(trend->Buffer().IsOffline());
        const size_t stretches = trend->Buffer().Offline().size();
        const WallClock::time_point earliest = WallClock::now();
        // Set after the good tick, so that the fault hits the way offline and not the preparation.
        port.Faults().Set(c.fault);
        if (c.byTick) {
            window->Cycle().Tick();
            window->Line().Settle();
        } else {
            window->Ui().mnuBkCommOffLine->trigger();
        }
        // Lifted again, or the next round could not go online.
        port.Faults().Clear();
        ASSERT_FALSE(window->IsOnline());
        // One more stretch, not two: a failed tick or a failed release must not be marked a second
        // time while the window goes offline.
        ASSERT_EQ(trend->Buffer().Offline().size(), stretches + 1);
        const TrendOffline& stretch = trend->Buffer().Offline().back();
        EXPECT_GE(stretch.from, earliest);
        // A stretch has no end as long as no status has been read since.
        EXPECT_FALSE(stretch.to.has_value());
        const QString reason = QString::fromStdString(stretch.reason);
        if (c.chosen) {
            EXPECT_EQ(reason, QStringLiteral("操作者がオフラインにしました"));
        } else {
            // The reason the window gives beside its message.
            EXPECT_FALSE(reason.isEmpty());
            // Only the beginning is compared, because the window adds the device after the reason.
            EXPECT_TRUE(window->Ui().lblReason->text().startsWith(reason))
                << window->Ui().lblReason->text().toStdString() << " / " << stretch.reason;
        }
    }
    // The next status read ends the stretch.
    GoOnline();
    window->Cycle().Tick();
    window->Line().Settle();
    EXPECT_FALSE(trend->Buffer().IsOffline());
    // The stretch ends at the time of the sample that ended it, so there is no gap between the two
    // in the trend.
    EXPECT_EQ(trend->Buffer().Offline().back().to, trend->Buffer().Newest().time);
}

// Opening the port is not enough to be online: the release must be accepted too. When it is
// refused, the port is closed again and the settings page stays, with one message.
TEST_F(MainWindowTest, AFailedReleaseWhenGoingOnlineStaysOffline) {
    port.Faults().Set(ReplyFault::NoDollar);
    window->Ui().mnuBkCommOnLine->trigger();
    EXPECT_FALSE(window->IsOnline());
    EXPECT_FALSE(link.LinkOpen());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("通信異常です。"));
    EXPECT_EQ(messages[0].icon, 16);
    EXPECT_EQ(VisiblePage(*window), 1);
}

// The frames depend on the page that is entered. UV check, index 2, sends the check mode; the
// monitor, index 3, sends the release; the other two send nothing.
TEST_F(MainWindowTest, SwitchingTabsOnlineSendsTheCheckModeAndTheRelease) {
    GoOnline();
    struct Case {
        int tab;
        std::vector<std::string> frames;
    };
    // The order matters, since each step starts on the tab the one before chose. Going from 2 to 0
    // shows that leaving the UV check page sends nothing by itself; the release follows on
    // reaching 3.
    const Case cases[] = {
        {0, {}}, {1, {}}, {2, {WriteFrame("08726", "0100")}}, {0, {}}, {3, kRelease},
    };
    for (const Case& c : cases) {
        window->Ui().tbsMenu[0]->setCurrentIndex(c.tab);
        EXPECT_EQ(VisiblePage(*window), c.tab + 1);
        // TakeFrames hands over what was sent since the last call, so each step sees its own
        // frames.
        EXPECT_EQ(TakeFrames(), c.frames) << "tab " << c.tab + 1;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, SwitchingTabsClearsTheStatusBar) {
    window->SetStatusText(QStringLiteral("読み出しを完了しました"));
    window->Ui().tbsMenu[1]->setCurrentIndex(1);
    EXPECT_EQ(window->StatusText(), QString());
}

TEST_F(MainWindowTest, TheStatusBarKeepsItsTextWhileMenusAreHovered) {
    window->SetStatusText(QStringLiteral("読み出しを完了しました"));
    // What hovering a menu title or item does: it shows the item's (empty) status tip.
    for (QAction* item : {window->Ui().mnuFile->menuAction(), window->Ui().mnuFileOpen,
                          window->Ui().mnuBkCommAllRead}) {
        // By default a main window shows an action's status tip in its status bar, and an empty
        // tip would wipe the text that stands there.
        item->showStatusText(window->menuBar());
    }
    // The pointer is moved over the menu title as well, so the real path of a hover is covered
    // besides the direct call.
    QTest::mouseMove(
        window->menuBar(),
        window->menuBar()->actionGeometry(window->Ui().mnuFile->menuAction()).center());
    EXPECT_EQ(window->StatusText(), QStringLiteral("読み出しを完了しました"));
}

// The reason beside the status text takes what the text leaves of the line, cut to fit; the
// whole reason is in its tool tip.
TEST_F(MainWindowTest, TheReasonNeverCoversTheStatusText) {
    const QString reason = QStringLiteral(
        "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0: busy: held by "
        "brivonkt70 (pid 12345) — another program uses the port");
    const QString status = QStringLiteral("Reading the settings from the controller...");
    ui::ElidedLabel* label = window->Ui().lblReason;
    QStatusBar* bar = window->Ui().stbStatus;
    const QFontMetrics metrics(bar->font());
    // Laid out as the event loop would before painting: the reason moves, and follows.
    const auto layOut = [] {
        // Several passes, because laying out can move the label and ask for another layout. The
        // widths are compared once this has come to rest.
        for (int pass = 0; pass < 5; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    };
    window->ShowFailureReason(reason);
    layOut();
    // If the reason fitted easily, nothing would be cut and the checks below would prove nothing.
    ASSERT_GT(metrics.horizontalAdvance(reason), bar->width() / 2) << "a reason too long to fit";
    // The width with no status text is the most the reason can get, and it is the measure for the
    // checks below.
    const int aloneWidth = label->width();

    // Long, short and long again, so the reason has to give way, grow and give way once more. A
    // label that adjusted in one direction would fail.
    for (const QString& text : {status, QStringLiteral("読み出し中..."), status}) {
        SCOPED_TRACE(text.toStdString());
        window->SetStatusText(text);
        layOut();
        // The status bar draws its text up to its first permanent widget, the reason.
        EXPECT_GE(label->x(), 6 + metrics.horizontalAdvance(text)) << "the status text is whole";
        EXPECT_GT(label->width(), 0) << "the reason gets the rest";
        EXPECT_LT(label->width(), aloneWidth);
        // The label keeps the full reason as its text; ShownText is the part that fits and ends in
        // an ellipsis.
        EXPECT_EQ(label->text(), reason);
        EXPECT_TRUE(label->ShownText().endsWith(QChar(0x2026))) << label->ShownText().toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->ShownText()), label->width());
        EXPECT_EQ(label->toolTip(), ui::PlainToolTip(reason));
    }

    // Without a status text, the reason has the line again.
    window->SetStatusText(QString());
    layOut();
    // Exactly the first width, so nothing of the earlier status texts is still reserved.
    EXPECT_EQ(label->width(), aloneWidth);

    // The reason comes first; its device gives way from the front, so its end stays in view.
    const QString why = QStringLiteral("コントローラの応答が遅れました");
    const QString device =
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0");
    // With the device passed separately, the two parts are joined by a dash and cut differently:
    // the reason stays whole and the ellipsis falls inside the device, whose last part tells one
    // port from another.
    window->ShowFailureReason(why, device);
    layOut();
    const QString shown = label->ShownText();
    EXPECT_TRUE(shown.startsWith(why + QStringLiteral(" — "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("port0"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(label->toolTip(), ui::PlainToolTip(why + QStringLiteral(" — ") + device));
}

TEST_F(MainWindowTest, EveryLabelShowsItsTextLiterally) {
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel* label : labels) {
        // Labels that hold a picture are left out, as they have no text to be read as markup.
        if (label->pixmap().isNull()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowTest, TheWheelNeverSwitchesATabStrip) {
    GoOnline();
    TakeFrames();
    // Both menu strips are tried, also the one hidden while online, together with the two strips
    // inside the pages.
    std::vector<QTabBar*> strips(window->Ui().tbsMenu.begin(), window->Ui().tbsMenu.end());
    strips.push_back(window->findChild<QTabBar*>(QStringLiteral("tbsSet")));
    strips.push_back(window->findChild<QTabBar*>(QStringLiteral("tbsChk")));
    for (QTabBar* strip : strips) {
        // findChild gives null for a name it does not find, so a renamed strip fails here and not
        // with a crash below.
        ASSERT_NE(strip, nullptr);
        SCOPED_TRACE(strip->objectName().toStdString());
        const int before = strip->currentIndex();
        // Both directions are needed: the online strip stands on its last tab, from which it could
        // move one way alone.
        for (const int delta : {-120, 120, -120}) {
            Wheel(strip, delta);
        }
        EXPECT_EQ(strip->currentIndex(), before);
    }
    // A switch that was undone at once would leave the index right but still have sent its frames.
    EXPECT_TRUE(TakeFrames().empty()) << "no check mode, no release";
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, AListBoxTakesTheWheelOnlyWithTheFocus) {
    for (const char* name : {"cmbType", "cmbTypeSet", "cmbCHSet"}) {
        SCOPED_TRACE(name);
        auto* list = window->findChild<QComboBox*>(QString::fromLatin1(name));
        ASSERT_NE(list, nullptr);
        // Puts the focus elsewhere, so the list starts without it whatever the list before has
        // left.
        window->Ui().tbsMenu[0]->setFocus();
        const int before = list->currentIndex();
        Wheel(list, -120);
        EXPECT_EQ(list->currentIndex(), before);
        // If the wheel gave the focus, a second notch would already change the value.
        EXPECT_FALSE(list->hasFocus()) << "the wheel gives no focus";

        list->setFocus();
        // Turns towards an entry that exists: down as a rule, up when the last one is chosen. At
        // the end of the list a notch down would change nothing.
        Wheel(list, before + 1 < list->count() ? -120 : 120);
        EXPECT_NE(list->currentIndex(), before) << "with the focus the wheel picks";
    }
}

// The fault stays set all the way, so whatever else is tried on the way offline fails too. The
// operator must still see a single message.
TEST_F(MainWindowTest, AFailedTabCommandGoesOfflineWithOneMessage) {
    GoOnline();
    port.Faults().Set(ReplyFault::Silence);
    window->Ui().tbsMenu[0]->setCurrentIndex(2);
    EXPECT_FALSE(window->IsOnline());
    EXPECT_FALSE(link.LinkOpen());
    EXPECT_EQ(VisiblePage(*window), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("通信異常です。"));
    EXPECT_EQ(messages[0].buttons, 0);
    EXPECT_EQ(messages[0].icon, 16);
}

// Each thing a reset must undo is first put in a different state: the values, the baseline of the
// file, the current file and a marked group.
TEST_F(MainWindowTest, ResetSettingPutsTheDefaultsEverywhere) {
    SettingsPage* settings = window->settingsPage();
    model.WorkingSet.Type = 5;
    model.WorkingSet.WarnSet[1] = 12.5f;
    model.WorkingSet.ChkRate[2] = 40;
    // The baseline is taken after the changes and so holds type 5 and 12.5. If the reset left it
    // alone, the default values would count as a change against it.
    model.SetFileBaseline();
    ASSERT_TRUE(document.SaveSettingsFile(folder.Path("a.bk7")));
    ui::MarkChanged(settings->Ui().lblType, true);

    window->ResetSetting();
    // A second model gives the default values, so the test need not list them.
    ParameterModel defaults;
    defaults.InitWorkingSet();
    EXPECT_FALSE(SetsDiffer(model.WorkingSet, defaults.WorkingSet));
    EXPECT_EQ(model.WorkingSet.ChkRate, defaults.WorkingSet.ChkRate);
    EXPECT_FALSE(model.FileChanged());
    EXPECT_FALSE(SetsDiffer(model.DeviceBaseline, defaults.WorkingSet));
    EXPECT_EQ(document.CurrentFile(), "");
    EXPECT_EQ(settings->Ui().cmbType->currentText(), QStringLiteral("0"));
    EXPECT_EQ(settings->Ui().txtWarnSet[1]->text(), QStringLiteral("200"));
    EXPECT_EQ(ui::Background(settings->Ui().lblType), ui::ButtonFace()) << "no group marked";
}

// Text typed into a box is brought into range and shown again: 1234 is held at 999, a rate of 0 is
// raised to 1, and .129 is cut to 0.12, not rounded to 0.13. Nothing is sent to the controller.
TEST_F(MainWindowTest, CommitAllPagesTakesEveryBoxNormalisesAndShowsAgain) {
    SettingsPage* settings = window->settingsPage();
    UvCheckPage* uv = window->uvCheckPage();
    settings->Ui().txtWarnSet[0]->setText(QStringLiteral("1234"));
    settings->Ui().txtAllTime[3]->setText(QStringLiteral(".129"));
    uv->Ui().txtChkRate[1]->setText(QStringLiteral("0"));
    window->CommitAllPages();
    EXPECT_EQ(model.WorkingSet.WarnSet[0], 999.f);
    EXPECT_EQ(settings->Ui().txtWarnSet[0]->text(), QStringLiteral("999"));
    EXPECT_EQ(model.WorkingSet.AllTime[3], 0.12f);
    EXPECT_EQ(settings->Ui().txtAllTime[3]->text(), QStringLiteral("0.12"));
    EXPECT_EQ(model.WorkingSet.ChkRate[1], 1);
    EXPECT_EQ(uv->Ui().txtChkRate[1]->text(), QStringLiteral("1"));
    EXPECT_TRUE(port.Frames().empty());
}

class ClosingTest : public ConsoleFixture {
protected:
    ClosingTest() {
        // These settings are stored outside the temporary folder and outlive a test run, so they
        // are emptied before each test. Otherwise values from an earlier close could satisfy the
        // checks or break them.
        QSettings store(QStringLiteral("BrivonKT70"), QStringLiteral("BrivonKT70"));
        store.clear();
    }
    // The whole configuration file as text. A file that does not exist gives an empty string,
    // which is how a test sees that nothing was written.
    std::string Ini() const {
        std::ifstream in(folder.Path("BrivonKT70.ini"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(ClosingTest, AsksWhetherToEndAndNoKeepsTheWindowOnline) {
    GoOnline();
    // The next box is answered with 7, which is No.
    answers = {7};
    EXPECT_FALSE(window->close());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("終了しますか？"));
    // 4 asks for Yes and No, 48 shows the warning picture.
    EXPECT_EQ(messages[0].buttons, 4);
    EXPECT_EQ(messages[0].icon, 48);
    EXPECT_TRUE(window->IsOnline());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(Ini().empty()) << "nothing is written when the close is cancelled";
}

// With changes open, the question is about discarding them. No to it ends the closing there,
// without a second question.
TEST_F(ClosingTest, UnsavedChangesAskWhetherToDiscardThem) {
    model.WorkingSet.PRate[6][2][3] = 50; // not shown by any page: survives the commit
    answers = {7};
    EXPECT_FALSE(window->close());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("変更を破棄しますか？"));
}

TEST_F(ClosingTest, ClosingOnlineReleasesThenClosesThePortAndWritesTheConfiguration) {
    ASSERT_TRUE(config.WritePortNumber("1"));
    GoOnline();
    EXPECT_TRUE(window->close());
    // The three frames reached the port, so they were sent while it was still open.
    EXPECT_EQ(port.Frames(), kRelease) << "released before the port closes";
    EXPECT_FALSE(link.LinkOpen());
    EXPECT_FALSE(window->IsOnline());
    EXPECT_EQ(ReadIniValue(config.IniPath(), "BaudRate", "ComNum", 29), "1");
    EXPECT_EQ(ReadIniValue(config.IniPath(), "Lng", "Font", 29), "ＭＳ Ｐゴシック");
    QSettings store(QStringLiteral("BrivonKT70"), QStringLiteral("BrivonKT70"));
    // The width is stored in twips, 15 to a pixel: a frame 400 pixels wide is stored as 6000.
    EXPECT_EQ(store.value(QStringLiteral("Settings/MainWidth")).toString(),
              QString::number(window->frameGeometry().width() * 15));
    EXPECT_TRUE(store.contains(QStringLiteral("Settings/MainLeft")));
}

// Unlike going online, a release that gets no answer neither stops the closing nor brings up a
// message, so the operator can leave with the controller switched off.
TEST_F(ClosingTest, AFailedReleaseDoesNotKeepTheWindow) {
    GoOnline();
    port.Faults().Set(ReplyFault::Silence);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(link.LinkOpen());
    EXPECT_EQ(messages.size(), 1u) << "only the question";
}

TEST_F(ClosingTest, ClosingMinimisedStoresNoGeometry) {
    window->showMinimized();
    // Not each platform carries out the request, and without a minimised window the case cannot be
    // tested.
    if (!window->isMinimized()) {
        GTEST_SKIP() << "this platform does not minimise windows";
    }
    EXPECT_TRUE(window->close());
    // The port number is still written; it is the geometry alone that is left out, so the next
    // start does not get the place of a minimised window.
    EXPECT_EQ(ReadIniValue(config.IniPath(), "BaudRate", "ComNum", 29), "1");
    QSettings store(QStringLiteral("BrivonKT70"), QStringLiteral("BrivonKT70"));
    EXPECT_FALSE(store.contains(QStringLiteral("Settings/MainLeft")));
}

} // namespace
} // namespace kt70::test
