// The strips above the pages: the alarms of the status read while online and in the window
// title, the last known state after the line failed, going online again from it or by itself
// without a flood of messages, and the closing question's line about channels left on.

#include "AlarmBanner.h"
#include "ChannelWidgets.h"
#include "ConsoleFixture.h"
#include "ErrorListWindow.h"
#include "FaultBanner.h"
#include "LastRead.h"
#include "LocalClock.h"
#include "MonitorCycle.h"
#include "MonitorPage.h"
#include "SettingsPage.h"
#include "UiKit.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <functional>
#include <optional>
#include <vector>

namespace kt70::test {
namespace {

using namespace snapshot_flag;

// The shipped language files themselves are read here, so a caption changed there has to be
// changed in the expected texts below.
const LanguageFile kJapanese{KT70_SOURCE_DIR "/lang/BrivonKT70.lng"};
const LanguageFile kEnglish{KT70_SOURCE_DIR "/lang/BrivonKT70.en.lng"};

// In pixels this is 465 x 557: (6980 + 7) / 15 and (8360 + 7) / 15, both cut to whole numbers.
const QSize kDesigned(ui::Px(6980), ui::Px(8360));

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Every LED plugged in, nothing running, no alarm.
MonitorSnapshot Plugged() {
    MonitorSnapshot s;
    for (int ch = 0; ch < 4; ++ch) {
        // A cleared flag reads as an unplugged LED and would add its own text for the channel, so
        // all four are set to start from an empty banner.
        s.StatusFlags[static_cast<size_t>(kConnected + ch)] = 1;
    }
    return s;
}

// The index is the start of a group of flags plus the channel counted from zero: 8 + 0 is E50 of
// CH1, 16 + 2 is E00 of CH3.
void Set(std::array<int16_t, 32>& flags, int at) {
    flags[static_cast<size_t>(at)] = 1;
}

// ---- The words -------------------------------------------------------------------------------

TEST(BannerWords, AlarmsNameEachChannelInEitherLanguage) {
    // Each case changes one plugged snapshot and compares three texts. The banner's text is
    // checked in both languages; the title's is checked in Japanese and is shorter, leaving out
    // the error's name, the irradiation and unplugged LEDs.
    struct Case {
        const char* name;
        std::function<void(MonitorSnapshot&)> set;
        const char* ja;
        const char* en;
        const char* title; // Japanese
    };
    const Case cases[] = {
        {"none", [](MonitorSnapshot&) {}, "", "", ""},
        {"an error", [](MonitorSnapshot& s) { Set(s.ErrorFlags, 8 + 0); }, "CH1 E50", "CH1 E50",
         "CH1 E50"},
        {"the error the error list names", [](MonitorSnapshot& s) { Set(s.ErrorFlags, 16 + 2); },
         "CH3 E00 ｲﾝﾀｰﾛｯｸ緊急停止", "CH3 E00 Interlock emergency stop", "CH3 E00"},
        {"two errors of one channel",
         [](MonitorSnapshot& s) {
             // Offset 0 stands for E10 and offset 8 for E50. Both belong to CH1, which is named
             // once; the banner joins the codes with " / ", the title with a space.
             Set(s.ErrorFlags, 0 + 0);
             Set(s.ErrorFlags, 8 + 0);
         },
         "CH1 E10 / E50", "CH1 E10 / E50", "CH1 E10 E50"},
        {"a warning beside the irradiation",
         [](MonitorSnapshot& s) {
             // The irradiation is set first yet expected second: within a channel the warning
             // leads.
             Set(s.StatusFlags, kIrradiating + 1);
             s.WarnFlags[kTemperatureWarning + 1] = 1;
         },
         "CH2 温度警告 / 照射中", "CH2 Temp. warning / Irradiating", "CH2 温度警告"},
        {"the second warning of an idle channel",
         [](MonitorSnapshot& s) { s.WarnFlags[kSecondWarning + 1] = 1; }, "CH2 第2警告",
         "CH2 Other warning", "CH2 第2警告"},
        {"an unplugged LED, no alarm in the title",
         [](MonitorSnapshot& s) { s.StatusFlags[kConnected + 3] = 0; }, "CH4 未接続",
         "CH4 Not connected", ""},
        {"three channels",
         [](MonitorSnapshot& s) {
             // Covers the separators between channels, "  |  " in the banner and ", " in the
             // title, and shows that CH4 drops out of the title without leaving a separator
             // behind.
             Set(s.ErrorFlags, 8 + 0);
             Set(s.StatusFlags, kIrradiating + 1);
             s.WarnFlags[kTemperatureWarning + 1] = 1;
             s.StatusFlags[kConnected + 3] = 0;
         },
         "CH1 E50  |  CH2 温度警告 / 照射中  |  CH4 未接続",
         "CH1 E50  |  CH2 Temp. warning / Irradiating  |  CH4 Not connected",
         "CH1 E50, CH2 温度警告"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh snapshot for each case, so no flag carries over from the one before.
        MonitorSnapshot s = Plugged();
        c.set(s);
        EXPECT_EQ(AlarmText(kJapanese, s), U(c.ja));
        EXPECT_EQ(AlarmText(kEnglish, s), U(c.en));
        EXPECT_EQ(TitleAlarmText(kJapanese, s), U(c.title));
    }
}

// The name of an error is taken from a line of the language file. When that line does not have the
// expected form, the banner must fall back to the code and not show a piece of the line.
TEST(BannerWords, AnErrorListLineOfAnotherFormNamesTheCodeAlone) {
    TempFolder folder;
    MonitorSnapshot s = Plugged();
    Set(s.ErrorFlags, 16 + 0); // E00
    // One line has no colon, one puts the code last, and one starts with a longer code that merely
    // begins with E00.
    for (const char* line : {"E00 ｲﾝﾀｰﾛｯｸ緊急停止", "ｲﾝﾀｰﾛｯｸ緊急停止 : E00", "E001 : x"}) {
        const LanguageFile odd(
            folder.Write("odd.lng", std::string("[LNG]\n0000=JPN\n[CAP]\n6010=") + line + "\n"));
        EXPECT_EQ(AlarmText(odd, s), QStringLiteral("CH1 E00")) << line;
    }
}

TEST(BannerWords, WhatRanAtTheLastReadInEitherLanguage) {
    // Made from local clock values, which the expected texts repeat as 11:07:21.
    const WallClock::time_point at = LocalTimeOf(2026, 12, 13, 11, 7, 21);
    struct Case {
        const char* name;
        std::function<void(MonitorSnapshot&)> set; // none: nothing was read
        const char* ja;
        const char* en;
        const char* exitEn; // the closing question's line
    };
    const Case cases[] = {
        {"two irradiating",
         [](MonitorSnapshot& s) {
             // Offsets 0 and 2 are CH1 and CH3.
             Set(s.StatusFlags, kIrradiating + 0);
             Set(s.StatusFlags, kIrradiating + 2);
         },
         "CH1, CH3 は 11:07:21 の時点で照射中でした — まだ照射しているかもしれません",
         "CH1, CH3 were irradiating at 11:07:21 — they may still be on",
         "On at the last read (11:07:21): CH1, CH3. After the exit they keep irradiating, "
         "unmonitored."},
        {"one irradiating, one operating, one irradiating and operating",
         [](MonitorSnapshot& s) {
             // CH1 both irradiates and operates but is expected just once, in the irradiating
             // line; CH4, which only operates, gets a line of its own. The closing question merges
             // both kinds into CH1, CH2, CH4. The flags are set out of order, so the lists must
             // follow the channel numbers.
             Set(s.StatusFlags, kIrradiating + 1);
             Set(s.StatusFlags, kOperating + 3);
             Set(s.StatusFlags, kIrradiating + 0);
             Set(s.StatusFlags, kOperating + 0);
         },
         "CH1, CH2 は 11:07:21 の時点で照射中でした — まだ照射しているかもしれません\n"
         "CH4 は 11:07:21 の時点で動作中でした — まだ動作しているかもしれません",
         "CH1, CH2 were irradiating at 11:07:21 — they may still be on\n"
         "CH4 was operating at 11:07:21 — it may still be running",
         "On at the last read (11:07:21): CH1, CH2, CH4. After the exit they keep irradiating, "
         "unmonitored."},
        {"nothing on", [](MonitorSnapshot&) {},
         "11:07:21 の時点で照射中・動作中のチャンネルはありませんでした",
         "No channel was irradiating or operating at 11:07:21", ""},
        {"nothing read", nullptr, "状態をまだ一度も読み取っていません",
         "No status has been read yet", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<LastRead> last;
        // An empty function leaves the optional empty, meaning no read at all. The "nothing on"
        // case has a function that does nothing, so it yields a read with no channel running; the
        // two must give different sentences.
        if (c.set) {
            last = LastRead{Plugged(), at};
            c.set(last->snapshot);
        }
        EXPECT_EQ(RunningAtLastRead(kJapanese, last), U(c.ja));
        EXPECT_EQ(RunningAtLastRead(kEnglish, last), U(c.en));
        // The closing line is compared in English here; its Japanese form is checked through the
        // real question in the last test.
        EXPECT_EQ(UnmonitoredAfterExit(kEnglish, last), U(c.exitEn));
    }
}

// ---- The console -----------------------------------------------------------------------------

class BannerTest : public ConsoleFixture {
protected:
    AlarmBanner& Alarm() const { return *window->alarmBanner(); }
    FaultBanner& Fault() const { return *window->faultBanner(); }
    MonitorPage& Monitor() const { return *window->monitorPage(); }
    // The widget the page frames sit on, reached through the first page because its geometry is
    // what the banners push down.
    QWidget& Client() const { return *window->Ui().Frame[1]->parentWidget(); }

    // Runs one monitor cycle by a direct call, so the tests need not wait for a timer, and settles
    // the line before anything is checked.
    void Tick() {
        window->Cycle().Tick();
        window->Line().Settle();
    }

    /// Starts the channels (1..4) from the monitor page, one tick each, as the operator does.
    void Start(std::initializer_list<int> channels) {
        for (int ch : channels) {
            // The buttons are indexed by the channel number itself, unlike the snapshot's flags,
            // which count channels from zero.
            Monitor().Ui().btnStart[static_cast<size_t>(ch)]->click();
            Tick();
        }
    }

    /// Every page lies whole in the client area, at its designed width.
    void ExpectPagesWhole() {
        EXPECT_EQ(Client().width(), kDesigned.width());
        // A frame's geometry is in its parent's coordinates, the same ones Client().rect() uses,
        // so the two can be compared directly.
        for (int k = 1; k <= 4; ++k) {
            EXPECT_TRUE(Client().rect().contains(window->Ui().Frame[k]->geometry())) << k;
        }
    }

    /// The banner lies above the client area, and the window is taller by its height; each of
    /// its lines shows whole.
    void ExpectAboveTheDesignedControls(const QWidget& banner) {
        EXPECT_TRUE(banner.isVisible());
        for (const QLabel* label : banner.findChildren<QLabel*>()) {
            if (label->isVisible()) {
                // heightForWidth tells how tall the text gets when wrapped at the label's present
                // width; a lower label would cut off its last line.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->objectName().toStdString() << ": " << label->text().toStdString();
            }
        }
        // QRect::bottom() is the last row inside the rectangle. A banner 30 pixels high at the top
        // ends at 29, so a client area that touches it starts at 30 and passes.
        EXPECT_GT(Client().geometry().top(), banner.geometry().bottom());
        // The window must grow by the banner's height instead of taking it from the pages: a 30
        // pixel banner makes 557 into 587.
        EXPECT_EQ(window->height(), kDesigned.height() + banner.height());
        ExpectPagesWhole();
    }

    /// The offline tabs as the designed offline presentation has them.
    void ExpectDesignedOffline() {
        EXPECT_FALSE(window->IsOnline());
        // Index 1 is the offline tab strip and index 0 the online one; exactly one of them may
        // show.
        EXPECT_TRUE(window->Ui().tbsMenu[1]->isVisible());
        EXPECT_FALSE(window->Ui().tbsMenu[0]->isVisible());
        EXPECT_EQ(window->Ui().lblMonitor->text(), QStringLiteral("OFFLINE"));
    }

    // Asks the platform window, which holds the title after Qt has resolved "[*]".
    // QWidget::windowTitle() would still return the mark in its doubled form.
    QString Title() const { return window->windowHandle()->title(); }

    /// The messages shown that are not questions.
    std::vector<QString> Errors() const {
        std::vector<QString> errors;
        for (const ShownMessage& shown : messages) {
            if (shown.buttons == msg::kOkOnly) {
                errors.push_back(shown.text);
            }
        }
        return errors;
    }
};

// Runs the cases one after another in a single online session, so each must end with the alarm
// cleared and the window back at its designed size before the next begins.
TEST_F(BannerTest, TheAlarmOfEachReadStandsAboveEveryPageUntilItClears) {
    struct Case {
        const char* name;
        std::initializer_list<int> start;
        std::vector<std::string> commands;
        const char* text;
        const char* title;
        QColor background;
    };
    const Case cases[] = {
        {"an error", {}, {"error 1 E50"}, "⚠ CH1 E50", "⚠ CH1 E50 — BrivonKT70", ui::kRed},
        {"a warning",
         {},
         {"warn 2 temp"},
         "⚠ CH2 温度警告",
         "⚠ CH2 温度警告 — BrivonKT70",
         kSecondWarningColour},
        {"an unplugged LED",
         {},
         {"disconnect 4"},
         "⚠ CH4 未接続",
         "BrivonKT70",
         ui::WindowBackground()},
        {"irradiating with a warning",
         {2},
         {"warn 2 second"},
         "⚠ CH2 第2警告 / 照射中",
         "⚠ CH2 第2警告 — BrivonKT70",
         kSecondWarningColour},
    };
    GoOnline();
    Tick();
    // The baseline: online, all plugged in and nothing running, the banner has to be hidden, or
    // the checks in the loop would prove little.
    ASSERT_TRUE(Alarm().isHidden()) << "nothing to tell";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting comes before the commands, and each start includes a tick, so the channel is
        // already irradiating when its warning arrives.
        Start(c.start);
        for (const std::string& command : c.commands) {
            ASSERT_TRUE(port.Command(command));
        }
        Tick();
        EXPECT_EQ(Alarm().lblAlarm->text(), U(c.text));
        EXPECT_EQ(Title(), U(c.title));
        EXPECT_EQ(ui::Background(&Alarm()), c.background);
        ExpectAboveTheDesignedControls(Alarm());
        // A second read without a new command: the banner must neither vanish nor change while the
        // alarm persists.
        Tick();
        EXPECT_EQ(Alarm().lblAlarm->text(), U(c.text)) << "it stays while the alarm lasts";
        // Comparing addresses picks out the first case, so the walk over the pages is done once.
        if (&c == &cases[0]) {
            // Every page of the online strip shows it (the release of the AUTO page resets
            // the error afterwards).
            for (int tab : {0, 1, 2, 3}) {
                window->Ui().tbsMenu[0]->setCurrentIndex(tab);
                // Tabs count from 0 and page frames from 1, hence the + 1.
                EXPECT_TRUE(window->Ui().Frame[tab + 1]->isVisible());
                EXPECT_TRUE(Alarm().isVisible()) << "page " << tab + 1;
            }
        }

        // Cleared on the controller: the next read takes it away, and out of the title.
        ASSERT_TRUE(port.Command("clear"));
        // Clearing removes the alarm, and the stop ends what the case started, so the next case
        // begins with nothing running. It is clicked in every case, also where no channel was
        // started.
        Monitor().Ui().btnStop->click();
        Tick();
        EXPECT_TRUE(Alarm().isHidden());
        EXPECT_EQ(Title(), QStringLiteral("BrivonKT70"));
        EXPECT_EQ(window->size(), kDesigned);
        ExpectPagesWhole();
    }
    // No case may have raised a message box; alarms are told by the banner and the title alone.
    EXPECT_TRUE(messages.empty());
}

TEST_F(BannerTest, AClickOnTheAlarmOpensTheErrorList) {
    GoOnline();
    ASSERT_TRUE(port.Command("error 3 E00"));
    Tick();
    EXPECT_EQ(Alarm().lblAlarm->text(), U("⚠ CH3 E00 ｲﾝﾀｰﾛｯｸ緊急停止"));
    // The click goes to the banner widget itself, not to the label that shows the text.
    QTest::mouseClick(&Alarm(), Qt::LeftButton);
    bool listed = false;
    // The click hands back no window, so the list is looked for among the top-level widgets. It
    // has to be visible, as one that merely exists would not show that it opened.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        listed = listed || (qobject_cast<frmErrorMsg*>(w) != nullptr && w->isVisible());
    }
    EXPECT_TRUE(listed);
}

TEST_F(BannerTest, TheTitleShowsTheAlarmInFrontOfWhateverTitleTheWindowGets) {
    GoOnline();
    ASSERT_TRUE(port.Command("error 1 E50"));
    Tick();
    // A file name that holds the window's unsaved-changes mark shows as it is.
    ASSERT_TRUE(document.SaveSettingsFile(folder.Path("a[*].bk7")));
    // No tick runs between the save and this check, so the alarm must be put in front when the
    // title changes, not at the next read.
    EXPECT_EQ(Title(), QStringLiteral("⚠ CH1 E50 — a[*].bk7 - BrivonKT70"));
    ASSERT_TRUE(port.Command("clear"));
    Tick();
    EXPECT_EQ(Title(), QStringLiteral("a[*].bk7 - BrivonKT70"));
    // Offline nothing is known of the alarms.
    ASSERT_TRUE(port.Command("warn 4 temp"));
    Tick();
    // The alarm must really show before the window goes offline; otherwise its absence afterwards
    // would mean nothing.
    ASSERT_TRUE(Alarm().isVisible());
    window->Ui().mnuBkCommOffLine->trigger();
    EXPECT_TRUE(Alarm().isHidden());
    EXPECT_EQ(Title(), QStringLiteral("a[*].bk7 - BrivonKT70"));
}

TEST_F(BannerTest, AFailureWhileOnlineLeavesTheLastKnownStateAboveThePages) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* message;
        // Whether the fault banner is expected. It belongs to failures that end the online state
        // by themselves; when the operator chooses to go offline it stays away, even if the
        // release fails and shows a message.
        bool banner;
    };
    const Case cases[] = {
        {"a monitor tick", [this] { Tick(); }, "通信異常です。", true},
        {"a page read online", [this] { window->settingsPage()->Ui().btnRead[0]->click(); },
         "読み出しに失敗しました。", true},
        {"the operator goes offline, the release refused",
         [this] { window->Ui().mnuBkCommOffLine->trigger(); }, "通信異常です。", false},
        {"the operator goes offline", [this] { window->Ui().mnuBkCommOffLine->trigger(); }, nullptr,
         false},
    };
    GoOnline();
    // Started once, before the loop. The channels are left running while the console goes offline
    // and online again, so every case can expect CH1 and CH3.
    Start({1, 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before going online, so the messages counted below come from this case alone.
        messages.clear();
        GoOnline();
        Tick();
        // Kept from before the failure. The banner must give the time of this last good read, not
        // the time of the failed one.
        const std::optional<LastRead> last = window->LastStatusRead();
        ASSERT_TRUE(last.has_value());
        // The banner shows a clock time that may turn over during the failure. Reading the clock
        // before and after gives two candidates, such as 11:07:21 and 11:07:22, and either is
        // accepted below.
        const QString before = ClockText(WallClock::now());
        if (c.message != nullptr) {
            // Set after the good read above and cleared right after the failure, so one action
            // alone meets the fault.
            port.Faults().Set(ReplyFault::NoDollar);
        }
        c.fail();
        port.Faults().Clear();
        const QString after = ClockText(WallClock::now());

        // The designed offline presentation and its one message stay as they are.
        ExpectDesignedOffline();
        const std::vector<QString> errors = Errors();
        // Questions do not count here, since Errors() keeps only messages with a lone OK button.
        ASSERT_EQ(errors.size(), c.message != nullptr ? 1u : 0u);
        if (c.message != nullptr) {
            EXPECT_EQ(errors[0], U(c.message));
        }
        if (!c.banner) {
            EXPECT_TRUE(Fault().isHidden());
            EXPECT_EQ(window->size(), kDesigned);
            continue;
        }
        ExpectAboveTheDesignedControls(Fault());
        const QString failed = Fault().lblFault->text();
        const QString reason = window->Ui().lblReason->text();
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_TRUE(failed == U("⚠ ") + before + U(" に通信が途絶えました: ") + reason ||
                    failed == U("⚠ ") + after + U(" に通信が途絶えました: ") + reason)
            << failed.toStdString();
        EXPECT_EQ(Fault().lblLastState->text(),
                  U("CH1, CH3 は ") + ClockText(last->time) +
                      U(" の時点で照射中でした — まだ照射しているかもしれません"));
        EXPECT_TRUE(Fault().lblRetry->isHidden()) << "no automatic tries by default";
        EXPECT_FALSE(Fault().RetryTimer().isActive());
        // On both offline pages.
        for (int tab : {1, 0}) {
            window->Ui().tbsMenu[1]->setCurrentIndex(tab);
            EXPECT_TRUE(Fault().isVisible()) << "page " << tab + 1;
        }
    }
}

// Takes the banner through its two buttons: a refused reconnect, a successful one, and a dismissal
// after a second failure.
TEST_F(BannerTest, ReconnectGoesOnlineAsTheMenuDoesAndDismissTakesTheBannerAway) {
    GoOnline();
    port.Faults().Set(ReplyFault::NoDollar);
    Tick();
    ASSERT_TRUE(Fault().isVisible());
    // The failed tick gave the one message; the counts below build on it.
    ASSERT_EQ(messages.size(), 1u);

    // Still refused: the menu's message, and the banner stays.
    Fault().btnReconnect->click();
    EXPECT_FALSE(window->IsOnline());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, U("通信異常です。"));
    EXPECT_TRUE(Fault().isVisible());

