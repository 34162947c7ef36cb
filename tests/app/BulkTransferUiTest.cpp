// All Read and All Write from the communication menu, against the in-process simulator: what
// reaches the controller and the WorkingSet, the pages and their change marks afterwards, the
// baselines, the progress window, the refusal while a channel irradiates and the failures.

#include "ConsoleFixture.h"
#include "PatternPage.h"
#include "ProgressWindow.h"
#include "SettingsPage.h"
#include "UiKit.h"
#include "comm/RegisterMap.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <numeric>

namespace kt70::test {
namespace {

// These texts are compared whole, so the closing 。 matters: the questions, the failures and
// kReading have punctuation at the end, while kWriting and the two done texts have none. kReading
// and kWriting are expected in two places, as the progress window's title and as the status text
// of a run that has not finished.
const QString kReadQuestion = QStringLiteral("一括読み出しを開始しますか？");
const QString kReading = QStringLiteral("読み出し中です。");
const QString kReadDone = QStringLiteral("読み出しを完了しました");
const QString kReadFailed = QStringLiteral("読み出しに失敗しました。");
const QString kWriteQuestion = QStringLiteral("一括書き込みを開始しますか？");
const QString kWriting = QStringLiteral("書き込み中です");
const QString kWriteDone = QStringLiteral("書き込みを完了しました");
const QString kWriteFailed = QStringLiteral("書き込みに失敗しました。");
const QString kOperating = QStringLiteral("動作中です。");

/// Follows every progress window from outside, as the operator sees it: when it appears, each
/// value its bar takes, and when it goes.
class ProgressWatch : public QObject {
public:
    // A copy of what was seen, since the run destroys its window before the test can look at it.
    struct Shown {
        QString title;
        int minimum = 0;
        int maximum = 0;
        bool modal = true;
        Qt::WindowFlags flags;
        QPoint centre;
        size_t messagesBefore = 0; ///< messages shown before the window appeared
        std::vector<int> values;   ///< the bar's value when shown, then after every change
        bool closed = false;
        size_t messagesAtClose = 0;
    };

    // The filter sits on the application because a run creates its progress window itself, so a
    // test has no object to watch beforehand. Only a reference to the messages is kept: the vector
    // must outlive the watch.
    explicit ProgressWatch(const std::vector<ShownMessage>& messages) : messages_(messages) {
        qApp->installEventFilter(this);
    }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }

    std::vector<Shown> windows;

protected:
    // The filter only looks. It returns false in each case so that the event still reaches its
    // receiver.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (auto* window = qobject_cast<frmProgress*>(object)) {
            if (event->type() == QEvent::Show) {
                Appeared(*window);
            } else if (event->type() == QEvent::Hide && !windows.empty()) {
                // A hide is credited to the newest window, which is right as long as two progress
                // windows are not open together. The check for an empty list covers a hide after a
                // test has cleared the records.
                windows.back().closed = true;
                windows.back().messagesAtClose = messages_.size();
            }
        }
        return false;
    }

private:
    // Runs on the show event, so the value the bar already has becomes the first entry; later
    // entries come from valueChanged, which Qt emits only when the value really changes. A run
    // that starts at 1 and makes two steps gives 1, 2, 3.
    void Appeared(frmProgress& window) {
        Shown shown;
        shown.title = window.windowTitle();
        shown.minimum = window.ProgressBar1->minimum();
        shown.maximum = window.ProgressBar1->maximum();
        shown.modal = window.isModal() || window.windowModality() != Qt::NonModal;
        shown.flags = window.windowFlags();
        shown.centre = window.geometry().center();
        shown.messagesBefore = messages_.size();
        shown.values = {window.ProgressBar1->value()};
        windows.push_back(shown);
        // The slot looks up windows.back() at each change instead of holding a reference to the
        // record, which a later push_back could leave dangling. The connection ends when the bar
        // is destroyed.
        connect(window.ProgressBar1, &QProgressBar::valueChanged, this,
                [this](int value) { windows.back().values.push_back(value); });
    }

    const std::vector<ShownMessage>& messages_;
};

