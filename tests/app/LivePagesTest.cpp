// The monitor page and the UV check page: their controls, the LED legend, the check sub-pages,
// the UV check boxes and the part of the online and offline presentations they carry.

#include "ChannelWidgets.h"
#include "ConsoleFixture.h"
#include "MonitorPage.h"
#include "UiKit.h"
#include "UvCheckPage.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include <ostream>
#include <utility>
#include <vector>

// Texts in failure messages as text, not as bytes.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kt70::test {
namespace {

// The window after its start-up, with the Japanese language file applied: offline, the
// WorkingSet at its defaults.
class LivePagesTest : public ConsoleFixture {
protected:
    // Names the page a table row is looked up on. Control names are unique within a page only as
    // far as the tests check, so a row carries its page with it.
    enum Page { kMonitor, kUvCheck };

    // The casts are needed because the conditional operator wants one common type: MonitorPage*
    // and UvCheckPage* do not convert to each other, so both branches go to QWidget* first.
    QWidget* PageOf(Page page) const {
        return page == kMonitor ? static_cast<QWidget*>(monitor) : static_cast<QWidget*>(uv);
    }

    // The one control of that name on either page (the other pages may reuse a name).
    QWidget* Control(const QString& name) const {
        // The search goes through all levels below each page, so a control inside a frame or on a
        // hidden sub-page is found as well.
        QList<QWidget*> found = monitor->findChildren<QWidget*>(name);
        found += uv->findChildren<QWidget*>(name);
        // A function that returns a value cannot use ASSERT_EQ, so a wrong count is recorded and
        // the function goes on. It then returns null for no match or the first of several, and a
        // caller must test for null before using the result.
        EXPECT_EQ(found.size(), 1) << name.toStdString();
        return found.isEmpty() ? nullptr : found.front();
    }

    // Types into a box as the keyboard does, one key per character.
    static void Type(QLineEdit* box, const QString& keys) {
        // The events go straight to the box, without the focus and without waiting in the queue,
        // so its text can be checked as soon as this returns. The key code is Key_unknown
        // throughout: only the event's text says what was typed, which makes this unfit for
        // editing keys such as Backspace.
        for (QChar c : keys) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
        }
    }

    // These initialisers run while the test object is constructed, before SetUp(). They rely on
    // the ConsoleFixture constructor having created the window already; creating it in SetUp()
    // would leave nothing to ask here. The pointers are borrowed and are not deleted by this
    // class.
    MonitorPage* monitor = window->monitorPage();
    UvCheckPage* uv = window->uvCheckPage();
};

// Reads the visible text of a control whatever its class, so that one table can cover labels,
// buttons, frames and boxes. A control of another class gives a null QString, which compares equal
// to an empty one.
QString TextOf(const QWidget* control) {
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* group = qobject_cast<const QGroupBox*>(control)) {
        return group->title();
    }
    if (auto* box = qobject_cast<const QLineEdit*>(control)) {
        return box->text();
    }
    return QString();
}

// ---- Controls --------------------------------------------------------------------------------