    port.Faults().Clear();
    Fault().btnReconnect->click();
    EXPECT_TRUE(window->IsOnline());
    EXPECT_TRUE(Fault().isHidden());
    EXPECT_EQ(window->size(), kDesigned);
    // Still two: a reconnect that succeeds adds no message.
    EXPECT_EQ(messages.size(), 2u);
    // A further read after the reconnect shows that the console stays online and did not just
    // switch its display.
    Tick();
    EXPECT_TRUE(window->IsOnline());

    port.Faults().Set(ReplyFault::NoDollar);
    Tick();
    // The fault is gone before the dismissal, so the console staying offline below is not due to a
    // failing line.
    port.Faults().Clear();
    ASSERT_TRUE(Fault().isVisible());
    Fault().btnDismiss->click();
    EXPECT_TRUE(Fault().isHidden());
    EXPECT_EQ(window->size(), kDesigned);
    ExpectPagesWhole();
    EXPECT_FALSE(window->IsOnline()) << "dismissing changes nothing else";
}

TEST_F(BannerTest, WithReconnectOnTheConsoleTriesByItselfWithoutAFloodOfMessages) {
    // Written before going online, so the setting is in place when the line fails.
    folder.Write("BrivonKT70.ini", "[Comm]\nReconnect=1\n");
    GoOnline();
    Tick();
    port.Faults().Set(ReplyFault::Silence);
    Tick();
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_TRUE(Fault().isVisible());
    EXPECT_TRUE(Fault().RetryTimer().isActive());
    // In milliseconds, matching the 5 seconds named in the label's text.
    EXPECT_EQ(Fault().RetryTimer().interval(), 5000);
    EXPECT_TRUE(Fault().lblRetry->isVisible());
    EXPECT_EQ(Fault().lblRetry->text(), U("5 秒ごとに自動で再接続します"));

    // The operator works on the TYPE page meanwhile.
    window->Ui().tbsMenu[1]->setCurrentIndex(1);
    // Called directly so that the test does not wait for the five second timer.
    Fault().RetryNow();
    ExpectAboveTheDesignedControls(Fault()); // the banner grows with the try's line
    Fault().RetryNow();
    Fault().RetryNow();
    EXPECT_FALSE(window->IsOnline());
    EXPECT_EQ(messages.size(), 1u) << "a failed try shows no message";
    EXPECT_TRUE(window->Ui().Frame[2]->isVisible()) << "nor takes the operator's page away";
    const QStringList retry = Fault().lblRetry->text().split(QLatin1Char('\n'));
    // Three tries have failed by now, yet two lines are expected: the interval and the latest try.
    // Each try replaces the line of the one before.
    ASSERT_EQ(retry.size(), 2);
    EXPECT_TRUE(retry[1].startsWith(U("最後の再接続（"))) << retry[1].toStdString();
    EXPECT_TRUE(retry[1].endsWith(U("）: ") + window->Ui().lblReason->text()));
    EXPECT_TRUE(window->Ui().lblReason->text().startsWith(U("コントローラから応答がありません")));

    // The controller answers again, but a dialog waits for the operator: no try under it.
    port.Faults().Clear();
    {
        // The dialog lives in its own block. Its destructor ends the modal state, and the next
        // RetryNow is free to go through.
        QDialog dialog(window.get());
        dialog.setModal(true);
        dialog.show();
        // Makes sure the dialog really is modal at this moment. With the fault cleared, it is then
        // the one thing left that can hold the try back.
        ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
        Fault().RetryNow();
        EXPECT_FALSE(window->IsOnline());
    }
    Fault().RetryNow();
    EXPECT_TRUE(window->IsOnline());
    EXPECT_TRUE(Fault().isHidden());
    EXPECT_FALSE(Fault().RetryTimer().isActive());
    EXPECT_EQ(messages.size(), 1u);
    // Throws away the frames sent so far, so those found after the tick are the tick's own.
    TakeFrames();
    Tick();
    EXPECT_FALSE(TakeFrames().empty()) << "it reads again";
}