// The consecutive values from one bound to the other, both included: Count(1, 38) has 38 entries.
// The upper bound must not be below the lower one, or the size computed from them goes wrong.
std::vector<int> Count(int from, int to) {
    std::vector<int> values(static_cast<size_t>(to - from + 1));
    std::iota(values.begin(), values.end(), from);
    return values;
}

/// The first register of a pattern's read area, for reading it back from the simulator.
int PatternRegister(int type, int ch) {
    // Channels count from 0 here, as in the WorkingSet's arrays, but from 1 in the register map.
    // PatternRegister(7, 3) is therefore TYPE 7 CH4, the pattern held in PRate[7][3].
    return reg::ReadPatternStart(type, ch + 1);
}

class BulkTransferUiTest : public ConsoleFixture {
protected:
    BulkTransferUiTest() {
        deviceLink.OpenLink();
        // The designed runs: All Write without the read for its preview and backup before it
        // (WriteSafeguardsTest has them).
        EXPECT_TRUE(config.WriteWriteSafeguards({.preview = false, .backup = false}));
    }

    /// Settings the controller holds, put there through a link of its own so the window's port
    /// sees none of it.
    void GiveTheControllerItsOwnSettings() {
        // Each kind of setting is written and then applied. A failed ASSERT leaves only this
        // function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(device.WriteTypeSelect(5), 0);
        ASSERT_EQ(device.ApplyTypeSelect(), 0);
        std::array<int16_t, kBuzzers> switches{};
        switches[0] = 1;
        switches[7] = 1;
        ASSERT_EQ(device.WriteGeneralSettings(1, 0, switches), 0);
        ASSERT_EQ(device.ApplyGeneralSettings(), 0);
        // Accumulated times travel in thousandths: 200000 is shown as 200 and 1500 as 1.50.
        const std::array<int32_t, kLeds> accum{200000, 0, 1500, 0};
        ASSERT_EQ(device.WriteAccumTimes(accum), 0);
        ASSERT_EQ(device.ApplyAccumTimes(), 0);
        // Two patterns are filled, TYPE 1 CH1 and TYPE 3 CH2, so that a test can show one on the
        // page and check the other in the WorkingSet alone. Channels count from 1 here, so these
        // land in PRate[1][0] and PRate[3][1].
        for (int type : {1, 3}) {
            const std::array<int16_t, kSteps> powers{40, 60, 80, 0, 0, 0, 0, 0, 0, 0};
            // Step times travel in tenths: 125 is 12.5 and 3000 is 300. The value 9999 is no
            // length of time but stands for continuous, shown as CON.
            const std::array<int16_t, kSteps> tenths{125, 9999, 3000, 0, 0, 0, 0, 0, 0, 0};
            ASSERT_EQ(device.WritePattern(type, type == 3 ? 2 : 1, powers, tenths), 0);
        }
        ASSERT_EQ(device.ApplyPattern(99), 0);
    }

    /// Shows the WorkingSet on every page and marks the groups against the DeviceBaseline, as
    /// after the operator's edits.
    void ShowWorkingSet() {
        // The tests assign to model.WorkingSet directly, which leaves the pages as they were.
        // Without this refresh the pages and their marks would still show the earlier values.
        window->settingsPage()->SettingToCtl();
        window->patternPage()->PatternToCtl();
        window->settingsPage()->MarkGroups();
        window->patternPage()->MarkPattern();
    }

    void SelectPattern(int type, int ch) {
        // Both indices count from 0, so SelectPattern(3, 1) shows TYPE 3 CH2.
        window->patternPage()->Ui().cmbTypeSet->setCurrentIndex(type);
        window->patternPage()->Ui().cmbCHSet->setCurrentIndex(ch);
    }