TEST_F(LivePagesTest, ControlsCarryTheirNamesKeysAndTexts) {
    // One expected control: where it is, its object name, its language key and its text. A row
    // with a key expects the text of the language file; a row without one expects the text set by
    // the page itself.
    struct Row {
        Page page;
        const char* name;
        const char* tag; // empty: no key, the designed text stays
        const char* text;
    };
    // The texts are those the operator sees with the Japanese language file.
    const std::vector<Row> rows = {
        {kMonitor, "Frame6(0)", "4000", "LED状態"},
        {kMonitor, "Label44(0)", "4001", "未接続"},
        {kMonitor, "Label42(0)", "4002", "接続"},
        {kMonitor, "Label40(2)", "4003", "照射中"},
        {kMonitor, "Label40(4)", "4004", "第2警告"},
        {kMonitor, "Label40(0)", "4005", "温度警告"},
        {kMonitor, "lblNowType", "", "TYPE : 0"},
        {kMonitor, "lblStat(0)", "", "CH1"},
        {kMonitor, "lblStat(3)", "", "CH4"},
        {kMonitor, "Label28(0)", "5100", "STEP"},
        {kMonitor, "Label29(0)", "5101", "TIME"},
        {kMonitor, "Label30(0)", "5102", "UV.PWR"},
        {kMonitor, "lblTemp1", "4101", "現在温度(C)"},
        {kMonitor, "Label47(4)", "4109", "交換設定時間"},
        {kMonitor, "Label47(2)", "4102", "交換残り時間"},
        {kMonitor, "Label46(1)", "4103", "ERROR No."},
        {kMonitor, "Label23(0)", "4104", "累積照射時間"},
        {kMonitor, "lblStep(0)", "", ""},
        {kMonitor, "lblTime(1)", "", ""},
        {kMonitor, "lblMRate(2)", "", ""},
        {kMonitor, "lblTemp(3)", "", ""},
        {kMonitor, "lblWarnSet(0)", "", ""},
        {kMonitor, "lblWarn(1)", "", ""},
        {kMonitor, "lblErr(2)", "", " - "},
        {kMonitor, "lblAllTime(3)", "", ""},
        {kMonitor, "lblReady(0)", "", "READY OFF"},
        {kMonitor, "lblReady(4)", "", "READY OFF"},
        // ALL has no key: 5200 is START1's text.
        {kMonitor, "btnStart(0)", "", "ALL"},
        {kMonitor, "btnStart(1)", "5200", "START1"},
        {kMonitor, "btnStart(2)", "5201", "START2"},
        {kMonitor, "btnStart(3)", "5202", "START3"},
        {kMonitor, "btnStart(4)", "5203", "START4"},
        {kMonitor, "btnStop(0)", "5204", "STOP"},
        {kMonitor, "btnCH(4)", "", "CH1"},
        {kMonitor, "btnCH(7)", "", "CH4"},
        {kMonitor, "lblCH(4)", "", ""},
        {kMonitor, "lblCH(7)", "", ""},
        {kMonitor, "btnReset(0)", "5208", "RESET"},
        {kMonitor, "btnMsg(0)", "5209", "ERROR\u3000No."},

        {kUvCheck, "Frame6(2)", "4000", "LED状態"},
        {kUvCheck, "Label44(2)", "4001", "未接続"},
        {kUvCheck, "Label42(2)", "4002", "接続"},
        {kUvCheck, "Label40(6)", "4003", "照射中"},
        {kUvCheck, "Label40(10)", "4004", "第2警告"},
        {kUvCheck, "Label40(8)", "4005", "温度警告"},
        {kUvCheck, "lblNowType2", "", "TYPE : 0"},
        {kUvCheck, "lblStat(8)", "", "CH1"},
        {kUvCheck, "lblStat(11)", "", "CH4"},
        // Designed "現在温度"; key 4101 is the Celsius caption.
        {kUvCheck, "lblTemp3", "4101", "現在温度(C)"},
        {kUvCheck, "lblTemp(8)", "", ""},
        {kUvCheck, "Label46(2)", "4103", "ERROR No."},
        {kUvCheck, "lblErr(11)", "", " - "},
        {kUvCheck, "btnCH(0)", "", "CH1"},
        {kUvCheck, "btnCH(3)", "", "CH4"},
        {kUvCheck, "lblCH(0)", "", ""},
        {kUvCheck, "btnReset(1)", "4209", "RESET"},
        {kUvCheck, "btnMsg(2)", "4210", "ERROR\u3000No."},
        {kUvCheck, "lblChkRate", "", ""},
        {kUvCheck, "lblChkRate1", "7001", "設定強度"},
        {kUvCheck, "lblChkRate2", "", "(1-100%)"},
        {kUvCheck, "txtChkRate(0)", "", "1"},
        {kUvCheck, "txtChkRate(3)", "", "1"},
        {kUvCheck, "btnChkRate", "", "Write"},
        {kUvCheck, "Label53", "7002", "測定値"},
        {kUvCheck, "lblChkMon", "", ""},
        {kUvCheck, "btnChgRange(0)", "7010", "Low  Range"},
        {kUvCheck, "btnChgRange(1)", "7011", "High Range"},
        {kUvCheck, "btnChk", "", "START"},
        {kUvCheck, "btnStop(1)", "5204", "STOP"},
        {kUvCheck, "Label57", "7004", "設定強度"},
        {kUvCheck, "Label35", "7005", "測定値"},
        {kUvCheck, "Label37", "7006", "ｷｬﾘﾌﾞﾚｰｼｮﾝ強度"},
        {kUvCheck, "lblTuningStep(0)", "", "STEP1"},
        {kUvCheck, "lblTuningStep(9)", "", "STEP10"},
        {kUvCheck, "txtTuningPwr(0)", "", "0.00"},
        {kUvCheck, "txtTuningPwr(9)", "", "0.00"},
        {kUvCheck, "lblTuningMonPwr(9)", "", ""},
        {kUvCheck, "lblTuningMonRate(9)", "", ""},
        {kUvCheck, "btnTuningWrite", "", "Write"},
        {kUvCheck, "btnChgRange(2)", "7010", "Low  Range"},
        {kUvCheck, "btnChgRange(3)", "7011", "High Range"},
        {kUvCheck, "btnTuning", "", "START"},
        {kUvCheck, "btnStop(2)", "5204", "STOP"},
    };
    // The object name is searched on the row's own page only. The count is asserted before front()
    // is used, since front() on an empty list is undefined; a missing or doubled control therefore
    // ends the whole test at that row. Names and keys are plain ASCII, while the texts hold
    // Japanese and must be read as UTF-8.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QList<QWidget*> found =
            PageOf(row.page)->findChildren<QWidget*>(QString::fromLatin1(row.name));
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(ui::Tag(found.front()), QString::fromLatin1(row.tag));
        EXPECT_EQ(TextOf(found.front()), QString::fromUtf8(row.text));
    }
}

