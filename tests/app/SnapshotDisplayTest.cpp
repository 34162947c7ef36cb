// The pages drawing a status read: which snapshot value drives which text, colour and enabling,
// with the number formats; and the error code list window.

#include "ChannelWidgets.h"
#include "ConsoleFixture.h"
#include "ErrorListWindow.h"
#include "MonitorCycle.h"
#include "MonitorPage.h"
#include "SettingsPage.h"
#include "UiKit.h"
#include "UvCheckPage.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <ostream>
#include <vector>

// Texts in failure messages as text, not as bytes.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kt70::test {
namespace {

// The display of a snapshot set by hand, as a tick runs it after its read: normalised in the
// controller's snapshot, then shown by the window and its pages.
class SnapshotDisplayTest : public ConsoleFixture {
protected:
    // Binds s to the controller's own snapshot, not to a copy, so whatever a test writes is what
    // the controller holds. ConsoleFixture has already built the controller and the window by the
    // time these initialisers run.
    SnapshotDisplayTest()
        : s(controller.Snapshot()), monitor(window->monitorPage()), uv(window->uvCheckPage()) {}

    // Normalising must come first, because it corrects the snapshot in place and the window then
    // draws the corrected values. Nothing is reset between calls: a field a test does not write
    // again keeps its value from the previous case.
    void Show() {
        NormalizeSnapshot(s);
        window->ApplySnapshot(s);
    }
    // Reads the legend label when called, so an expected colour follows the legend even after a
    // test has repainted it.
    QColor Swatch(int state) const { return ui::Background(monitor->Ui().lblSamp[state]); }
    // In Qt a widget counts as disabled while one of its ancestors is, so these values describe
    // the boxes alone only when the page around them is enabled. The target box test goes online
    // first for that reason.
    std::vector<bool> TargetBoxesEnabled() const {
        std::vector<bool> enabled;
        for (QLineEdit* box : uv->Ui().txtTuningPwr) {
            enabled.push_back(box->isEnabled());
        }
        return enabled;
    }

