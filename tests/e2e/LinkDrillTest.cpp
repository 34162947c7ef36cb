// The console on a pseudo-terminal when the line goes wrong: a silent controller, refusals, a
// device that hangs up during a tick, between ticks or in the middle of All Write, replies in
// pieces, after noise or with a late carriage return. After every drill the operator goes
// online again and the console works.

#include "PtyConsole.h"

#include "ChildProcess.h"
#include "MonitorPage.h"
#include "PatternPage.h"
#include "ProgressWindow.h"
#include "SettingsPage.h"
#include "model/SettingsFile.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <chrono>

namespace kt70::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Event = SerialLink::TraceEvent;

// A tick without commands reads the controller with two requests.
constexpr int kRequestsPerTick = 2;
constexpr auto kTickInterval = milliseconds(500);
// The longest a tick may take when its exchanges fail: each waits out its attempts.
constexpr auto kTickBudget = kRequestsPerTick * kSilentExchange;

/// Counts the progress windows that appear.
class ProgressWatch : public QObject {
public:
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<frmProgress*>(object) != nullptr) {
            ++shown;
        }
        return false;
    }
};

class LinkDrill : public PtyConsole {
protected:
    /// After every drill: the operator goes online again and the console polls as before.
    void ExpectWorksAgain(bool deviceHungUp) {
        SCOPED_TRACE("online again");
        if (deviceHungUp) {
            ASSERT_TRUE(sim.Reconnect());
        }
        ASSERT_TRUE(sim.Expect("normal"));
        const size_t shown = messages.size();
        GoOnline();
        const int before = sim.Requests();
        Tick();
        EXPECT_TRUE(window->IsOnline());
        EXPECT_EQ(messages.size(), shown);
        EXPECT_EQ(sim.Requests() - before, kRequestsPerTick);
        EXPECT_EQ(link.LastError(), LinkError::None);
    }

    void GoOfflineByMenu() {
        window->Ui().mnuBkCommOffLine->trigger();
        EXPECT_FALSE(window->IsOnline());
    }

    /// The state every failed tick must leave: offline, port closed, timer stopped, and exactly
    /// one message, the communication error.
    void ExpectOfflineWithOneMessage() {
        EXPECT_FALSE(window->IsOnline());
        EXPECT_FALSE(window->MonitorTimer().isActive());
        EXPECT_FALSE(link.LinkOpen());
        EXPECT_FALSE(port.IsOpen());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kCommError);
        EXPECT_EQ(messages[0].buttons, msg::kOkOnly);
        EXPECT_EQ(messages[0].icon, msg::kErrorIcon);
    }

    /// No further tick: one called anyway sends nothing and shows nothing.
    void ExpectNoFurtherTick() {
        const int requests = sim.Requests();
        const size_t traced = trace.size();
        const size_t shown = messages.size();
        Tick();
        EXPECT_EQ(trace.size(), traced);
        EXPECT_EQ(messages.size(), shown);
        EXPECT_EQ(sim.Requests(), requests);
    }

    /// What the monitor page and the status line show, control by control.
    QStringList ShownValues() const {
        QStringList shown{window->Ui().lblRunMode->text(), window->Ui().lblMonitor->text()};
        for (const QLabel* label : window->monitorPage()->findChildren<QLabel*>()) {
            shown << label->objectName() + "=" + label->text();
        }
        return shown;
    }

    size_t Count(Event event) const {
        size_t n = 0;
        for (const TraceEntry& entry : trace) {
            n += entry.event == event ? 1 : 0;
        }
        return n;
    }
};

// ---- Ticks that fail ---------------------------------------------------------------------------