// Code uses array positions, while the object names carry an index that may start elsewhere. This
// test ties the two together, so that a shifted array is noticed before it drives the wrong
// channel's control.
TEST_F(LivePagesTest, MembersHoldTheControlsOfTheirIndexes) {
    // Position 0 belongs to ALL and 1 to 4 to the single channels for btnStart, as the captions in
    // the table above show. The legend swatches of the UV page are numbered from 10: its
    // lblSamp[2] is "lblSamp(12)".
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(monitor->Ui().btnStart[i]->objectName(), QStringLiteral("btnStart(%1)").arg(i));
        EXPECT_EQ(monitor->Ui().lblReady[i]->objectName(), QStringLiteral("lblReady(%1)").arg(i));
        EXPECT_EQ(monitor->Ui().lblSamp[i]->objectName(), QStringLiteral("lblSamp(%1)").arg(i));
        EXPECT_EQ(uv->Ui().lblSamp[i]->objectName(), QStringLiteral("lblSamp(%1)").arg(i + 10));
    }
    // The offset differs by page and by control. Channel position 3 is "btnCH(7)" but "lblErr(3)"
    // on the monitor page, and "btnCH(3)" but "lblErr(11)" on the UV page. Adding one offset to
    // every name would be wrong.
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(monitor->Ui().btnCH[ch]->objectName(), QStringLiteral("btnCH(%1)").arg(ch + 4));
        EXPECT_EQ(monitor->Ui().lblCH[ch]->objectName(), QStringLiteral("lblCH(%1)").arg(ch + 4));
        EXPECT_EQ(monitor->Ui().lblErr[ch]->objectName(), QStringLiteral("lblErr(%1)").arg(ch));
        EXPECT_EQ(uv->Ui().btnCH[ch]->objectName(), QStringLiteral("btnCH(%1)").arg(ch));
        EXPECT_EQ(uv->Ui().lblStat[ch]->objectName(), QStringLiteral("lblStat(%1)").arg(ch + 8));
        EXPECT_EQ(uv->Ui().lblTemp[ch]->objectName(), QStringLiteral("lblTemp(%1)").arg(ch + 8));
        EXPECT_EQ(uv->Ui().lblErr[ch]->objectName(), QStringLiteral("lblErr(%1)").arg(ch + 8));
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(uv->Ui().btnChgRange[k]->objectName(), QStringLiteral("btnChgRange(%1)").arg(k));
    }
    // The three stop buttons share one run of name indexes but are separate members, two of them
    // on the UV page. The sub-page frames are used from index 1, which is why the tests here speak
    // of fraChk[1] and fraChk[2].
    EXPECT_EQ(monitor->Ui().btnStop->objectName(), "btnStop(0)");
    EXPECT_EQ(uv->Ui().btnStop->objectName(), "btnStop(1)");
    EXPECT_EQ(uv->Ui().btnStopTuning->objectName(), "btnStop(2)");
    EXPECT_EQ(uv->Ui().fraChk[1]->objectName(), "fraChk(1)");
    EXPECT_EQ(uv->Ui().fraChk[2]->objectName(), "fraChk(2)");
    // The check intensity captions lie on their backing label, so the three mark as one.
    EXPECT_EQ(uv->Ui().lblChkRate1->parentWidget(), uv->Ui().lblChkRate);
    EXPECT_EQ(uv->Ui().lblChkRate2->parentWidget(), uv->Ui().lblChkRate);
}