    /// Types into a settings box that has the focus, as the operator does.
    void TypeInto(QLineEdit* box, const char* text) {
        box->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(box->hasFocus());
        // Selecting the old text first makes the keys replace it instead of adding to it. The
        // comparison after typing catches a key the box did not accept. The box keeps the focus,
        // so the edit is still open when the caller goes on.
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(text));
        ASSERT_EQ(box->text(), QString::fromLatin1(text));
    }

    // The labels that carry a change mark: six groups of the settings page and the pattern shown
    // on the pattern page.
    std::vector<QLabel*> GroupLabels() const {
        const SettingsPage& page = *window->settingsPage();
        return {page.Ui().lblType,
                page.Ui().lblTempUnit,
                page.Ui().lblOutput,
                page.Ui().lblBZ,
                page.Ui().lblTimeSet,
                page.Ui().lblAllTimeSet,
                window->patternPage()->Ui().lblPatternSet};
    }

    static bool Marked(const QLabel* label) { return ui::Background(label) == ui::kBlue; }

    ProgressWatch progress{messages};
    // The order of these members matters: the link refers to the port and the controller to the
    // link, so each is built after what it uses and destroyed before it. The port talks to the
    // same simulator as the window's port but is a separate object, which keeps these requests out
    // of port.Frames() and port.Opens().
    LoopbackPort devicePort{sim, LoopbackPort::Options{.anyDevice = true}};
    SerialLink deviceLink{devicePort};
    Controller device{deviceLink};
};

// ---- Both links: the window offline (the run opens and closes the port) and online ---------

class BulkTransferLinkTest : public BulkTransferUiTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            GoOnline();
        }
    }
    bool Online() const { return GetParam(); }

    /// The port after a run that ended well: still open when online, opened for the run and
    /// closed again when offline.
    void ExpectLinkAsBefore(size_t opensBefore) {
        // Online, the open count must not move; offline, it must grow by exactly one. The caller
        // therefore takes opensBefore just before the run, after everything else that could open
        // the port.
        EXPECT_EQ(window->IsOnline(), Online());
        EXPECT_EQ(port.IsOpen(), Online());
        EXPECT_EQ(link.LinkOpen(), Online());
        EXPECT_EQ(port.Opens().size(), opensBefore + (Online() ? 0 : 1));
    }
};

TEST_P(BulkTransferLinkTest, AllReadShowsTheControllersSettingsWithNothingMarked) {
    ASSERT_NO_FATAL_FAILURE(GiveTheControllerItsOwnSettings());
    // The WorkingSet differs from the controller in TYPE, buzzer switches and the pattern of
    // TYPE 3 CH2, and those groups are marked.
    SelectPattern(3, 1);
    model.WorkingSet.Type = 2;
    model.WorkingSet.BZ[3] = 1;
    model.WorkingSet.PRate[3][1] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    model.WorkingSet.PTime[3][1] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    ShowWorkingSet();
    // The marks are checked before the run, because finding none afterwards proves something only
    // if they were there.
    ASSERT_TRUE(Marked(window->settingsPage()->Ui().lblType));
    ASSERT_TRUE(Marked(window->settingsPage()->Ui().lblBZ));
    ASSERT_TRUE(Marked(window->patternPage()->Ui().lblPatternSet));
    const ParameterSet fileBaseline = model.FileBaseline;
    const size_t opens = port.Opens().size();

    // The trigger returns when the whole run is over, so the results can be checked straight away.
    window->Ui().mnuBkCommAllRead->trigger();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kReadQuestion);
    EXPECT_EQ(messages[0].buttons, 4);
    EXPECT_EQ(messages[0].icon, 48);
    EXPECT_EQ(window->StatusText(), kReadDone);
    ExpectLinkAsBefore(opens);

    const SettingsPage& settings = *window->settingsPage();
    EXPECT_EQ(settings.Ui().cmbType->currentText(), QStringLiteral("5"));
    for (int i = 0; i < kBuzzers; ++i) {
        // Switches 0 and 7 come from the controller. Switch 3, set in the WorkingSet before the
        // read, must be off again: the read replaces the switches and does not merge them.
        EXPECT_EQ(settings.Ui().chkBZ[i]->isChecked(), i == 0 || i == 7) << i;
    }
    EXPECT_TRUE(settings.Ui().optTemp[1]->isChecked());
    EXPECT_TRUE(settings.Ui().optOutput[0]->isChecked());
    EXPECT_EQ(model.WorkingSet.AllTime[0], 200.f) << "200000 is read as 200";
    EXPECT_EQ(settings.Ui().txtAllTime[0]->text(), QStringLiteral("200"));
    EXPECT_EQ(settings.Ui().txtAllTime[2]->text(), QStringLiteral("1.50"));
    const PatternPage& pattern = *window->patternPage();
    EXPECT_EQ(pattern.Ui().txtPRate[0]->text(), QStringLiteral("40"));
    EXPECT_EQ(pattern.Ui().txtPRate[2]->text(), QStringLiteral("80"));
    EXPECT_EQ(pattern.Ui().txtPTime[0]->text(), QStringLiteral("12.5"));
    EXPECT_EQ(pattern.Ui().txtPTime[1]->text(), QStringLiteral("CON"));
    EXPECT_EQ(model.WorkingSet.PTime[3][1][2], 300.f);
    EXPECT_EQ(model.WorkingSet.PRate[1][0][1], 60) << "a pattern that is not shown";

    for (QLabel* label : GroupLabels()) {
        EXPECT_FALSE(Marked(label)) << label->objectName().toStdString();
    }
    // A read moves the DeviceBaseline to the values read, which clears the marks, but leaves the
    // FileBaseline alone. That is why the set then counts as changed against the file.
    EXPECT_FALSE(SetsDiffer(model.DeviceBaseline, model.WorkingSet));
    EXPECT_FALSE(SetsDiffer(model.FileBaseline, fileBaseline)) << "the file baseline stays";
    EXPECT_TRUE(model.FileChanged()) << "closing will ask about the values read";

    ASSERT_EQ(progress.windows.size(), 1u);
    const ProgressWatch::Shown& shown = progress.windows[0];
    EXPECT_EQ(shown.title, kReading);
    EXPECT_EQ(shown.minimum, 0);
    EXPECT_EQ(shown.maximum, 40);
    // The bar appears at 1 and goes up by one at a time to 38, so a complete read ends short of
    // the maximum of 40.
    EXPECT_EQ(shown.values, Count(1, 38));
    EXPECT_TRUE(shown.closed);
    EXPECT_EQ(window->findChild<frmProgress*>(), nullptr) << "the window exists only for a run";
}