TEST_F(LinkDrill, ATickThatFailsTakesTheConsoleOfflineWithOneMessage) {
    struct Drill {
        const char* name;
        std::vector<std::string> commands; ///< to the simulator once the console is online
        int hangUpAt = 0;     ///< > 0: the device hangs up when this request of the tick arrives
        bool byTimer = false; ///< the monitor timer runs the tick; else the drill calls it
        int frames = 0;       ///< frames of the failed tick: sent by the console, received by
                              ///< the simulator
        LinkError why = LinkError::None; ///< what the link reports about the failed exchange
        bool waitsOutReads = false;      ///< the failed exchange waited out all its reads
        bool hungUp = false;             ///< the device is gone afterwards
    };
    const Drill drills[] = {
        {.name = "silence",
         .commands = {"silence"},
         .frames = 3,
         .why = LinkError::NoReply,
         .waitsOutReads = true},
        {.name = "replies without $",
         .commands = {"no-dollar"},
         .frames = 1,
         .why = LinkError::None},
        // The second request of the tick goes unanswered and the device is unplugged while the
        // console waits for its reply.
        {.name = "hang-up in the middle of a tick",
         .commands = {"fail-after 1", "silence"},
         .hangUpAt = 2,
         .frames = 2,
         .why = LinkError::PortFailed,
         .hungUp = true},
        {.name = "device unplugged between ticks",
         .commands = {"hangup"},
         .byTimer = true,
         .frames = 0,
         .why = LinkError::PortFailed,
         .hungUp = true},
    };
    for (const Drill& drill : drills) {
        SCOPED_TRACE(drill.name);
        messages.clear();
        GoOnline();
        for (const std::string& command : drill.commands) {
            ASSERT_TRUE(sim.Expect(command));
        }
        if (drill.hangUpAt > 0) {
            sim.HangUpAtRequest(drill.hangUpAt);
        }
        const int before = sim.Requests();
        trace.clear();

        const auto started = Clock::now();
        if (drill.byTimer) {
            // The operator does nothing; the timer finds the device gone.
            const auto patience = std::chrono::duration_cast<milliseconds>(
                kTickInterval + kTickBudget + kGenerousMargin);
            EXPECT_TRUE(QTest::qWaitFor([this] { return !window->IsOnline(); },
                                        static_cast<int>(patience.count())));
        } else {
            Tick();
        }
        const auto took = Clock::now() - started;
        if (drill.hangUpAt > 0) {
            EXPECT_EQ(sim.ReadLine(), "ok hangup");
        }

        ExpectOfflineWithOneMessage();
        EXPECT_EQ(link.LastError(), drill.why);
        EXPECT_EQ(Count(Event::Sent), static_cast<size_t>(drill.frames));
        EXPECT_EQ(sim.Requests() - before, drill.frames) << sim.Log();
        EXPECT_LE(took, kTickInterval + kTickBudget + kGenerousMargin);
        if (drill.waitsOutReads) {
            // Three attempts of five reads, each waiting out its 100 ms.
            EXPECT_GE(took, kSilentExchange - milliseconds(100));
            EXPECT_EQ(Count(Event::Abandoned), 3u);
        }
        ExpectNoFurtherTick();
        ExpectWorksAgain(drill.hungUp);
        GoOfflineByMenu();
    }
}

// ---- Late replies -----------------------------------------------------------------------------

TEST_F(LinkDrill, ALateCarriageReturnEndsNothingTheNextAttemptBegan) {
    GoOnline();
    ASSERT_TRUE(sim.Expect("late-cr"));
    const int before = sim.Requests();
    trace.clear();
    Tick();

    // The tick's first exchange: each attempt collects a reply but its carriage return, and the
    // late carriage return that the next attempt reads is thrown away, never taken for a reply.
    ExpectLateCarriageReturns(trace, "\r");
    ExpectOfflineWithOneMessage();
    EXPECT_EQ(link.LastError(), LinkError::LateReply);
    EXPECT_EQ(sim.Requests() - before, SerialLink::kAttempts) << "only the first request";
    ExpectNoFurtherTick();
    ExpectWorksAgain(false);
}