TEST_F(LivePagesTest, TheLegendDefinesTheLedColours) {
    struct Swatch {
        int state;
        QColor background;
        const char* caption; // Japanese
    };
    // The colour values hold blue, green and red from the high byte to the low one: 0x0000FFFF has
    // full green and red and so is yellow, and 0x000000FF is red.
    const Swatch swatches[] = {
        {kLedOff, ui::ButtonFace(), "未接続"},
        {kLedConnected, ui::VbColor(0x00FFFF00), "接続"},
        {kLedIrradiating, ui::VbColor(0x0000FF00), "照射中"},
        {kLedSecondWarning, ui::VbColor(0x0000FFFF), "第2警告"},
        {kLedTemperatureWarning, ui::VbColor(0x000000FF), "温度警告"},
    };
    // The state is also the index into lblSampText, so the caption and the colour of one state
    // must stand at the same position. Both pages are held to the same table; their text colours
    // are only compared with each other.
    for (const Swatch& s : swatches) {
        SCOPED_TRACE(s.caption);
        EXPECT_EQ(LedBackground(monitor->Ui().lblSamp, s.state), s.background);
        EXPECT_EQ(LedBackground(uv->Ui().lblSamp, s.state), s.background);
        EXPECT_EQ(monitor->Ui().lblSampText[s.state]->text(), QString::fromUtf8(s.caption));
        EXPECT_EQ(uv->Ui().lblSampText[s.state]->text(), QString::fromUtf8(s.caption));
        EXPECT_EQ(LedForeground(uv->Ui().lblSamp, s.state),
                  LedForeground(monitor->Ui().lblSamp, s.state));
    }
    // Black on yellow; the channel label takes the swatch's text colour with its background.
    EXPECT_EQ(LedForeground(monitor->Ui().lblSamp, kLedSecondWarning), QColor(Qt::black));
    // kLedStates is not one of the states in the table. Asking for its colour must still give an
    // answer, the plain button face, which is also what kLedOff shows.
    EXPECT_EQ(LedBackground(monitor->Ui().lblSamp, kLedStates), ui::ButtonFace());

    // Before the first status read every channel shows "not connected", every lamp is off.
    for (int ch = 0; ch < 4; ++ch) {
        // The UV page's labels can be compared with the monitor page's legend because the loop
        // above has checked that both legends have the same backgrounds.
        EXPECT_EQ(ui::Background(monitor->Ui().lblStat[ch]),
                  LedBackground(monitor->Ui().lblSamp, kLedOff));
        EXPECT_EQ(ui::Background(uv->Ui().lblStat[ch]),
                  LedBackground(monitor->Ui().lblSamp, kLedOff));
        EXPECT_EQ(ui::Background(monitor->Ui().lblCH[ch]), ui::ButtonFace());
        EXPECT_EQ(ui::Background(uv->Ui().lblCH[ch]), ui::ButtonFace());
        for (QLabel* error : {monitor->Ui().lblErr[ch], uv->Ui().lblErr[ch]}) {
            EXPECT_EQ(ui::Background(error), ui::WindowBackground());
            EXPECT_EQ(ui::Foreground(error), ui::WindowText());
        }
    }
    for (QLabel* ready : monitor->Ui().lblReady) {
        EXPECT_EQ(ui::Background(ready), ui::ButtonFace());
    }
}