TEST_P(BulkTransferLinkTest, AllWriteSendsTheWorkingSetAndKeepsTheAccumulatedTimesMarked) {
    ParameterSet& set = model.WorkingSet;
    set.Type = 6;
    set.Output = 0;
    set.BZ[11] = 1;
    // Changed on purpose although All Write does not send it: the controller must keep its 0 and
    // this group alone must stay marked.
    set.AllTime[1] = 55.5f;
    set.PRate[7][3] = {100, 50, 0, 0, 0, 0, 0, 0, 0, 0};
    // The two special ends of the conversion to tenths: kContinuous must arrive as 9999 and 0.5 as
    // 5.
    set.PTime[7][3] = {kContinuous, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0};
    set.PRate[0][0][0] = 30;
    set.PTime[0][0][0] = 99.9f;
    ShowWorkingSet();
    // The operator is still typing a replacement time when choosing All Write.
    ASSERT_NO_FATAL_FAILURE(TypeInto(window->settingsPage()->Ui().txtWarnSet[0], "12.3"));
    const ParameterSet fileBaseline = model.FileBaseline;
    // Copies, not references, since the run changes the model's own baseline.
    const ParameterSet deviceBaseline = model.DeviceBaseline;
    const size_t opens = port.Opens().size();

    window->Ui().mnuBkCommAllWrite->trigger();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kWriteQuestion);
    EXPECT_EQ(messages[0].buttons, 4);
    EXPECT_EQ(messages[0].icon, 48);
    EXPECT_EQ(window->StatusText(), kWriteDone);
    ExpectLinkAsBefore(opens);

    EXPECT_EQ(sim.Long(reg::kReplaceTimeRead), 12300) << "12.3 is written as 12300";
    // A long value takes two registers, so the second LED's time starts at +2.
    EXPECT_EQ(sim.Long(reg::kReplaceTimeRead + 2), 200000);
    EXPECT_EQ(sim.Register(reg::kActiveType), 6);
    EXPECT_EQ(sim.Register(reg::kOutputModeRead), 0);
    // The buzzer switches share one register with a bit each, so BZ[11] alone gives 2048.
    EXPECT_EQ(sim.Register(reg::kBuzzerRead), 1 << 11);
    EXPECT_EQ(sim.Register(PatternRegister(7, 3)), 100);
    EXPECT_EQ(sim.Register(PatternRegister(7, 3) + 1), 9999);
    // A pattern's registers alternate power and time for each step: +0 and +1 belong to the first
    // step, +2 and +3 to the second. Offset 3 is thus the second time, 0.5 in tenths.
    EXPECT_EQ(sim.Register(PatternRegister(7, 3) + 3), 5);
    EXPECT_EQ(sim.Register(PatternRegister(0, 0) + 1), 999);
    EXPECT_EQ(sim.Long(reg::kAccumTimeRead + 2), 0) << "accumulated times are not written";

    // Everything written counts as the controller's; the accumulated times do not.
    EXPECT_EQ(model.WorkingSet.WarnSet[0], 12.3f);
    EXPECT_EQ(model.DeviceBaseline.AllTime, deviceBaseline.AllTime);
    // The expected baseline is the WorkingSet with the old accumulated times put back. Comparing
    // whole sets also catches a field that was written but not carried over to the baseline.
    ParameterSet written = model.WorkingSet;
    written.AllTime = deviceBaseline.AllTime;
    EXPECT_FALSE(SetsDiffer(model.DeviceBaseline, written));
    EXPECT_FALSE(SetsDiffer(model.FileBaseline, fileBaseline));
    for (QLabel* label : GroupLabels()) {
        EXPECT_EQ(Marked(label), label == window->settingsPage()->Ui().lblAllTimeSet)
            << label->objectName().toStdString();
    }

    ASSERT_EQ(progress.windows.size(), 1u);
    const ProgressWatch::Shown& shown = progress.windows[0];
    EXPECT_EQ(shown.title, kWriting);
    EXPECT_EQ(shown.maximum, 40);
    // One value more than for All Read, and still one short of the maximum.
    EXPECT_EQ(shown.values, Count(1, 39));
    EXPECT_TRUE(shown.closed);
    EXPECT_EQ(window->findChild<frmProgress*>(), nullptr);
}