    MonitorSnapshot& s;
    MonitorPage* monitor;
    UvCheckPage* uv;
};

// Each case sets the four flags of one channel and compares its lamp with the legend swatch of the
// expected state. The other channels keep what earlier cases gave them, so the order of the cases
// matters to the checks after the loop.
TEST_F(SnapshotDisplayTest, LedStatesTakeTheLegendColours) {
    struct Case {
        const char* what;
        int ch;
        bool connected, irradiating, temperatureWarning, secondWarning;
        int state;
    };
    // The rows fix the precedence. Warnings count only while the channel irradiates, so "warning
    // while idle" stays at the connected colour, and with both warnings set the temperature
    // warning wins. The last row takes channel index 2 from idle with warnings to irradiating
    // without them.
    const Case cases[] = {
        {"connected, idle", 0, true, false, false, false, kLedConnected},
        {"irradiating", 1, true, true, false, false, kLedIrradiating},
        {"temperature warning", 2, true, true, true, false, kLedTemperatureWarning},
        {"second warning", 3, true, true, false, true, kLedSecondWarning},
        {"both warnings", 0, true, true, true, true, kLedTemperatureWarning},
        {"not connected", 1, false, false, false, false, kLedOff},
        {"warning while idle", 2, true, false, true, true, kLedConnected},
        {"after a red state", 2, true, true, false, false, kLedIrradiating},
    };
    for (const Case& c : cases) {
        // Channel ch has its connected flag at StatusFlags[ch] and its irradiating flag at ch + 4.
        // Its temperature warning is at WarnFlags[ch] and the second warning at ch + 8, so the
        // case for ch 3 sets WarnFlags[11].
        s.StatusFlags[c.ch] = c.connected;
        s.StatusFlags[c.ch + 4] = c.irradiating;
        s.WarnFlags[c.ch] = c.temperatureWarning;
        s.WarnFlags[c.ch + 8] = c.secondWarning;
        Show();
        EXPECT_EQ(ui::Background(monitor->Ui().lblStat[c.ch]), Swatch(c.state)) << c.what;
        // The text colour has to come from the swatch too. It is compared on the monitor page
        // only, while the UV check page is held to the background.
        EXPECT_EQ(ui::Foreground(monitor->Ui().lblStat[c.ch]),
                  ui::Foreground(monitor->Ui().lblSamp[c.state]))
            << c.what;
        EXPECT_EQ(ui::Background(uv->Ui().lblStat[c.ch]), Swatch(c.state)) << c.what;
    }
    // The fixed colours the legend carries.
    EXPECT_EQ(ui::Background(monitor->Ui().lblStat[0]), ui::kRed);
    // These lamps still show the last case run for their channel: index 0 had both warnings, 1 was
    // not connected, 2 irradiated without a warning and 3 had the second warning. Reordering the
    // cases changes what is expected here.
    EXPECT_EQ(ui::Background(monitor->Ui().lblStat[1]), ui::ButtonFace());
    EXPECT_EQ(ui::Background(monitor->Ui().lblStat[2]), ui::kGreen);
    EXPECT_EQ(ui::Background(monitor->Ui().lblStat[3]), kSecondWarningColour);

    // The legend is the one source: a swatch painted differently repaints the channels.
    ui::SetBackground(monitor->Ui().lblSamp[kLedConnected], Qt::magenta);
    // Channel index 2 ended the loop connected and irradiating. Clearing its irradiating flag
    // drops it to the connected state, whose swatch has just been painted magenta.
    s.StatusFlags[4 + 2] = 0;
    Show();
    EXPECT_EQ(ui::Background(monitor->Ui().lblStat[2]), QColor(Qt::magenta));
}

TEST_F(SnapshotDisplayTest, SelectedChannelsLightTheirLampsOnBothPages) {
    // The -1 is deliberate: a value other than 0 counts as selected, not just 1.
    s.ChannelSelect = {1, 0, -1, 0};
    Show();
    for (int ch = 0; ch < 4; ++ch) {
        // Selection lamps borrow two legend colours: the irradiating swatch for a selected channel
        // and the off swatch for the rest, here indexes 1 and 3.
        const QColor expected = Swatch(ch == 1 || ch == 3 ? kLedOff : kLedIrradiating);
        EXPECT_EQ(ui::Background(uv->Ui().lblCH[ch]), expected) << "lblCH(" << ch << ")";
        EXPECT_EQ(ui::Background(monitor->Ui().lblCH[ch]), expected) << "lblCH(" << ch + 4 << ")";
    }
}

// The raw numbers are chosen at the edges of each format: negatives, zero, and the largest 16-bit
// and 32-bit values. Only channel index 0 is connected, which separates the temperature, blank
// without a connection, from the values that are shown regardless.
TEST_F(SnapshotDisplayTest, ChannelValuesAndTheirFormats) {
    s.StatusFlags[0] = 1; // CH1 connected, the others not
    // Marks a channel that is not connected as irradiating, so the START button check below shows
    // that the button follows this flag alone.
    s.StatusFlags[4 + 2] = 1;
    s.Step = {3, 0, 10, -1};
    // Held in tenths and shown as whole units with the fraction cut off, not rounded: 125 gives
    // "12", -5 gives "0", -15 gives "-1" and 32767 gives "3276".
    s.StepTime = {125, -5, -15, 32767};
    s.Rate = {100, 0, 55, -3};
    // Tenths again, but shown with one decimal. The first two channels hold the same 253, yet only
    // the connected one may show "25.3"; the other label must be empty.
    s.Temperature = {253, 253, 0, -4};
    // Tenths with one decimal and no loss at the top of the 32-bit range: 2147483647 must read
    // "214748364.7", a last digit that single precision floating point could not keep.
    s.ReplaceTime = {200000, 0, -25, 2147483647};
    s.RemainTime = {5, 199999, 0, 15};
    s.AccumTime = {123456, 1, 99, 0};
    Show();

    struct Expect {
        QLabel* label;
        const char* text;
    };
    const Expect expected[] = {
        {monitor->Ui().lblStep[0], "3"},          {monitor->Ui().lblStep[3], "-1"},
        {monitor->Ui().lblTime[0], "12"},         {monitor->Ui().lblTime[1], "0"},
        {monitor->Ui().lblTime[2], "-1"},         {monitor->Ui().lblTime[3], "3276"},
        {monitor->Ui().lblMRate[0], "100"},       {monitor->Ui().lblMRate[3], "-3"},
        {monitor->Ui().lblTemp[0], "25.3"},       {uv->Ui().lblTemp[0], "25.3"},
        {monitor->Ui().lblTemp[1], ""},           {uv->Ui().lblTemp[1], ""},
        {monitor->Ui().lblWarnSet[0], "20000.0"}, {monitor->Ui().lblWarnSet[1], "0.0"},
        {monitor->Ui().lblWarnSet[2], "-2.5"},    {monitor->Ui().lblWarnSet[3], "214748364.7"},
        {monitor->Ui().lblWarn[0], "0.5"},        {monitor->Ui().lblWarn[1], "19999.9"},
        {monitor->Ui().lblAllTime[0], "12345.6"}, {monitor->Ui().lblAllTime[2], "9.9"},
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(e.label->text(), QString::fromUtf8(e.text))
            << e.label->objectName().toStdString();
    }
    for (int ch = 0; ch < 4; ++ch) {
        // The START buttons of the channels begin at index 1, hence ch + 1. The irradiating
        // channel, index 2, therefore lights btnStart[3].
        EXPECT_EQ(ui::Background(monitor->Ui().btnStart[ch + 1]),
                  ch == 2 ? ui::kLightCyan : ui::ButtonFace())
            << "START" << ch + 1;
    }

    // A channel that disconnects loses its temperature.
    s.StatusFlags[0] = 0;
    // Temperature[0] is still 253 here, so the empty text can come only from the cleared
    // connection flag.
    Show();
    EXPECT_EQ(monitor->Ui().lblTemp[0]->text(), QString());
    EXPECT_EQ(uv->Ui().lblTemp[0]->text(), QString());
}

TEST_F(SnapshotDisplayTest, TheTypeIsClampedInTheSnapshotAndShownOnBothPages) {
    struct Case {
        int16_t type;
        int16_t shown;
    };
    // The valid range is 0 to 15: 20 is pulled down to 15, -1 up to 0, and values inside the
    // range, 15 included, pass unchanged.
    for (const Case& c : {Case{20, 15}, Case{-1, 0}, Case{3, 3}, Case{15, 15}}) {
        s.ActiveType = c.type;
        Show();
        const QString text = QStringLiteral("TYPE : %1").arg(c.shown);
        EXPECT_EQ(monitor->Ui().lblNowType->text(), text) << c.type;
        EXPECT_EQ(uv->Ui().lblNowType2->text(), text) << c.type;
        // The correction must be written back and not merely drawn, so that code reading
        // ActiveType later sees the same number as the operator.
        EXPECT_EQ(s.ActiveType, c.shown) << "the snapshot holds the clamped TYPE";
    }
}

TEST_F(SnapshotDisplayTest, TemperatureCaptionsFollowTheUnitAndTheHiddenLabels) {
    s.TemperatureUnit = 1;
    Show();
    EXPECT_EQ(monitor->Ui().lblTemp1->text(), QStringLiteral("現在温度(F)"));
    EXPECT_EQ(uv->Ui().lblTemp3->text(), QStringLiteral("現在温度(F)"));

    // The caption comes from a hidden label that holds the translated text. Changing that label
    // before the next Show must reach both pages, which proves that the text is fetched at each
    // display and not fixed in code.
    window->Messages().lblTempC->setText(QStringLiteral("Temp (C)"));
    s.TemperatureUnit = 0;
    Show();
    EXPECT_EQ(monitor->Ui().lblTemp1->text(), QStringLiteral("Temp (C)"));
    EXPECT_EQ(uv->Ui().lblTemp3->text(), QStringLiteral("Temp (C)"));
}

// Each case raises a set of flags and expects one code for the channel, so the cases with two
// flags for a channel settle which one wins. The UV check page must mirror the text and both
// colours of the monitor page.
TEST_F(SnapshotDisplayTest, ErrorNumbersByPrecedence) {
    struct Case {
        int ch;
        std::vector<int> flags;
        const char* text;
    };
    // A flag belongs to channel index flag % 4, so 5 and 29 both concern index 1. Precedence does
    // not simply follow the code number: flag 0 gives E10 although 16 is set as well, while 19
    // gives E00 ahead of 23. In {15, 31} only 31 has a number, E60.
    const Case cases[] = {
        {0, {0, 16}, "E10"},   {1, {5, 29}, "E40"}, {2, {10}, "E50"}, {3, {19, 23}, "E00"},
        {0, {20}, "E30"},      {1, {25}, "E20"},    {2, {30}, "E60"}, {3, {15, 31}, "E60"},
        {3, {15}, " - "},      // entries 12..15 carry no number
        {0, {1, 2, 3}, " - "}, // other channels' flags
    };
    for (const Case& c : cases) {
        // Flags of the previous case would otherwise stay set and could win by precedence over the
        // ones under test.
        s.ErrorFlags = {};
        for (int flag : c.flags) {
            s.ErrorFlags[flag] = 1;
        }
        Show();
        QLabel* shown = monitor->Ui().lblErr[c.ch];
        // The text " - " stands for no error and must come with the ordinary window colours; a
        // code is drawn white on red.
        const bool error = QString::fromLatin1(c.text) != QStringLiteral(" - ");
        EXPECT_EQ(shown->text(), QString::fromLatin1(c.text)) << "CH" << c.ch + 1;
        EXPECT_EQ(ui::Background(shown), error ? ui::kRed : ui::WindowBackground()) << c.text;
        EXPECT_EQ(ui::Foreground(shown), error ? ui::kWhite : ui::WindowText()) << c.text;
        QLabel* copy = uv->Ui().lblErr[c.ch];
        EXPECT_EQ(copy->text(), shown->text());
        EXPECT_EQ(ui::Background(copy), ui::Background(shown));
        EXPECT_EQ(ui::Foreground(copy), ui::Foreground(shown));
    }
}

TEST_F(SnapshotDisplayTest, RunModeAndCheckButtons) {
    struct Case {
        int16_t calibState;
        int16_t checkMode;
        const char* mode;
    };
    // Calibration state 1 takes precedence over check mode, so {1, 1} reads "CALIB". State 2 does
    // not count as calibrating, which lets "UV-CHK" through in the third case.
    for (const Case& c :
         {Case{1, 1, "CALIB"}, Case{1, 0, "CALIB"}, Case{2, 1, "UV-CHK"}, Case{0, 0, "AUTO"}}) {
        s.CalibState = c.calibState;
        s.StatusFlags[24] = c.checkMode;
        Show();
        EXPECT_EQ(window->Ui().lblRunMode->text(), QString::fromLatin1(c.mode));
        // The two buttons are independent of the precedence in the mode text: with {1, 1} the text
        // is "CALIB", yet the check button is lit as well as the calibration button.
        EXPECT_EQ(ui::Background(uv->Ui().btnChk), c.checkMode ? ui::kLightCyan : ui::ButtonFace())
            << c.mode;
        EXPECT_EQ(ui::Background(uv->Ui().btnTuning),
                  c.calibState == 1 ? ui::kLightCyan : ui::ButtonFace())
            << c.mode;
    }
}

TEST_F(SnapshotDisplayTest, ReadyBusyAndInterlockLamps) {
    struct Case {
        int16_t ready;
        int16_t outputMode;
        int16_t interlock;
        std::array<int16_t, 4> channelReady;
        std::array<int16_t, 4> channelBusy;
        // Index 0 is the overall ready lamp; indexes 1 to 4 are the channels 0 to 3.
        std::array<const char*, 5> texts;
    };
    // Output mode 0 makes the channel lamps show ChannelReady, mode 2 makes them show ChannelBusy,
    // while the first lamp stays with the ready flag in both. The two arrays differ in their first
    // two channels, so a lamp fed from the wrong one is caught.
    const Case cases[] = {
        {1,
         0,
         1,
         {1, 0, 1, 0},
         {0, 1, 1, 0},
         {"READY ON", "READY ON", "READY OFF", "READY ON", "READY OFF"}},
        {0,
         2,
         0,
         {1, 0, 1, 0},
         {0, 1, 1, 0},
         {"READY OFF", "BUSY OFF", "BUSY ON", "BUSY ON", "BUSY OFF"}},
    };
    SettingsPage* settings = window->settingsPage();
    for (const Case& c : cases) {
        s.StatusFlags[26] = c.ready;
        s.OutputMode = c.outputMode;
        s.Interlock = c.interlock;
        s.ChannelReady = c.channelReady;
        s.ChannelBusy = c.channelBusy;
        Show();
        for (int k = 0; k < 5; ++k) {
            const QString text = QString::fromLatin1(c.texts[k]);
            EXPECT_EQ(monitor->Ui().lblReady[k]->text(), text) << "lblReady(" << k << ")";
            EXPECT_EQ(ui::Background(monitor->Ui().lblReady[k]),
                      text.endsWith(QStringLiteral(" ON")) ? ui::kCyan : ui::ButtonFace())
                << "lblReady(" << k << ")";
        }
        EXPECT_EQ(settings->Ui().lblMoniLock->text(),
                  c.interlock ? QStringLiteral("INTERLOCK ON") : QStringLiteral("INTERLOCK OFF"));
        EXPECT_EQ(ui::Background(settings->Ui().lblMoniLock),
                  c.interlock ? ui::kCyan : ui::ButtonFace());
    }
}

TEST_F(SnapshotDisplayTest, IntensitiesFollowTheRangeAndTheTypesSteps) {
    s.CheckPower = 1234;
    s.TuningRate = 87;
    for (int j = 0; j < 10; ++j) {
        // Steps get distinct values, 5, 105 up to 905 in hundredths, so a label showing its
        // neighbour's step fails. The trailing 5 also makes the one-decimal format round.
        s.TuningPowers[j] = static_cast<int16_t>(100 * j + 5);
        s.TuningRates[j] = static_cast<int16_t>(90 + j);
    }
    struct Case {
        int16_t range;
        int16_t type;
        const char* check;
        const char* step1Power;
        const char* step1Rate;
        const char* step10Power;
        const char* step10Rate;
    };
    // Ranges 0 and 1 with TYPE 0 show the single check reading and tuning rate at step 1 and
    // dashes elsewhere. With TYPE 5 the step arrays are shown instead. Range 0 gives two decimals,
    // ranges 1 and 3 give one: 905 reads "9.05" or, rounded, "9.1".
    const Case cases[] = {
        {0, 0, "12.34", "12.34", "87", "-  ", "-  "},
        {1, 0, "12.3", "12.3", "87", "-  ", "-  "},
        {0, 5, "12.34", "0.05", "90", "9.05", "99"},
        {3, 5, "12.3", "0.1", "90", "9.1", "99"},
    };
    for (const Case& c : cases) {
        s.CheckRange = c.range;
        s.ActiveType = c.type;
        Show();
        EXPECT_EQ(uv->Ui().lblChkMon->text(), QString::fromLatin1(c.check));
        EXPECT_EQ(uv->Ui().lblTuningMonPwr[0]->text(), QString::fromLatin1(c.step1Power));
        EXPECT_EQ(uv->Ui().lblTuningMonRate[0]->text(), QString::fromLatin1(c.step1Rate));
        for (int j = 1; j < 9; ++j) {
            const QString rate = c.type == 0 ? QStringLiteral("-  ") : QString::number(90 + j);
            EXPECT_EQ(uv->Ui().lblTuningMonRate[j]->text(), rate) << "STEP" << j + 1;
            if (c.type == 0) {
                EXPECT_EQ(uv->Ui().lblTuningMonPwr[j]->text(), QStringLiteral("-  "));
            }
        }
        EXPECT_EQ(uv->Ui().lblTuningMonPwr[9]->text(), QString::fromLatin1(c.step10Power));
        EXPECT_EQ(uv->Ui().lblTuningMonRate[9]->text(), QString::fromLatin1(c.step10Rate));
    }
    // Relies on the last case, range 3 with TYPE 5, still being displayed: step 5 holds 405, which
    // is 4.05 and rounds up to "4.1".
    EXPECT_EQ(uv->Ui().lblTuningMonPwr[4]->text(), QStringLiteral("4.1"));
}

TEST_F(SnapshotDisplayTest, TargetBoxesFollowTheTypeAndLockWhileCalibrating) {
    GoOnline(); // every box enabled
    const std::vector<bool> all(10, true);
    const std::vector<bool> none(10, false);
    std::vector<bool> first(10, false);
    first[0] = true;
    struct Case {
        int16_t type;
        int16_t calibState;
        std::vector<bool> enabled;
    };
    // TYPE 0 leaves only the first box open, other types open all ten, and calibration state 1
    // locks every box whatever the type. The unlocked cases after a locked one check that the lock
    // is lifted again; state 2 does not lock.
    const Case cases[] = {{0, 0, first}, {5, 0, all},   {5, 1, none},
                          {0, 1, none},  {0, 0, first}, {7, 2, all}};
    for (const Case& c : cases) {
        s.ActiveType = c.type;
        s.CalibState = c.calibState;
        Show();
        EXPECT_EQ(TargetBoxesEnabled(), c.enabled)
            << "TYPE " << c.type << " calib " << c.calibState;
    }
    window->GoOffline();
}

TEST_F(SnapshotDisplayTest, ATickShowsTheControllersState) {
    GoOnline();
    // The error is raised in the simulated controller, not in the snapshot, so it must travel
    // through a real status read to reach the labels. Its channel number counts from 1, hence
    // index 2 below.
    ASSERT_TRUE(port.Command("error 3 E50"));
    window->Cycle().Tick();
    window->Line().Settle();
    EXPECT_EQ(monitor->Ui().lblErr[2]->text(), QStringLiteral("E50"));
    EXPECT_EQ(uv->Ui().lblErr[2]->text(), QStringLiteral("E50"));
    EXPECT_EQ(ui::Background(monitor->Ui().lblStat[0]), Swatch(kLedConnected));
    EXPECT_EQ(monitor->Ui().lblNowType->text(), QStringLiteral("TYPE : 0"));
    EXPECT_EQ(window->Ui().lblRunMode->text(), QStringLiteral("AUTO"));
    EXPECT_EQ(monitor->Ui().lblTemp[0]->text(), QStringLiteral("25.0"));
    EXPECT_TRUE(messages.empty());
    window->GoOffline();
}

// ---- The error code list ---------------------------------------------------------------------

class ErrorListTest : public ConsoleFixture {
protected:
    // Hidden lists are left out because a closed window can remain among the top-level widgets
    // until Qt destroys it.
    std::vector<frmErrorMsg*> Lists() const {
        std::vector<frmErrorMsg*> lists;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* list = qobject_cast<frmErrorMsg*>(w); list != nullptr && list->isVisible()) {
                lists.push_back(list);
            }
        }
        return lists;
    }
};