TEST_F(LivePagesTest, ControlsLieInsideTheirParentsWithoutOverlapping) {
    // The two sub-pages lie on top of each other by design; everything else has its own place.
    auto stacked = [this](const QWidget* a, const QWidget* b) {
        // True only when both widgets are sub-page frames. A frame overlapping anything else, such
        // as the tab strip, still fails.
        return (a == uv->Ui().fraChk[1] || a == uv->Ui().fraChk[2]) &&
               (b == uv->Ui().fraChk[1] || b == uv->Ui().fraChk[2]);
    };
    // Each container with children of its own has to be listed, as only direct children are
    // compared below. lblChkRate is among them because the two intensity captions lie on it.
    const std::vector<QWidget*> parents = {monitor,
                                           monitor->Ui().Frame6,
                                           monitor->Ui().fraEmission,
                                           monitor->Ui().fraChSelect,
                                           uv,
                                           uv->Ui().Frame6,
                                           uv->Ui().fraChSelect,
                                           uv->Ui().fraChk[1],
                                           uv->Ui().fraChk[2],
                                           uv->Ui().lblChkRate};
    for (const QWidget* parent : parents) {
        // Geometry is relative to the parent, so rectangles can be compared only between siblings.
        // Hidden children are included, which covers the sub-page not shown at the moment.
        const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (qsizetype a = 0; a < children.size(); ++a) {
            const QRect ra = children[a]->geometry();
            const std::string name = children[a]->objectName().toStdString();
            EXPECT_TRUE(parent->rect().contains(ra)) << name;
            // Starting at a + 1 takes each pair once and never compares a widget with itself.
            // Touching edges pass: of two widgets 10 pixels wide at x 0 and x 10, the first ends
            // at pixel 9, and intersects() needs a shared pixel.
            for (qsizetype b = a + 1; b < children.size(); ++b) {
                if (!stacked(children[a], children[b])) {
                    EXPECT_FALSE(ra.intersects(children[b]->geometry()))
                        << name << " and " << children[b]->objectName().toStdString();
                }
            }
        }
    }
}

TEST_F(LivePagesTest, TheWholeUvCheckPageLiesAboveItsSubPages) {
    const int subPageTop = uv->Ui().fraChk[1]->y();
    EXPECT_EQ(subPageTop, ui::Px(2400));
    for (QWidget* child : uv->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != uv->Ui().fraChk[1] && child != uv->Ui().fraChk[2]) {
            // bottom() is the last row inside the rectangle, not the one after it: a child at y 10
            // with height 20 has bottom 29. Less-than therefore lets a child end directly above
            // the sub-pages, and the tab strip check below adds 1 for the same reason.
            EXPECT_LT(child->geometry().bottom(), subPageTop) << child->objectName().toStdString();
        }
    }
    // The tab strip sits right on the sub-pages.
    EXPECT_EQ(uv->Ui().tbsChk->geometry().bottom() + 1, subPageTop);
}

// ---- Check sub-pages -------------------------------------------------------------------------

TEST_F(LivePagesTest, TheCheckTabsShowOneSubPageAndSendNothing) {
    ASSERT_EQ(uv->Ui().tbsChk->count(), 2);
    // Each tab keeps its language key as tab data, as a tab is no widget that could carry a tag of
    // its own.
    EXPECT_EQ(uv->Ui().tbsChk->tabData(0).toString(), "7000");
    EXPECT_EQ(uv->Ui().tbsChk->tabData(1).toString(), "7003");
    EXPECT_EQ(uv->Ui().tbsChk->tabText(0), QString::fromUtf8("測定"));
    EXPECT_EQ(uv->Ui().tbsChk->tabText(1), QString::fromUtf8("ｷｬﾘﾌﾞﾚｰｼｮﾝ"));

    // The tabs are switched while online, where a page could send a command, so that the empty
    // TakeFrames() at the end means something.
    GoOnline();
    auto shown = [this] {
        // isHidden() tells whether the sub-page itself was hidden. isVisible() would also be false
        // when the page around it is not the one on show, and the result would depend on the
        // window's current page.
        return std::make_pair(!uv->Ui().fraChk[1]->isHidden(), !uv->Ui().fraChk[2]->isHidden());
    };
    EXPECT_EQ(uv->Ui().tbsChk->currentIndex(), 0);
    EXPECT_EQ(shown(), std::make_pair(true, false));
    uv->Ui().tbsChk->setCurrentIndex(1);
    EXPECT_EQ(shown(), std::make_pair(false, true));
    uv->Ui().tbsChk->setCurrentIndex(0);
    EXPECT_EQ(shown(), std::make_pair(true, false));
    EXPECT_TRUE(TakeFrames().empty());
}

// ---- UvChkToCtl and CtlToUvChk ---------------------------------------------------------------