TEST_P(BulkTransferLinkTest, AllWriteWhileAChannelIrradiatesIsRefusedBeforeAnyProgress) {
    // The values not listed are zero, so the pattern has a single step: power 50 for 600 tenths,
    // which is 60.
    const std::array<int16_t, kSteps> powers{50};
    const std::array<int16_t, kSteps> tenths{600};
    ASSERT_EQ(device.WritePattern(0, 2, powers, tenths), 0);
    ASSERT_EQ(device.ApplyPattern(99), 0);
    ASSERT_EQ(device.StartChannel(2), 0);
    // Without a channel really running, the write would go through and the test would check
    // nothing.
    ASSERT_TRUE(sim.Machine().Irradiating(2));
    const int16_t typeBefore = sim.Register(reg::kActiveType);
    model.WorkingSet.Type = 4;
    ShowWorkingSet();
    const size_t opens = port.Opens().size();
    // Cleared last, so that the frames counted below belong to the run alone.
    port.ClearFrames();

    window->Ui().mnuBkCommAllWrite->trigger();

    // The question comes first and the refusal second: the operator has already agreed when the
    // flags are read.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, kOperating);
    EXPECT_EQ(messages[1].buttons, 0);
    EXPECT_EQ(messages[1].icon, 48);
    EXPECT_TRUE(progress.windows.empty()) << "no progress window";
    const std::vector<std::string> frames = port.Frames();
    ASSERT_EQ(frames.size(), 1u) << "the status flags only";
    EXPECT_EQ(frames[0].substr(4, 8), "RDD05060");
    EXPECT_EQ(sim.Register(reg::kActiveType), typeBefore);
    // A failure empties the status text and takes the window offline. A refusal does neither, and
    // it gives the port back as a finished run does.
    EXPECT_EQ(window->StatusText(), kWriting) << "a refusal is no failure";
    ExpectLinkAsBefore(opens);
    EXPECT_TRUE(Marked(window->settingsPage()->Ui().lblType));
}

// Each test of the suite runs twice, with false for the offline window and true for the online
// one. The function turns the value into the last part of the test's name.
INSTANTIATE_TEST_SUITE_P(BulkLink, BulkTransferLinkTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Online" : "Offline";
                         });

// ---- The bar and the window ----------------------------------------------------------------