TEST_F(LinkDrill, ALateReplyIsRiddenOutWhileTheAttemptsLast) {
    // One reply of a tick's status read late by this much; the replies after it come behind it.
    // Up to about a second the frame is sent again and the tick reads the controller's values;
    // a reply that does not end within the third attempt fails the tick as a late reply.
    const struct {
        int lateMs;
        bool online;
    } cases[] = {{100, true}, {450, true}, {700, true}, {1800, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lateMs);
        GoOnline();
        Tick();
        const QStringList before = ShownValues();
        messages.clear();
        trace.clear();

        ASSERT_TRUE(sim.Expect("late " + std::to_string(c.lateMs)));
        Tick();
        EXPECT_EQ(Count(Event::Received), c.online ? 2u : 0u);
        for (const TraceEntry& entry : trace) {
            if (entry.event == Event::Received) {
                EXPECT_EQ(entry.bytes.rfind("<02$RD", 0), 0u) << "a whole reply: " << entry.bytes;
            }
        }
        if (c.online) {
            EXPECT_TRUE(window->IsOnline());
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(ShownValues(), before) << "the controller's values, nothing stale";
            window->GoOffline();
        } else {
            ExpectOfflineWithOneMessage();
            EXPECT_EQ(link.LastError(), LinkError::LateReply);
        }
        ExpectWorksAgain(false);
        GoOfflineByMenu();
        messages.clear();
    }
}

// ---- Replies in pieces, replies after noise ----------------------------------------------------

TEST_F(LinkDrill, RepliesInPiecesOrAfterNoiseAreTakenWhole) {
    // The simulator's settings, as the command-line tool reads them over the same device.
    const std::string toolFile = folder.Path("tool.bk7");
    {
        test::ChildProcess tool(KT70_CTL_EXECUTABLE, {"--port", sim.Link(), "read-all", toolFile});
        const auto run = tool.Finish();
        ASSERT_EQ(run.exit, 0) << run.err;
    }
    const std::string toolSettings = folder.Read("tool.bk7");

    GoOnline();
    // Something to show besides the defaults; raised once online, since going online resets
    // the controller's errors.
    ASSERT_TRUE(sim.Expect("error 2 E50"));
    ASSERT_TRUE(sim.Expect("disconnect 4"));
    Tick();
    ASSERT_TRUE(window->IsOnline());
    const QStringList whole = ShownValues();
    const std::string status = sim.Command("status");
    const size_t type = status.find(" type=");
    ASSERT_NE(type, std::string::npos) << status;
    EXPECT_EQ(window->monitorPage()->Ui().lblNowType->text().toStdString(),
              "TYPE : " + status.substr(type + 6, status.find(' ', type + 1) - type - 6));
    EXPECT_EQ(window->monitorPage()->Ui().lblErr[1]->text(), "E50");
    EXPECT_EQ(window->monitorPage()->Ui().lblTemp[3]->text(), "") << "channel 4 unplugged";
    EXPECT_EQ(window->monitorPage()->Ui().lblTemp[2]->text(), "25.0");

    for (const char* fault : {"pieces 100", "garbage"}) {
        SCOPED_TRACE(fault);
        ASSERT_TRUE(sim.Expect(fault));
        trace.clear();
        Tick();
        EXPECT_TRUE(window->IsOnline());
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(ShownValues(), whole);
        EXPECT_EQ(Count(Event::Abandoned), 0u) << "every reply within one attempt";

        // All Read from the defaults: the console ends up with what the tool read.
        window->ResetSetting();
        window->Ui().mnuBkCommAllRead->trigger();
        EXPECT_TRUE(window->IsOnline());
        EXPECT_TRUE(Errors().empty());
        const std::string consoleFile = folder.Path("console.bk7");
        ASSERT_TRUE(WriteSettingsFile(model.WorkingSet, consoleFile, nullptr));
        EXPECT_EQ(folder.Read("console.bk7"), toolSettings);
        EXPECT_EQ(Count(Event::Abandoned), 0u);
        // Every reply taken begins at its frame start; noise in front of one was thrown away.
        for (const TraceEntry& entry : trace) {
            if (entry.event == Event::Received) {
                EXPECT_EQ(entry.bytes.rfind("<02$", 0), 0u) << entry.bytes;
            }
        }
        if (std::string(fault) == "garbage") {
            EXPECT_GT(Count(Event::Discarded), 0u) << "the noise before the replies";
        }
        messages.clear();
        ASSERT_TRUE(sim.Expect("normal"));
    }
    GoOfflineByMenu();
    ExpectWorksAgain(false);
}