TEST_F(LivePagesTest, UvChkToCtlShowsIntegersAndTwoDecimals) {
    struct Power {
        float value;
        const char* text;
    };
    // Two decimals, halves away from zero on the value's decimal form.
    const Power powers[kTuningSteps] = {
        {0.0f, "0.00"},   {12.5f, "12.50"}, {99.9f, "99.90"}, {0.125f, "0.13"},  {1.005f, "1.01"},
        {2.675f, "2.68"}, {7.0f, "7.00"},   {0.004f, "0.00"}, {12.34f, "12.34"}, {-1.5f, "-1.50"}};
    // The -7 lies outside the range that a commit allows. UvChkToCtl() must show what the
    // WorkingSet holds without correcting it.
    const int16_t rates[kLeds] = {1, 42, 100, -7};
    for (int j = 0; j < kTuningSteps; ++j) {
        model.WorkingSet.TuningPwr[j] = powers[j].value;
    }
    for (int i = 0; i < kLeds; ++i) {
        model.WorkingSet.ChkRate[i] = rates[i];
    }

    uv->UvChkToCtl();

    for (int j = 0; j < kTuningSteps; ++j) {
        EXPECT_EQ(uv->Ui().txtTuningPwr[j]->text(), QString::fromLatin1(powers[j].text)) << j;
    }
    EXPECT_EQ(uv->Ui().txtChkRate[0]->text(), "1");
    EXPECT_EQ(uv->Ui().txtChkRate[1]->text(), "42");
    EXPECT_EQ(uv->Ui().txtChkRate[2]->text(), "100");
    EXPECT_EQ(uv->Ui().txtChkRate[3]->text(), "-7");
}

TEST_F(LivePagesTest, CtlToUvChkTakesTheLeadingNumber) {
    struct Rate {
        const char* text;
        int16_t value;
    };
    // Rounded to an integer with halves to the even neighbour.
    const Rate rates[kLeds] = {{"2.5", 2}, {"3.5", 4}, {"7x", 7}, {"", 0}};
    struct Power {
        const char* text;
        float value;
    };
    const Power powers[kTuningSteps] = {
        {"12.5", 12.5f}, {"", 0.0f},    {".5", 0.5f},    {"1.2.", 1.2f},  {"99.9", 99.9f},
        {"7a", 7.0f},    {"abc", 0.0f}, {"150", 150.0f}, {"0.05", 0.05f}, {"12.34", 12.34f}};
    // setText() passes by the key filter, which is how texts such as "7x" and "abc" can get into
    // the boxes here.
    for (int i = 0; i < kLeds; ++i) {
        uv->Ui().txtChkRate[i]->setText(QString::fromLatin1(rates[i].text));
    }
    for (int j = 0; j < kTuningSteps; ++j) {
        uv->Ui().txtTuningPwr[j]->setText(QString::fromLatin1(powers[j].text));
    }

    uv->CtlToUvChk();

    for (int i = 0; i < kLeds; ++i) {
        EXPECT_EQ(model.WorkingSet.ChkRate[i], rates[i].value) << rates[i].text;
    }
    for (int j = 0; j < kTuningSteps; ++j) {
        // The comparison is exact, so the parsed text must end up as the same float as the
        // literal, also for 0.05, which has no exact binary form. The 150 stays 150: this step
        // does not limit the value.
        EXPECT_EQ(model.WorkingSet.TuningPwr[j], powers[j].value) << powers[j].text;
    }
}

// Committing is where the range is applied, and the boxes are then refilled from the result. A
// rate is held to 1 to 100, so "250" becomes 100, and an empty box counts as 0 and is raised to 1.
// A power is held to at most 99.9, so "150" shows as 99.90, while an empty box stays at 0.00.
TEST_F(LivePagesTest, CommittingThePagesShowsTheValuesInRange) {
    const char* typedRates[kLeds] = {"0", "250", "", "55"};
    const char* shownRates[kLeds] = {"1", "100", "1", "55"};
    const char* typedPowers[4] = {"12.5", "150", "", ".5"};
    const char* shownPowers[4] = {"12.50", "99.90", "0.00", "0.50"};
    for (int i = 0; i < kLeds; ++i) {
        uv->Ui().txtChkRate[i]->setText(QString::fromLatin1(typedRates[i]));
        uv->Ui().txtTuningPwr[i]->setText(QString::fromLatin1(typedPowers[i]));
    }

    window->CommitAllPages();

    for (int i = 0; i < kLeds; ++i) {
        EXPECT_EQ(uv->Ui().txtChkRate[i]->text(), QString::fromLatin1(shownRates[i])) << i;
        EXPECT_EQ(uv->Ui().txtTuningPwr[i]->text(), QString::fromLatin1(shownPowers[i])) << i;
    }
}