TEST_F(ErrorListTest, OneToolWindowWithKeyedLinesInTheirOrder) {
    window->monitorPage()->Ui().btnMsg->click();
    const std::vector<frmErrorMsg*> lists = Lists();
    ASSERT_EQ(lists.size(), 1u);
    frmErrorMsg* list = lists[0];
    EXPECT_EQ(list->windowTitle(), QStringLiteral("BrivonKT70"));
    EXPECT_EQ(list->windowType(), Qt::Tool);
    EXPECT_FALSE(list->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(list->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(list->isModal());
    EXPECT_TRUE(window->isEnabled()) << "not modal";

    struct Line {
        int index;
        const char* tag;
        // Null where only the tag, the position and the replaced placeholder are checked.
        const char* text; // from the language file
    };
    // The rows stand in the order expected on screen from top to bottom, which is not the order of
    // the label indexes: an entry is followed by its second line, index 3 by 19 and 0 by 10.
    const Line lines[] = {
        {3, "6000", " -  : ｴﾗｰ無し"},
        {19, "6100", "正常に動作しています。"},
        {0, "6010", "E00 : ｲﾝﾀｰﾛｯｸ緊急停止（照射時ｲﾝﾀｰﾛｯｸ接点が開放された）"},
        {10, "6110", "インターロック接点を閉じてから、RESET でエラーを解除してください。"},
        {1, "6011", "E01 : 照射未完了ｴﾗｰ（照射途中停止され照射未完了）"},
        {11, "6111", nullptr},
        {2, "6012", nullptr},
        {12, "6112", nullptr},
        {4, "6013", nullptr},
        {13, "6113", nullptr},
        {5, "6014", nullptr},
        {14, "6114", nullptr},
        {6, "6015", nullptr},
        {15, "6115", nullptr},
        {7, "6016", nullptr},
        {16, "6116", nullptr},
        {8, "6020", nullptr},
        {17, "6120", nullptr},
        {9, "6021", "E99 : 通信ｴﾗｰ（通信時間ﾀｲﾑｵｰﾊﾞｰ）"},
        {18, "6121", "通信ケーブルとポート設定を確認してから、もう一度オンラインにしてください。"},
    };
    // Starts below any possible position so that a first label at 0 passes; after that, each label
    // must lie strictly lower than the one before.
    int lastTop = -1;
    for (const Line& line : lines) {
        QLabel* label = list->findChild<QLabel*>(ui::ControlName("lblStat", line.index));
        ASSERT_NE(label, nullptr) << line.index;
        // The label found by its object name and the one in the array must be the same widget, so
        // both ways of reaching it agree.
        EXPECT_EQ(label, list->lblStat[line.index]);
        EXPECT_EQ(ui::Tag(label), QString::fromLatin1(line.tag));
        if (line.text != nullptr) {
            EXPECT_EQ(label->text(), QString::fromUtf8(line.text));
        }
        EXPECT_NE(label->text(), QStringLiteral("EEE")) << "filled by the language file";
        EXPECT_GT(label->geometry().top(), lastTop) << "lblStat(" << line.index << ")";
        lastTop = label->geometry().top();
    }
}

TEST_F(ErrorListTest, ASecondPressBringsTheOpenListToTheFront) {
    window->monitorPage()->Ui().btnMsg->click();
    ASSERT_EQ(Lists().size(), 1u);
    frmErrorMsg* first = Lists()[0];
    // Takes the activation away from the list first; otherwise the later check would pass even if
    // the second press did nothing.
    QApplication::setActiveWindow(window.get());
    ASSERT_NE(QApplication::activeWindow(), first);

    window->monitorPage()->Ui().btnMsg->click();
    QApplication::processEvents();
    ASSERT_EQ(Lists().size(), 1u);
    // The same pointer shows that the open window was reused and not closed and replaced.
    EXPECT_EQ(Lists()[0], first);
    EXPECT_EQ(QApplication::activeWindow(), first);

    // Closed by its own close box, the next press opens a new one.
    first->close();
    QApplication::processEvents();
    EXPECT_TRUE(Lists().empty());
    window->monitorPage()->Ui().btnMsg->click();
    EXPECT_EQ(Lists().size(), 1u);
}

TEST_F(ErrorListTest, TheMainWindowsEndingClosesTheList) {
    window->monitorPage()->Ui().btnMsg->click();
    ASSERT_EQ(Lists().size(), 1u);
    EXPECT_TRUE(window->close());
    // Checked without processing events first, so the list must already be hidden when close()
    // returns.
    EXPECT_TRUE(Lists().empty());
}

} // namespace
} // namespace kt70::test