TEST_F(BulkTransferUiTest, TheProgressWindowIsAFixedNonModalWindowCentredOverTheMainWindow) {
    window->Ui().mnuBkCommAllRead->trigger();
    ASSERT_EQ(progress.windows.size(), 1u);
    const ProgressWatch::Shown& shown = progress.windows[0];
    EXPECT_FALSE(shown.modal);
    EXPECT_FALSE(shown.flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(shown.flags & Qt::WindowMaximizeButtonHint);
    // The mask keeps only the bits for the window type. Qt::Dialog shares a bit with other window
    // types, so testing it with a plain AND could succeed for a window that is no dialog.
    EXPECT_EQ(shown.flags & Qt::WindowType_Mask, Qt::Dialog);
    const QPoint offset = shown.centre - window->geometry().center();
    // The manhattan length is the sum of both distances, so an offset of (2, 2) passes and (3, 2)
    // does not. The small allowance takes up the rounding of centres to whole pixels.
    EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << ',' << offset.y();
}

/// Counts the paints a widget receives.
class PaintCount : public QObject {
public:
    // The filter sits on the one widget, so paints of its parent or neighbours are not counted.
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST_F(BulkTransferUiTest, AStepDrawsTheBarAtOnceAndAFullBarStaysAsItIs) {
    // The window is a child of the main window but lives on the stack. That works because it is
    // destroyed at the end of the test, before its parent could delete it.
    frmProgress shown(window.get());
    // Starting at 38 leaves exactly two steps to the maximum of 40.
    shown.Begin(QStringLiteral("title"), 38);
    // Offline: no monitor tick can come while the window is being exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    // Counting starts once the window is exposed, as a hidden bar would receive no paint however
    // it was asked.
    PaintCount bar(shown.ProgressBar1);
    int changes = 0;
    QObject::connect(shown.ProgressBar1, &QProgressBar::valueChanged, &shown,
                     [&changes] { ++changes; });

    // A run never returns to the event loop between its steps: each step draws by itself.
    for (int expected : {39, 40}) {
        // Nothing here processes events between the step and the check. A step that merely
        // scheduled a repaint would leave the count unchanged and fail.
        const int paintsBefore = bar.paints;
        shown.Step();
        EXPECT_EQ(shown.ProgressBar1->value(), expected);
        EXPECT_GT(bar.paints, paintsBefore) << expected;
    }
    EXPECT_EQ(changes, 2);
    shown.Step();
    EXPECT_EQ(shown.ProgressBar1->value(), 40);
    EXPECT_EQ(changes, 2) << "a full bar does not move";
}

// ---- Before the run ------------------------------------------------------------------------

TEST_F(BulkTransferUiTest, TheWindowClosedDuringAllReadClosesOnceTheReadHasEnded) {
    // The window system's close button, pressed while the read runs on the line's thread.
    bool closedAtOnce = true;
    // Both flags start with the value that fails the test, so a timer that never fires cannot pass
    // unnoticed.
    bool lineBusy = false;
    // A timer of zero fires as soon as an event loop runs, which first happens inside the trigger
    // below, in the middle of the read. The line's state is noted before the close, so it
    // describes the read undisturbed.
    QTimer::singleShot(0, window.get(), [&] {
        lineBusy = window->Line().Waiting();
        closedAtOnce = window->close();
    });
    window->Ui().mnuBkCommAllRead->trigger();
    EXPECT_TRUE(lineBusy) << "the event loop ran during the read";
    EXPECT_FALSE(closedAtOnce);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->StatusText(), kReadDone) << "the read ran to its end";
    // Only the read's own question so far: the close was held back before it asked about unsaved
    // changes.
    ASSERT_EQ(messages.size(), 1u);

    // The postponed close needs the event loop, so it cannot happen before this call.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible()) << "the close held back comes now";
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, kReadQuestion);
    // What was read differs from the (absent) file.
    EXPECT_EQ(messages[1].text, QStringLiteral("変更を破棄しますか？"));
}