TEST_F(LivePagesTest, BoxesTakeTheirCharactersUpToTheirLength) {
    // The boxes are disabled while offline, and a disabled widget ignores key events, so without
    // this nothing typed would arrive.
    GoOnline();
    struct Case {
        QLineEdit* box;
        const char* typed;
        const char* text;
    };
    // Refused characters do not use up the length. A rate box takes three digits and no point, so
    // "-5.a9" leaves 59; a power box takes four characters including the point, so "12.345" stops
    // at 12.3.
    const Case cases[] = {
        {uv->Ui().txtChkRate[0], "1234", "123"},
        {uv->Ui().txtChkRate[1], "-5.a9", "59"},
        {uv->Ui().txtTuningPwr[0], "12.345", "12.3"},
        {uv->Ui().txtTuningPwr[1], "-1,5e", "15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        c.box->clear();
        Type(c.box, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.box->text(), QString::fromLatin1(c.text));
        EXPECT_TRUE(c.box->alignment() & Qt::AlignRight);
    }

    // A target the page fills keeps its second decimal, and a typed character beyond four is
    // still refused.
    model.WorkingSet.TuningPwr[2] = 99.9f;
    uv->UvChkToCtl();
    QLineEdit* filled = uv->Ui().txtTuningPwr[2];
    EXPECT_EQ(filled->text(), "99.90");
    Type(filled, QStringLiteral("1"));
    EXPECT_EQ(filled->text(), "99.90");
    // The selected text counts as room: with all five characters about to be replaced, the four of
    // "5.25" fit.
    filled->selectAll();
    Type(filled, QStringLiteral("5.25"));
    EXPECT_EQ(filled->text(), "5.25");
}

// ---- Presentations ---------------------------------------------------------------------------

TEST_F(LivePagesTest, OnlineControlsFollowThePresentationAndTheOthersStayEnabled) {
    // Names are collected for both pages together. btnCH(0) to btnCH(3) are on the UV page and
    // btnCH(4) to btnCH(7) on the monitor page, so one loop covers both.
    QStringList onlineOnly = {"btnChk",     "btnTuning",   "btnTuningWrite",
                              "btnStop(0)", "btnReset(0)", "btnReset(1)"};
    for (int i = 0; i < kLeds; ++i) {
        onlineOnly << QStringLiteral("txtChkRate(%1)").arg(i);
    }
    for (int j = 0; j < kTuningSteps; ++j) {
        onlineOnly << QStringLiteral("txtTuningPwr(%1)").arg(j);
    }
    for (int i = 0; i <= 4; ++i) {
        onlineOnly << QStringLiteral("btnStart(%1)").arg(i);
    }
    for (int k = 0; k <= 7; ++k) {
        onlineOnly << QStringLiteral("btnCH(%1)").arg(k);
    }
    // A widget also counts as disabled when its parent is. These controls share frames and pages
    // with online-only ones, so going offline must disable controls one by one and not a whole
    // page or sub-page.
    const QStringList always = {"btnStop(1)",     "btnStop(2)",     "btnChgRange(0)",
                                "btnChgRange(1)", "btnChgRange(2)", "btnChgRange(3)",
                                "btnChkRate",     "btnMsg(0)",      "btnMsg(2)"};

    // ASSERT_NE leaves only this lambda, not the test, so a missing control cuts short the current
    // state's check and the next state is still tried.
    auto expectOnline = [&](bool online) {
        for (const QString& name : onlineOnly) {
            QWidget* control = Control(name);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->isEnabled(), online) << name.toStdString();
        }
        for (const QString& name : always) {
            QWidget* control = Control(name);
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(control->isEnabled()) << name.toStdString();
        }
    };
    {
        SCOPED_TRACE("after start-up");
        expectOnline(false);
    }
    GoOnline();
    {
        SCOPED_TRACE("online");
        expectOnline(true);
    }
    // trigger() runs the menu action's handlers as a click would. The assertion after it makes
    // sure the window really left the online state before the controls are judged.
    window->Ui().mnuBkCommOffLine->trigger();
    ASSERT_FALSE(window->IsOnline());
    {
        SCOPED_TRACE("offline again");
        expectOnline(false);
    }
}

} // namespace
} // namespace kt70::test
