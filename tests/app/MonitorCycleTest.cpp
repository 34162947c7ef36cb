// The monitor tick: the buttons that leave requests, the commands each request sends and their
// precedence, the status read, and what a failure does.

#include "MonitorCycle.h"
#include "ConsoleFixture.h"
#include "MonitorPage.h"
#include "OracleFrames.h"
#include "UiKit.h"
#include "UvCheckPage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <cstdio>
#include <future>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace kt70::test {
namespace {

using Frames = std::vector<std::string>;

// Frames written here from the protocol, not with the program's builders.
std::string Write(int first, std::initializer_list<int> values) {
    // Joins one Word per value into the data field, so the number of values also fixes the
    // register range in the frame.
    std::string data;
    for (int value : values) {
        data += Word(value);
    }
    // The end register is inclusive: Write(8705, {10, 20, 30, 100}) covers 8705 to 8708, and a
    // single value gives first == last.
    const int last = first + static_cast<int>(values.size()) - 1;
    return WriteRequest(first, last, data);
}

std::string Read(int first, int last) {
    return ReadRequest(first, last);
}

// Lays the parts end to end in the order given. An empty part adds nothing, so a case without
// commands can be joined with kStatusRead like the others.
Frames Join(std::initializer_list<Frames> parts) {
    Frames all;
    for (const Frames& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The writes a monitor page start sends ahead of its own command. The order counts, because the
// tests compare whole frame lists; kRelease[0] also serves as the single frame that goes out when
// the release itself fails.
const Frames kRelease = {Write(8726, {0}), Write(7004, {0}), Write(7002, {0})};
// The two reads that end a tick which gets through. They go out with nothing pending too, so every
// successful tick in these tests is expected to finish with them.
const Frames kStatusRead = {Read(5000, 5103), Read(6500, 6560)};

// The five slots in their order, so a mismatch prints every slot.
std::array<int16_t, 5> Slots(const PendingRequest& p) {
    // The order here gives bare array literals their meaning: {-1, 0, 0, -1, -1} reads as a stop
    // and a reset waiting, with no start, check or tuning.
    return {p.StartRequest, p.StopRequest, p.ResetRequest, p.CheckRequest, p.TuningRequest};
}

// Empty is -1 and not 0, because 0 is a real request in every slot, for example the All start or
// the monitor page's STOP.
const std::array<int16_t, 5> kEmpty = {-1, -1, -1, -1, -1};

class MonitorCycleTest : public ConsoleFixture {
protected:
    // The pages are borrowed from the window, which the base fixture has built by the time these
    // initialisers run.
    MonitorCycleTest() : monitor(window->monitorPage()), uv(window->uvCheckPage()) {}

    // Cycle().Tick() merely begins the work; the exchanges run on the line's thread. Settle waits
    // for them and for their result to reach the window, so that frames, slots and messages can be
    // checked straight after this helper.
    void Tick() {
        window->Cycle().Tick();
        window->Line().Settle();
    }

    MonitorPage* monitor;
    UvCheckPage* uv;
};

TEST_F(MonitorCycleTest, TheMonitorPageButtonsOnlyFillTheirSlots) {
    GoOnline();
    struct Case {
        QPushButton* button;
        // A pointer to member lets one loop check whichever slot the button is meant to fill.
        int16_t PendingRequest::*slot;
        int16_t value;
    };
    const Case cases[] = {
        {monitor->Ui().btnStart[0], &PendingRequest::StartRequest, 0},
        {monitor->Ui().btnStart[1], &PendingRequest::StartRequest, 1},
        {monitor->Ui().btnStart[4], &PendingRequest::StartRequest, 4},
        {monitor->Ui().btnStart[2], &PendingRequest::StartRequest, 2}, // the last press counts
        {monitor->Ui().btnStop, &PendingRequest::StopRequest, 0},
        {monitor->Ui().btnReset, &PendingRequest::ResetRequest, 0},
    };
    // The slots are not emptied between presses, so the start slot goes 0, 1, 4, 2 and shows that
    // a later press replaces an earlier one.
    for (const Case& c : cases) {
        c.button->click();
        EXPECT_EQ(window->PendingRequests().*c.slot, c.value)
            << c.button->objectName().toStdString();
    }
    // Neither of these slots has a button in the table, so both must still be empty after all six
    // presses.
    EXPECT_EQ(window->PendingRequests().CheckRequest, -1);
    EXPECT_EQ(window->PendingRequests().TuningRequest, -1);
    EXPECT_TRUE(port.Frames().empty()) << "a press sends nothing";
    EXPECT_TRUE(messages.empty());
}

TEST_F(MonitorCycleTest, EachRequestSendsItsCommandsBeforeTheStatusRead) {
    GoOnline();
    struct Case {
        const char* what;
        PendingRequest pending;
        Frames commands;
    };
    // Slots left out of the braces keep PendingRequest's defaults, and the first row expects those
    // to send nothing. The rows share one controller and run in order; the start comes last, so no
    // earlier row has set channel 3 running.
    const Case cases[] = {
        {"nothing pending", {}, {}},
        {"STOP of the monitor page", {.StopRequest = 0}, {Write(8510, {1})}},
        {"STOP of the UV check page", {.StopRequest = 1}, {Write(7018, {0})}},
        {"STOP of the calibration page", {.StopRequest = 2}, {Write(7018, {0})}},
        {"RESET of the monitor page", {.ResetRequest = 0}, {Write(7005, {1})}},
        {"RESET of the UV check page", {.ResetRequest = 1}, {Write(7005, {1}), Write(8726, {1})}},
        {"a command and a reset in one tick",
         {.StopRequest = 0, .ResetRequest = 1},
         {Write(8510, {1}), Write(7005, {1}), Write(8726, {1})}},
        {"values no button stores are not requests",
         {.StartRequest = 5,
          .StopRequest = 3,
          .ResetRequest = 2,
          .CheckRequest = 1,
          .TuningRequest = -2},
         {}},
        {"a start wins over every other command",
         {.StartRequest = 3, .StopRequest = 0, .CheckRequest = 0, .TuningRequest = 0},
         Join({kRelease, {Write(8502, {0}), Write(8502, {1})}})},
    };
    for (const Case& c : cases) {
        // The request is stored directly, without a button, so that values no button produces and
        // slots of other pages can be tried as well.
        window->Request(c.pending);
        Tick();
        EXPECT_EQ(TakeFrames(), Join({c.commands, kStatusRead})) << c.what;
        // This holds for the out-of-range row too: a value that sends no command is still cleared
        // and does not linger for later ticks.
        EXPECT_EQ(Slots(window->PendingRequests()), kEmpty) << c.what << ": every slot is emptied";
    }
    EXPECT_TRUE(window->IsOnline());
    EXPECT_TRUE(messages.empty());
}

TEST_F(MonitorCycleTest, StartTogglesItsChannelAsTheLastReadSawIt) {
    GoOnline();
    // Button 2 stands for channel 2 and register 8501; the channel registers follow the button
    // number as 8499 + n. Nothing has been read as irradiating yet, so the press writes 0 and then
    // 1.
    monitor->Ui().btnStart[2]->click();
    Tick();
    EXPECT_EQ(TakeFrames(), Join({kRelease, {Write(8501, {0}), Write(8501, {1})}, kStatusRead}));
    ASSERT_NE(controller.Snapshot().StatusFlags[5], 0) << "channel 2 irradiates";
    // The status label is compared with the page's own sample label, so the test does not depend
    // on a particular colour.
    EXPECT_EQ(ui::Background(monitor->Ui().lblStat[1]), ui::Background(monitor->Ui().lblSamp[2]));

    // The status read of the previous tick has now seen the channel irradiating, so the same
    // button writes the 0 alone and the channel stops.
    monitor->Ui().btnStart[2]->click();
    Tick();
    EXPECT_EQ(TakeFrames(), Join({kRelease, {Write(8501, {0})}, kStatusRead}));
    EXPECT_EQ(controller.Snapshot().StatusFlags[5], 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MonitorCycleTest, AllStartsWhenTheControllerIsReadyAndStopsOtherwise) {
    GoOnline();
    // The All button decides by the READY flag of the last snapshot, so one tick has to read the
    // status before the press. Its frames are then discarded to keep the next comparison to the
    // press alone.
    Tick();
    ASSERT_NE(controller.Snapshot().StatusFlags[26], 0) << "READY";
    TakeFrames();
    monitor->Ui().btnStart[0]->click();
    Tick();
    EXPECT_EQ(TakeFrames(), Join({kRelease, {Write(7018, {0}), Write(7018, {1})}, kStatusRead}));

    // An error takes READY away; the controller then also asks the release for a reset, and the
    // decision still follows the last read.
    ASSERT_TRUE(port.Command("error 2 E10"));
    // This tick brings the error into the snapshot. Without it the press below would still be
    // decided by the old READY flag.
    Tick();
    ASSERT_EQ(controller.Snapshot().StatusFlags[26], 0) << "not READY";
    TakeFrames();
    monitor->Ui().btnStart[0]->click();
    Tick();
    // The reset write follows the three release writes. Being not READY, All then writes 0 to 7018
    // without the 1 that would start.
    EXPECT_EQ(TakeFrames(), Join({kRelease, {Write(7005, {1}), Write(7018, {0})}, kStatusRead}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(MonitorCycleTest, StartThenStopBeforeTheTickSendsOnlyTheStart) {
    GoOnline();
    monitor->Ui().btnStart[1]->click();
    monitor->Ui().btnStop->click();
    Tick();
    EXPECT_EQ(TakeFrames(), Join({kRelease, {Write(8500, {0}), Write(8500, {1})}, kStatusRead}));
    EXPECT_EQ(Slots(window->PendingRequests()), kEmpty)
        << "the stop is dropped, not kept for the next tick";
    // A second tick shows that the stop was really discarded: it sends the status read and no 8510
    // write.
    Tick();
    EXPECT_EQ(TakeFrames(), kStatusRead);
}

TEST_F(MonitorCycleTest, TheUvCheckStartSelectsTheCheckStartsAndWritesTheIntensities) {
    GoOnline();
    const char* rates[] = {"10", "20", "30", "100"};
    for (int i = 0; i < 4; ++i) {
        uv->Ui().txtChkRate[i]->setText(QString::fromLatin1(rates[i]));
    }
    window->Request({.CheckRequest = 0});
    Tick();
    // The check is selected by 7002 = 1 with 7004 = 0, the reverse of the calibration start. The 0
    // then 1 on 7018 starts it, and the four intensities follow in a single frame over 8705 to
    // 8708.
    EXPECT_EQ(TakeFrames(),
              Join({{Write(8726, {1}), Write(7004, {0}), Write(7002, {1}), Write(7018, {0}),
                     Write(7018, {1}), Write(8705, {10, 20, 30, 100})},
                    kStatusRead}));
    EXPECT_EQ(Slots(window->PendingRequests()), kEmpty);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MonitorCycleTest, TheCalibrationStartWritesTheTargetsBeforeItStarts) {
    GoOnline();
    // The number of targets depends on the active type, which is known once a status read has
    // succeeded. With TYPE 0 a single target register, 7021, is written.
    Tick(); // the controller runs TYPE 0: one target
    ASSERT_EQ(controller.Snapshot().ActiveType, 0);
    TakeFrames();
    uv->Ui().txtTuningPwr[0]->setText(QStringLiteral("12.34"));
    window->Request({.TuningRequest = 0});
    Tick();
    // The target goes out in hundredths, so 12.34 becomes 1234. It must be in the controller
    // before 7018 goes from 0 to 1, since that step starts the run.
    EXPECT_EQ(TakeFrames(),
              Join({{Write(8726, {1}), Write(7021, {1234}), Write(8738, {8192}), Write(7002, {0}),
                     Write(7004, {1}), Write(7018, {0}), Write(7018, {1})},
                    kStatusRead}));
    EXPECT_EQ(Slots(window->PendingRequests()), kEmpty);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MonitorCycleTest, AFailedStepGoesOfflineWithOneMessageAndKeepsTheSlots) {
    struct Case {
        const char* what;
        int normalReplies;
        Frames sent;
    };
    // normalReplies is the number of good replies before the fault. The release takes 3, the two
    // start writes 2 and the reset 1, so 3, 5 and 6 make the start, the reset and the status read
    // fail. The frame whose reply fails still counts as sent. The rows also show that a start does
    // not displace a reset: it follows in the same tick.
    const Case cases[] = {
        {"the release", 0, {kRelease[0]}},
        {"the start", 3, Join({kRelease, {Write(8503, {0})}})},
        {"the reset", 5, Join({kRelease, {Write(8503, {0}), Write(8503, {1}), Write(7005, {1})}})},
        {"the status read", 6,
         Join(
             {kRelease, {Write(8503, {0}), Write(8503, {1}), Write(7005, {1})}, {kStatusRead[0]}})},
    };
    for (const Case& c : cases) {
        // The previous row left the window offline, so every row connects again. No row gets
        // through its status read, so channel 4 is never seen irradiating and its start stays 0
        // then 1.
        GoOnline();
        messages.clear();
        port.Faults().Set(ReplyFault::NoDollar);
        port.Faults().FailAfter(c.normalReplies);
        const PendingRequest pending{.StartRequest = 4, .ResetRequest = 0};
        window->Request(pending);
        Tick();
        EXPECT_EQ(TakeFrames(), c.sent) << c.what;
        EXPECT_FALSE(window->IsOnline()) << c.what;
        EXPECT_FALSE(link.LinkOpen()) << c.what;
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0].text, QStringLiteral("通信異常です。"));
        EXPECT_EQ(messages[0].buttons, 0);
        EXPECT_EQ(messages[0].icon, 16);
        // A failed tick keeps its requests, including those whose frames were already answered, as
        // in the last two rows.
        EXPECT_EQ(Slots(window->PendingRequests()), Slots(pending)) << c.what;

        // The slots are still filled here, yet an offline tick must neither send them nor repeat
        // the message.
        Tick();
        EXPECT_TRUE(port.Frames().empty()) << c.what << ": no tick runs offline";
        EXPECT_EQ(messages.size(), 1u) << c.what;
        // Lifted before the next row, whose GoOnline needs normal replies.
        port.Faults().Clear();
    }
}

TEST_F(MonitorCycleTest, AFaultThatEscapesTheTicksWorkGoesOfflineWithTheMessage) {
    GoOnline();
    messages.clear();
    // The hook throws as a frame is sent, so the failure arrives as an exception from below the
    // link and not as a bad reply.
    link.SetTraceHook([](SerialLink::TraceEvent event, std::string_view) {
        if (event == SerialLink::TraceEvent::Sent) {
            throw std::runtime_error("fault beneath the link");
        }
    });
    window->Request(PendingRequest{.StopRequest = 0});
    Tick();
    EXPECT_FALSE(window->IsOnline());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("通信異常です。"));
    EXPECT_FALSE(window->Cycle().Running()) << "the next tick is not held back";

    // Going online again works, and so do its ticks.
    link.SetTraceHook({});
    // Drops whatever the failed tick sent, so the last comparison sees the frames of the new tick
    // alone.
    TakeFrames();
    GoOnline();
    EXPECT_TRUE(window->IsOnline());
    window->Request(PendingRequest{.StopRequest = 0});
    Tick();
    EXPECT_TRUE(window->IsOnline());
    EXPECT_EQ(TakeFrames(), Join({{Write(8510, {1})}, kStatusRead}));
}

TEST_F(MonitorCycleTest, AFailedIntensityWriteIsReportedAndTheTickFailsAfterIt) {
    GoOnline();
    port.Faults().Set(ReplyFault::NoDollar);
    // The check start is five writes: 8726, 7004, 7002 and 7018 twice. The sixth frame, the
    // intensities at 8705, is the first to get a bad reply.
    port.Faults().FailAfter(5); // the check start goes through, the intensities do not
    window->Request({.CheckRequest = 0});
    Tick();
    EXPECT_FALSE(window->IsOnline());
    ASSERT_EQ(messages.size(), 2u) << "the write's own message, then the tick's";
    EXPECT_EQ(messages[0].text, QStringLiteral("通信異常です。"));
    EXPECT_EQ(messages[1].text, QStringLiteral("通信異常です。"));
    // The check start itself was answered, but the request stays pending because the tick as a
    // whole failed.
    EXPECT_EQ(window->PendingRequests().CheckRequest, 0);
}

TEST_F(MonitorCycleTest, APressWhileATickRunsCountsForTheNextTick) {
    GoOnline();
    window->Request({.StopRequest = 0});
    // Tick is called without Settle, so the test can act while the exchanges are still under way.
    window->Cycle().Tick();
    // The exchanges run on the line's thread; the window shows their result once it arrives.
    ASSERT_TRUE(window->Cycle().Running());
    EXPECT_EQ(window->Ui().lblRunMode->text(), QString()) << "nothing shown before the reply";
    // STOP is pressed again while the tick is sending an earlier STOP. Finishing that tick must
    // not wipe the new press, although both store the same 0.
    monitor->Ui().btnReset->click();
    monitor->Ui().btnStop->click();
    window->Line().Settle();
    EXPECT_FALSE(window->Cycle().Running());
    EXPECT_EQ(window->Ui().lblRunMode->text(), QStringLiteral("AUTO"));
    EXPECT_EQ(TakeFrames(), Join({{Write(8510, {1})}, kStatusRead}))
        << "the tick sends what was pending when it started";
    EXPECT_EQ(Slots(window->PendingRequests()), (std::array<int16_t, 5>{-1, 0, 0, -1, -1}))
        << "the presses during the tick wait for the next one";

    Tick();
    // The stop goes out first although RESET was pressed first: the slots decide the order, not
    // the presses.
    EXPECT_EQ(TakeFrames(), Join({{Write(8510, {1}), Write(7005, {1})}, kStatusRead}));
    EXPECT_EQ(Slots(window->PendingRequests()), kEmpty);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MonitorCycleTest, TicksThatComeDueWhileTheLineIsBusyRunOnceWhenItIsFree) {
    GoOnline();
    std::promise<void> release;
    // The posted job occupies the line until the promise is fulfilled. The future is shared so
    // that the lambda holding it can be copied.
    window->Line().Post([held = release.get_future().share()] { held.wait(); }, [] {});
    for (int k = 0; k < 3; ++k) {
        window->Cycle().Tick(); // the timer fires three times while the line is held
    }
    // With the line held, the ticks are noted as due but none has started.
    EXPECT_FALSE(window->Cycle().Running());
    // The line must be freed before Settle, which would otherwise wait on a job that cannot end.
    release.set_value();
    window->Line().Settle();
    QCoreApplication::processEvents(); // the tick that came due
    window->Line().Settle();
    EXPECT_EQ(TakeFrames(), kStatusRead) << "one tick for the three that came due";
    EXPECT_TRUE(messages.empty());
}

TEST_F(MonitorCycleTest, ATickIsNeverEnteredTwice) {
    GoOnline();
    // Starts at -1 so that a nested tick that was never tried cannot pass for one that sent 0
    // frames.
    int nestedFrames = -1;
    window->SetMessageFunction([&](const QString& text, int buttons, int icon) {
        messages.push_back({text, buttons, icon});
        // Acts on the first message alone; a further message would otherwise go through the same
        // steps again. The message is recorded before this check, so the size is already 1 here.
        if (messages.size() == 1) {
            // While the failed tick's message waits, the window is brought online again and
            // the timer fires.
            port.Faults().Clear();
            window->Ui().mnuBkCommOnLine->trigger();
            port.ClearFrames();
            window->Cycle().Tick();
            nestedFrames = static_cast<int>(port.Frames().size());
        }
        return 1;
    });
    port.Faults().Set(ReplyFault::NoDollar);
    Tick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(nestedFrames, 0) << "the tick inside the message did nothing";

    // The guard is down once the tick has ended.
    ASSERT_TRUE(window->IsOnline());
    TakeFrames();
    Tick();
    EXPECT_EQ(TakeFrames(), kStatusRead);
    // The message function refers to nestedFrames, so the window is taken offline while that
    // variable still exists.
    window->GoOffline();
}

} // namespace
} // namespace kt70::test