// ---- The device hangs up in the middle of All Write --------------------------------------------

TEST_F(LinkDrill, AHangUpInTheMiddleOfAllWriteLeavesEverySettingAsItWas) {
    // The designed All Write's requests are counted: no read for a preview or backup first.
    ASSERT_TRUE(config.WriteWriteSafeguards({.preview = false, .backup = false}));
    // Settings that differ from the controller's, on the pages.
    model.WorkingSet.Type = 3;
    model.WorkingSet.WarnSet[1] = 42.f;
    model.WorkingSet.PRate[0][0][0] = 64;
    window->settingsPage()->SettingToCtl();
    window->patternPage()->PatternToCtl();
    window->CommitAllPages();
    ProgressWatch progress;

    for (const bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        messages.clear();
        if (online) {
            GoOnline();
        }
        const ParameterSet working = model.WorkingSet;
        const ParameterSet device = model.DeviceBaseline;
        const ParameterSet file = model.FileBaseline;
        const int before = sim.Requests();
        // The controller answers ten requests (the write guard's flags read, the TYPE, the
        // general settings, the replacement times and the first patterns, less the tick that
        // runs while the online console asks its question), then the device is unplugged
        // while the console waits for the eleventh reply.
        constexpr int kAnswered = 10;
        ASSERT_TRUE(sim.Expect("fail-after " + std::to_string(kAnswered)));
        ASSERT_TRUE(sim.Expect("silence"));
        sim.HangUpAtRequest(kAnswered + 1);

        progress.shown = 0;
        const auto started = Clock::now();
        window->Ui().mnuBkCommAllWrite->trigger();
        const auto took = Clock::now() - started;
        EXPECT_EQ(sim.ReadLine(), "ok hangup");

        EXPECT_EQ(sim.Requests() - before, kAnswered + 1) << sim.Log();
        EXPECT_EQ(link.LastError(), LinkError::PortFailed);
        // Nothing waits out the retries on a device that is gone; the question and the failure
        // message may each hold one timer interval.
        EXPECT_LE(took, 2 * kTickInterval + kSilentExchange + kGenerousMargin);
        const std::vector<ShownMessage> errors = Errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].text, kWriteFailed);
        EXPECT_EQ(errors[0].icon, msg::kErrorIcon);
        if (online) {
            // The failure message is shown before the window goes offline, so the monitor keeps
            // polling while it waits: the next tick finds the device gone and says so too.
            ASSERT_EQ(errors.size(), 2u);
            EXPECT_EQ(errors[1].text, kCommError);
        } else {
            EXPECT_EQ(errors.size(), 1u) << "a second message after the write failure: \""
                                         << errors.back().text.toStdString() << '"';
        }
        EXPECT_FALSE(window->IsOnline());
        EXPECT_FALSE(link.LinkOpen());
        EXPECT_TRUE(window->StatusText().isEmpty());
        EXPECT_FALSE(SetsDiffer(model.WorkingSet, working));
        EXPECT_FALSE(SetsDiffer(model.DeviceBaseline, device));
        EXPECT_FALSE(SetsDiffer(model.FileBaseline, file));
        EXPECT_EQ(progress.shown, 1);
        EXPECT_EQ(window->findChild<frmProgress*>(), nullptr);
        for (const QWidget* top : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(top->isVisible() && qobject_cast<const frmProgress*>(top) != nullptr);
        }
        ExpectNoFurtherTick();
        ExpectWorksAgain(true);
        GoOfflineByMenu();
    }
}

} // namespace
} // namespace kt70::e2e