TEST_F(BulkTransferUiTest, AnsweringNoSendsNothing) {
    struct Case {
        QAction* action;
        QString question;
    };
    for (const Case& c : {Case{window->Ui().mnuBkCommAllRead, kReadQuestion},
                          Case{window->Ui().mnuBkCommAllWrite, kWriteQuestion}}) {
        messages.clear();
        // The answer 7 is No. It is given anew for each action, and the messages are cleared, so
        // each pass stands alone.
        answers = {7};
        c.action->trigger();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.question);
        EXPECT_TRUE(port.Opens().empty());
        EXPECT_TRUE(port.Frames().empty());
        // The empty status text shows that the question comes before the run announces itself,
        // just as the unopened port shows that it comes before the link is touched.
        EXPECT_TRUE(window->StatusText().isEmpty());
        EXPECT_TRUE(progress.windows.empty());
    }
}

TEST_F(BulkTransferUiTest, ABoxBeingEditedCommitsBeforeAllReadAsks) {
    QLineEdit* box = window->settingsPage()->Ui().txtWarnSet[2];
    ASSERT_NO_FATAL_FAILURE(TypeInto(box, "45.6"));
    std::vector<float> atQuestion;
    // This replaces the fixture's recorder in order to look at the WorkingSet at the very moment
    // of the question. Looking after the run could not tell a commit before the question from one
    // after it. Answering 7 ends the run there.
    window->SetMessageFunction([&](const QString&, int, int) {
        atQuestion.push_back(model.WorkingSet.WarnSet[2]);
        return 7;
    });

    window->Ui().mnuBkCommAllRead->trigger();

    // One entry also proves that exactly one question was asked.
    EXPECT_EQ(atQuestion, std::vector<float>{45.6f});
    EXPECT_FALSE(box->hasFocus());
    EXPECT_TRUE(window->Ui().tbsMenu[1]->hasFocus()) << "the visible tab strip takes the focus";
}

TEST_F(BulkTransferUiTest, APortThatCannotBeOpenedEndsTheRunBeforeAnyProgress) {
    // This number is the one the expected message names as COM3, so it is stored before the second
    // console is built.
    ASSERT_TRUE(config.WritePortNumber("3"));
    RefusingConsole other(*this);
    struct Case {
        QAction* action;
        QString status;
    };
    for (const Case& c : {Case{other.window.Ui().mnuBkCommAllRead, kReading},
                          Case{other.window.Ui().mnuBkCommAllWrite, kWriting}}) {
        messages.clear();
        c.action->trigger();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].text, QStringLiteral("COM3が使えません。"));
        EXPECT_TRUE(progress.windows.empty());
        // The status keeps the text of the started run, as after a refusal, and is not emptied as
        // after a failed transfer.
        EXPECT_EQ(other.window.StatusText(), c.status);
        EXPECT_FALSE(other.window.IsOnline());
    }
}

// ---- Failures ------------------------------------------------------------------------------

TEST_F(BulkTransferUiTest, AReadFailureAmongThePatternsKeepsWhatWasReadButNotThePages) {
    ASSERT_NO_FATAL_FAILURE(GiveTheControllerItsOwnSettings());
    GoOnline();
    SelectPattern(1, 0);
    // Two different fillers tell the patterns apart afterwards. TYPE 1 CH1 is the last pattern
    // answered, so its 9 must become 40; TYPE 3 CH2 comes later and must keep its 7.
    model.WorkingSet.PRate[1][0] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    model.WorkingSet.PRate[3][1] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    ShowWorkingSet();
    const ParameterSet deviceBaseline = model.DeviceBaseline;
    const ParameterSet fileBaseline = model.FileBaseline;
    // TYPE, general settings, the two kinds of LED times and five patterns (TYPE 0 CH1..CH4,
    // TYPE 1 CH1) are answered; the next request is refused.
    port.Faults().Set(ReplyFault::NoDollar);
    // Nine requests are answered and the tenth fails. The fault is set after going online, so that
    // it cannot hit the connection itself.
    port.Faults().FailAfter(4 + 5);

    window->Ui().mnuBkCommAllRead->trigger();

    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, kReadFailed);
    EXPECT_EQ(messages[1].buttons, 0);
    EXPECT_EQ(messages[1].icon, 16);
    EXPECT_TRUE(window->StatusText().isEmpty());
    // The window was online before the run. A failed transfer ends that connection as well, where
    // a successful one would have left it open.
    EXPECT_FALSE(window->IsOnline());
    EXPECT_FALSE(port.IsOpen());

    EXPECT_EQ(model.WorkingSet.Type, 5) << "read before the failure: kept";
    EXPECT_EQ(model.WorkingSet.AllTime[0], 200.f);
    EXPECT_EQ(model.WorkingSet.PRate[1][0][0], 40);
    EXPECT_EQ(model.WorkingSet.PRate[3][1][0], 7) << "not reached";
    EXPECT_EQ(window->patternPage()->Ui().txtPRate[0]->text(), QStringLiteral("9"))
        << "the page still shows the former values";
    // The WorkingSet already holds TYPE 5, but the pages are refreshed only after a complete read.
    EXPECT_EQ(window->settingsPage()->Ui().cmbType->currentText(), QStringLiteral("0"));
    EXPECT_FALSE(SetsDiffer(model.DeviceBaseline, deviceBaseline));
    EXPECT_FALSE(SetsDiffer(model.FileBaseline, fileBaseline));

    ASSERT_EQ(progress.windows.size(), 1u);
    EXPECT_TRUE(progress.windows[0].closed);
    EXPECT_EQ(progress.windows[0].messagesAtClose, 1u) << "closed before the failure message";
    // The bar starts at 1 and has moved once for each of the nine answers, so it stops at 10.
    EXPECT_EQ(progress.windows[0].values.back(), 1 + 4 + 5);
    EXPECT_EQ(window->findChild<frmProgress*>(), nullptr);
}