TEST_F(BannerTest, TheClosingQuestionSaysWhatGoesOnUnmonitored) {
    // Tries to close, answers No and returns the question's text. The list is emptied first, so
    // the one message counted is this question.
    const auto ask = [this] {
        messages.clear();
        answers = {7}; // No: the window stays
        EXPECT_FALSE(window->close());
        EXPECT_EQ(messages.size(), 1u);
        // A failed EXPECT does not end the function, so an empty list must not be indexed.
        return messages.empty() ? QString() : messages[0].text;
    };
    GoOnline();
    Tick();
    EXPECT_EQ(ask(), U("終了しますか？")) << "nothing on";

    Start({1, 3});
    // Built once, from the read that followed the last start, and used for both questions below.
    // The second use therefore also shows that a failed tick does not replace the last good read
    // or its time.
    const QString line = [this] {
        return U("最後の読み取り（") + ClockText(window->LastStatusRead()->time) +
               U("）で動作していたチャンネル: CH1, "
                 "CH3。終了すると監視されないまま照射を続けます。");
    }();
    EXPECT_EQ(ask(), U("終了しますか？\n") + line);

    // Offline after the line failed, the last read still tells.
    port.Faults().Set(ReplyFault::NoDollar);
    Tick();
    port.Faults().Clear();
    // Stops the test if the failed tick left the console online, since the question below is meant
    // for the offline state.
    ASSERT_FALSE(window->IsOnline());
    EXPECT_EQ(ask(), U("終了しますか？\n") + line);
}

} // namespace
} // namespace kt70::test