TEST_F(BulkTransferUiTest, AWriteFailureLeavesTheWorkingSetAndTheBaselines) {
    model.WorkingSet.Type = 3;
    model.WorkingSet.WarnSet[1] = 42.f;
    model.WorkingSet.PRate[6][2][4] = 64;
    ShowWorkingSet();
    // All Write commits open edits itself. Doing it beforehand keeps that commit from changing the
    // WorkingSet after the copies below are taken, which would look like damage done by the
    // failure.
    window->CommitAllPages();
    struct Case {
        int answered;       ///< requests answered before the refusals
        bool progressShown; ///< the status flags read fails before the window
    };
    // With 0 the very first request, the status flags, fails and no window appears. With 12 the
    // run gets past it and breaks off between writes.
    for (const Case& c : {Case{0, false}, Case{12, true}}) {
        SCOPED_TRACE(c.answered);
        messages.clear();
        progress.windows.clear();
        // The faults left by the previous pass are removed before the new count is set, and the
        // copies are taken afresh for each pass.
        port.Faults().Clear();
        port.Faults().Set(ReplyFault::NoDollar);
        port.Faults().FailAfter(c.answered);
        const ParameterSet working = model.WorkingSet;
        const ParameterSet deviceBaseline = model.DeviceBaseline;
        const ParameterSet fileBaseline = model.FileBaseline;

        window->Ui().mnuBkCommAllWrite->trigger();

        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].text, kWriteFailed);
        EXPECT_EQ(messages[1].buttons, 0);
        EXPECT_EQ(messages[1].icon, 16);
        EXPECT_TRUE(window->StatusText().isEmpty());
        EXPECT_FALSE(window->IsOnline());
        EXPECT_FALSE(port.IsOpen());
        EXPECT_FALSE(SetsDiffer(model.WorkingSet, working));
        // This holds after twelve answers too: the baseline moves only when the whole write has
        // succeeded, so groups already sent stay marked and still count as different.
        EXPECT_FALSE(SetsDiffer(model.DeviceBaseline, deviceBaseline));
        EXPECT_FALSE(SetsDiffer(model.FileBaseline, fileBaseline));
        EXPECT_TRUE(Marked(window->settingsPage()->Ui().lblType));
        ASSERT_EQ(progress.windows.size(), c.progressShown ? 1u : 0u);
        if (c.progressShown) {
            EXPECT_TRUE(progress.windows[0].closed);
            // Only the question had been shown when the window went, so the failure message does
            // not appear behind or beside it.
            EXPECT_EQ(progress.windows[0].messagesAtClose, 1u);
        }
        EXPECT_EQ(window->findChild<frmProgress*>(), nullptr);
    }
}

} // namespace
} // namespace kt70::test
