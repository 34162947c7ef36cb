// The settings page at work: typing into the time boxes and clicking its choices (the edit
// cycle and the change marks), and Read, Write, Cancel, the interlock switch and the display
// switch against the simulated controller, checked frame by frame.

#include "ConsoleFixture.h"
#include "OracleFrames.h"
#include "SettingsPage.h"
#include "TextLines.h"
#include "UiKit.h"
#include "record/DailyCsvFile.h"
#include "record/RecordTime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kt70::test {
namespace {

// ---- Frames, written independently of the program's codec -----------------------------------

std::string ReadFrame(const std::string& start, const std::string& end) {
    return ReadRequest(start, end);
}

// The range form names the first and last register. 08710 to 08717 is eight words, which is room
// for the four values of Longs.
std::string WriteFrame(const std::string& start, const std::string& end, const std::string& data) {
    return WriteRequest(start, end, data);
}
// The form for a single register: it is both the start and the end of the range.
std::string WriteFrame(const std::string& reg, const std::string& data) {
    return WriteFrame(reg, reg, data);
}

// High word first, each word low byte first.
std::string Long(int32_t value) {
    // Eight hex digits and the closing zero. The cast to unsigned gives a negative value its two's
    // complement digits.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(value));
    const std::string h(hex);
    // 123456 is 0001E240 in hex. The high word 0001 becomes 0100 and the low word E240 becomes
    // 40E2, so the result is 010040E2.
    return h.substr(2, 2) + h.substr(0, 2) + h.substr(6, 2) + h.substr(4, 2);
}

std::string Longs(std::initializer_list<int32_t> values) {
    std::string data;
    for (int32_t v : values) {
        data += Long(v);
    }
    return data;
}

// The Write buttons send this request before any data, and the reply decides whether the data
// follows. Here it is the first frame expected of every Write.
const std::string kStatusFlagsRead = ReadFrame("05060", "05064");

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The main window after its start-up, offline, on the settings page.
class SettingsEditTest : public ConsoleFixture {
protected:
    // A mark is nothing but the caption's background colour, so the tests see what the operator
    // sees.
    static bool Marked(const QLabel* label) { return ui::Background(label) == ui::kBlue; }

    // The order here is the order in which MarkedCaptions gives the names, and the comparisons
    // with a list of names depend on it.
    std::vector<QLabel*> Captions() const {
        return {page->Ui().lblType, page->Ui().lblTempUnit, page->Ui().lblOutput,
                page->Ui().lblBZ,   page->Ui().lblTimeSet,  page->Ui().lblAllTimeSet};
    }
    /// The captions that are marked, by name.
    std::vector<std::string> MarkedCaptions() const {
        std::vector<std::string> names;
        for (const QLabel* label : Captions()) {
            if (Marked(label)) {
                names.push_back(label->objectName().toStdString());
            }
        }
        return names;
    }

    /// Shows the sub-page that holds `control`, so it can take the focus.
    void ShowSubPageOf(const QWidget* control) {
        // Whatever lies inside fraSet[2] is on the second tab; other controls are looked for on
        // the first. A widget on a hidden sub-page cannot take the focus.
        page->Ui().tbsSet->setCurrentIndex(page->Ui().fraSet[2]->isAncestorOf(control) ? 1 : 0);
    }

    /// Types into a box as the operator does: the focus arrives, the whole text is selected and
    /// replaced by the keys (no keys: Backspace clears it). The box keeps the focus.
    void TypeInto(QLineEdit* box, const char* keys) {
        // The sub-page has to be in front before the focus is set. If the focus does not arrive,
        // the assertion leaves this helper alone and the calling test goes on.
        ShowSubPageOf(box);
        box->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(box->hasFocus()) << box->objectName().toStdString();
        box->selectAll();
        // An empty string would send no key at all, and the selected text would stay in the box.
        if (*keys == '\0') {
            QTest::keyClick(box, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(box, QString::fromLatin1(keys));
        }
    }
    /// Moves the focus out of the box being edited.
    void Leave() { page->Ui().tbsSet->setFocus(Qt::MouseFocusReason); }

    void TypeAndLeave(QLineEdit* box, const char* keys) {
        TypeInto(box, keys);
        Leave();
    }

    /// Puts a value into the simulated controller behind the console's back.
    void Poke(const std::string& frame) {
        // A reply with a '$' means that the controller took the request. The frame goes straight
        // to the simulator and not through the port, so TakeFrames does not see it.
        ASSERT_NE(sim.HandleRequest(frame).find('$'), std::string::npos) << frame;
    }
    // Writes 0 before 1, so the word changes even if it was already 1. The last check makes sure
    // that channel 1 really irradiates before the test relies on it.
    void StartIrradiating() {
        Poke(WriteFrame("08500", Word(0)));
        Poke(WriteFrame("08500", Word(1)));
        ASSERT_TRUE(sim.Machine().Irradiating(1));
    }

    // The base fixture has built the window before these members are initialised.
    SettingsPage* page = window->settingsPage();
    // Both are references into the model, so they follow each change. A test that needs the state
    // from before an action has to copy it into a ParameterSet.
    ParameterSet& set = model.WorkingSet;
    ParameterSet& base = model.DeviceBaseline;
};

// ---- Editing ---------------------------------------------------------------------------------

TEST_F(SettingsEditTest, LeavingATimeBoxShowsTheValueStored) {
    struct Case {
        const char* typed;
        const char* shown;
        float stored;
    };
    // Values below 10 show two decimals, values below 100 one and larger ones none. 1234 is held
    // at 999, an empty box counts as 0, and a second point ends the number, so "1.2." is stored as
    // 1.2.
    const Case cases[] = {
        {"1234", "999", 999.0f}, {".129", "0.12", 0.12f}, // cut, not rounded
        {"1.5", "1.50", 1.5f},   {"12.5", "12.5", 12.5f}, {"200", "200", 200.0f},
        {"", "0.00", 0.0f},      {"1.2.", "1.20", 1.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TypeInto(page->Ui().txtWarnSet[1], c.typed);
        EXPECT_EQ(page->Ui().txtWarnSet[1]->text(), QString::fromLatin1(c.typed))
            << "before leaving";
        Leave();
        EXPECT_EQ(page->Ui().txtWarnSet[1]->text(), QString::fromLatin1(c.shown));
        // Compared exactly: the stored number is the one shown, not the longer one that was typed.
        EXPECT_EQ(set.WarnSet[1], c.stored);

        // The box of the other group follows the same rules, with its value in AllTime.
        TypeAndLeave(page->Ui().txtAllTime[2], c.typed);
        EXPECT_EQ(page->Ui().txtAllTime[2]->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(set.AllTime[2], c.stored);
    }
    EXPECT_TRUE(TakeFrames().empty());
}

TEST_F(SettingsEditTest, OnlyDigitsAndThePointCanBeTyped) {
    for (QLineEdit* box : {page->Ui().txtWarnSet[0], page->Ui().txtAllTime[3]}) {
        SCOPED_TRACE(box->objectName().toStdString());
        TypeInto(box, "a-1,x.5");
        // The letters, the minus and the comma are dropped one by one as they are typed, which
        // leaves "1.5" from the seven keys.
        EXPECT_EQ(box->text(), "1.5");
        Leave();
        EXPECT_EQ(box->text(), "1.50");
    }
}

// While a box is being typed into, its group is marked without a comparison. Leaving the box
// compares the group with the controller's values and may take the mark away.
TEST_F(SettingsEditTest, TypingMarksAtOnceAndLeavingComparesWithTheController) {
    struct Row {
        std::array<QLineEdit*, 4> boxes;
        QLabel* caption;
    };
    const Row rows[] = {{page->Ui().txtWarnSet, page->Ui().lblTimeSet},
                        {page->Ui().txtAllTime, page->Ui().lblAllTimeSet}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption->objectName().toStdString());
        const std::string caption = row.caption->objectName().toStdString();
        // The text from start-up, when the working set and the controller's values still agree.
        // Typing it again therefore brings the box back to an unmarked state.
        const QString stored = row.boxes[3]->text();

        TypeInto(row.boxes[3], "7");
        EXPECT_EQ(MarkedCaptions(), std::vector<std::string>{caption}) << "before leaving";
        Leave();
        EXPECT_EQ(MarkedCaptions(), std::vector<std::string>{caption});

        // Typed back to the stored value: still marked until the box is left.
        TypeInto(row.boxes[3], stored.toLatin1().constData());
        EXPECT_TRUE(Marked(row.caption));
        Leave();
        EXPECT_TRUE(MarkedCaptions().empty());

        // Leaving one box compares all four.
        TypeAndLeave(row.boxes[0], "5");
        // This box is not left by Leave: the focus goes straight on to box 0 in the next line,
        // which stores the 5 as well.
        TypeInto(row.boxes[1], "5");
        TypeAndLeave(row.boxes[0], stored.toLatin1().constData());
        EXPECT_TRUE(Marked(row.caption)) << "the second box still differs";
        TypeAndLeave(row.boxes[1], stored.toLatin1().constData());
        EXPECT_TRUE(MarkedCaptions().empty());
    }
    EXPECT_TRUE(TakeFrames().empty());
}

TEST_F(SettingsEditTest, ClickingAChoiceStoresItAndMarksItsGroupUntilClickedBack) {
    struct Case {
        QAbstractButton* change;
        QAbstractButton* back;
        QLabel* caption;
        // A function and not a value, so the setting is read anew before the click, after it and
        // after the click back.
        std::function<int()> field;
        int changed;
    };
    // A radio button is undone by clicking its partner, while a check box is undone by clicking it
    // again, so it stands in both places. The check boxes are the first and the last of the
    // twelve.
    const Case cases[] = {
        {page->Ui().optTemp[1], page->Ui().optTemp[0], page->Ui().lblTempUnit,
         [&] { return set.Temp; }, 1},
        {page->Ui().optOutput[0], page->Ui().optOutput[1], page->Ui().lblOutput,
         [&] { return set.Output; }, 0},
        {page->Ui().chkBZ[0], page->Ui().chkBZ[0], page->Ui().lblBZ, [&] { return set.BZ[0]; }, 1},
        {page->Ui().chkBZ[11], page->Ui().chkBZ[11], page->Ui().lblBZ, [&] { return set.BZ[11]; },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change->objectName().toStdString());
        const int before = c.field();
        ShowSubPageOf(c.change);
        c.change->click();
        EXPECT_EQ(c.field(), c.changed);
        EXPECT_EQ(MarkedCaptions(),
                  std::vector<std::string>{c.caption->objectName().toStdString()});
        c.back->click();
        EXPECT_EQ(c.field(), before);
        EXPECT_TRUE(MarkedCaptions().empty());
    }
    EXPECT_TRUE(TakeFrames().empty());
}

TEST_F(SettingsEditTest, SelectingATypeOnlineSendsNothingAndMarksTheTypeGroup) {
    GoOnline();
    // The index of the list is the type itself. A new choice stays in the working set, and sending
    // it is left to the Write button.
    page->Ui().cmbType->setCurrentIndex(4);
    EXPECT_EQ(set.Type, 4);
    EXPECT_EQ(MarkedCaptions(), std::vector<std::string>{"lblType"});
    // The controller's type is 0, so choosing it again makes the two sets equal and the mark goes.
    page->Ui().cmbType->setCurrentIndex(0);
    EXPECT_EQ(set.Type, 0);
    EXPECT_TRUE(MarkedCaptions().empty());
    EXPECT_TRUE(TakeFrames().empty());
}

TEST_F(SettingsEditTest, AnEditCollectsTheWholePageTheDisplayOptionIncluded) {
    GoOnline();
    page->Ui().optDisp[2]->click();
    // Throws away the frame that the display switch sent, so the last check of the test speaks for
    // the edits alone.
    TakeFrames();
    EXPECT_EQ(set.Disp, 0) << "the display switch itself only talks to the controller";
    // A time box typed into but not yet left is collected by the next edit as well.
    TypeInto(page->Ui().txtAllTime[0], "1234");
    // Changing the list from code does not move the focus, so the time box is still being edited
    // when the whole page is collected. Its 1234 is held at 999 both in the set and in the box.
    page->Ui().cmbType->setCurrentIndex(2);
    EXPECT_EQ(set.Disp, 2);
    EXPECT_EQ(set.AllTime[0], 999.0f);
    EXPECT_EQ(page->Ui().txtAllTime[0]->text(), "999");
    EXPECT_TRUE(TakeFrames().empty());
}

// ---- The display switch ----------------------------------------------------------------------

TEST_F(SettingsEditTest, TheDisplayOptionIsSentAtOnceButARefreshSendsNothing) {
    GoOnline();
    // Each option differs from the one before it, so each click is a real change of the selection.
    for (int k : {1, 2, 0}) {
        SCOPED_TRACE(k);
        page->Ui().optDisp[k]->click();
        // The word sent is the option's index plus one: options 1, 2 and 0 send 2, 3 and 1. One
        // click gives one frame, with no status flags read in front and no question.
        EXPECT_EQ(TakeFrames(), std::vector<std::string>{WriteFrame("08702", Word(k + 1))});
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(window->StatusText().isEmpty());
    EXPECT_TRUE(window->IsOnline());
    EXPECT_TRUE(link.LinkOpen());

    // A refresh selects another option without sending it and marks nothing.
    set.Disp = 2;
    set.Type = 5;
    set.BZ[3] = 1;
    set.WarnSet[0] = 12.5f;
    // Puts the working set into the controls. It now differs from the controller's values in
    // several groups, yet nothing is marked, because the marks come from edits and not from a
    // refresh.
    page->SettingToCtl();
    EXPECT_TRUE(page->Ui().optDisp[2]->isChecked());
    EXPECT_EQ(page->Ui().cmbType->currentText(), "5");
    EXPECT_TRUE(MarkedCaptions().empty());
    EXPECT_TRUE(TakeFrames().empty());
}

// ---- Read ------------------------------------------------------------------------------------

TEST_F(SettingsEditTest, ReadOfflineOpensReadsAndClosesAndShowsTheGroupUnmarked) {
    struct Case {
        int group;
        std::vector<std::string> controller; // what the controller is given first
        std::string request;
        std::vector<QLabel*> captions;
        std::function<void()> check;
    };
    // Each case first gives the controller new values with the data frames and then the group's
    // apply word, so the read has something to bring back that the page does not show yet.
    const Case cases[] = {
        {0,
         {WriteFrame("07044", Word(5)), WriteFrame("08601", Word(1))},
         ReadFrame("05010", "05010"),
         {page->Ui().lblType},
         [&] {
             // The controller was given the word 5 for type 4: the type is written as one more
             // than its number and read back as the number itself.
             EXPECT_EQ(set.Type, 4);
             EXPECT_EQ(page->Ui().cmbType->currentText(), "4");
         }},
        {1,
         {WriteFrame("08703", Word(1)), WriteFrame("08700", Word(0)),
          WriteFrame("08724", Word(0x0801)), WriteFrame("08739", "6001")},
         ReadFrame("06500", "06524"),
         {page->Ui().lblTempUnit, page->Ui().lblOutput, page->Ui().lblBZ},
         [&] {
             EXPECT_EQ(set.Temp, 1);
             EXPECT_EQ(set.Output, 0);
             EXPECT_TRUE(page->Ui().optTemp[1]->isChecked());
             EXPECT_TRUE(page->Ui().optOutput[0]->isChecked());
             for (int i = 0; i < 12; ++i) {
                 // The word 0x0801 has bits 0 and 11 set, and bit i belongs to check box i.
                 EXPECT_EQ(page->Ui().chkBZ[i]->isChecked(), i == 0 || i == 11) << i;
                 EXPECT_EQ(set.BZ[i], i == 0 || i == 11 ? 1 : 0) << i;
             }
         }},
        {2,
         {WriteFrame("08710", "08717", Longs({123456, 5000, 99990, 0})),
          WriteFrame("08739", "0F00")},
         ReadFrame("05000", "05007"),
         {page->Ui().lblAllTimeSet},
         [&] {
             // The controller counts in thousandths. 123456 is 123.456 and shows as 123, 5000
             // shows as 5.00, and 99990 is 99.99, which is cut to 99.9 and not rounded up to 100.
             const QStringList shown = {"123", "5.00", "99.9", "0.00"};
             for (int i = 0; i < 4; ++i) {
                 EXPECT_EQ(page->Ui().txtAllTime[i]->text(), shown[i]) << i;
             }
             // The cut value is stored too, so a later Write would send 123000 and not the 123456
             // that was read.
             EXPECT_EQ(set.AllTime[0], 123.0f);
         }},
        {3,
         {WriteFrame("08740", "08747", Longs({150700, 12345, 9999, 1500000})),
          WriteFrame("08739", "001E")},
         ReadFrame("06500", "06524"),
         {page->Ui().lblTimeSet},
         [&] {
             // 150700 is cut to 150, 12345 to 12.3 and 9999 to 9.99, while 1500000 would be 1500
             // and is held at 999.
             const QStringList shown = {"150", "12.3", "9.99", "999"};
             for (int i = 0; i < 4; ++i) {
                 EXPECT_EQ(page->Ui().txtWarnSet[i]->text(), shown[i]) << i;
             }
             EXPECT_EQ(set.WarnSet[3], 999.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        for (const std::string& frame : c.controller) {
            Poke(frame);
        }
        for (QLabel* caption : c.captions) {
            ui::MarkChanged(caption, true); // as if edited before
        }
        messages.clear();
        // The port keeps its counts over all the cases, so each case compares with the counts from
        // just before its click.
        const size_t opens = port.Opens().size();
        const int closes = port.Closes();

        page->Ui().btnRead[c.group]->click();

        // One request for the whole group, and further down exactly one opening and one closing
        // around it.
        EXPECT_EQ(TakeFrames(), std::vector<std::string>{c.request});
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, Utf8("読み出しを開始しますか？"));
        EXPECT_EQ(messages[0].buttons, 4);
        EXPECT_EQ(messages[0].icon, 48);
        EXPECT_EQ(window->StatusText(), Utf8("読み出しを完了しました"));
        EXPECT_EQ(port.Opens().size(), opens + 1);
        EXPECT_EQ(port.Closes(), closes + 1);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_FALSE(window->IsOnline());
        c.check();
        EXPECT_TRUE(MarkedCaptions().empty());
        EXPECT_FALSE(SetsDiffer(set, base)) << "the group's baseline follows the read";
    }
}

// The same read as in the offline test, but the transfer uses the link that is already open and
// leaves it open.
TEST_F(SettingsEditTest, ReadOnlineKeepsTheLinkOpen) {
    GoOnline();
    Poke(WriteFrame("08710", "08717", Longs({123456, 0, 0, 0})));
    Poke(WriteFrame("08739", "0F00"));
    page->Ui().btnRead[2]->click();
    EXPECT_EQ(TakeFrames(), std::vector<std::string>{ReadFrame("05000", "05007")});
    EXPECT_EQ(page->Ui().txtAllTime[0]->text(), "123");
    EXPECT_FALSE(Marked(page->Ui().lblAllTimeSet));
    EXPECT_TRUE(window->IsOnline());
    EXPECT_TRUE(link.LinkOpen());
    EXPECT_EQ(window->StatusText(), Utf8("読み出しを完了しました"));
}

// ---- Write -----------------------------------------------------------------------------------

TEST_F(SettingsEditTest, WriteOnlineSendsTheGroupThenItsApplyWordAndUnmarksIt) {
    GoOnline();
    struct Case {
        int group;
        std::function<void()> edit;
        std::vector<std::string> sent; // after the status flags read
        std::vector<QLabel*> captions;
        std::function<void()> check;
    };
    // The cases share one session, and each Write leaves its group equal to the controller. The
    // marks of a later case can therefore come from its own edit alone.
    const Case cases[] = {
        {0,
         [&] { page->Ui().cmbType->setCurrentIndex(6); },
         {WriteFrame("07044", Word(7)), WriteFrame("08601", "0100")},
         {page->Ui().lblType},
         [&] { EXPECT_EQ(sim.Register(5010), 6); }},
        {1,
         [&] {
             ShowSubPageOf(page->Ui().optTemp[1]);
             page->Ui().optTemp[1]->click();
             page->Ui().optOutput[0]->click();
             // Boxes 1 and 10 set the bits 0x002 and 0x400, which together give the word 0x402
             // expected below.
             page->Ui().chkBZ[1]->click();
             page->Ui().chkBZ[10]->click();
         },
         {WriteFrame("08703", Word(1)), WriteFrame("08700", Word(0)),
          WriteFrame("08724", Word(0x402)), WriteFrame("08739", "6001")},
         {page->Ui().lblTempUnit, page->Ui().lblOutput, page->Ui().lblBZ},
         [&] {
             EXPECT_EQ(sim.Register(6502), 1);
             EXPECT_EQ(sim.Register(6500), 0);
             EXPECT_EQ(sim.Register(6501), 0x402);
         }},
        {2,
         [&] {
             // 999 goes out as 999000 and 1.5 as 1500. The two boxes left alone are sent too, as
             // 0, because a group is written as a whole.
             TypeAndLeave(page->Ui().txtAllTime[0], "999");
             TypeAndLeave(page->Ui().txtAllTime[1], "1.5");
         },
         {WriteFrame("08710", "08717", Longs({999000, 1500, 0, 0})), WriteFrame("08739", "0F00")},
         {page->Ui().lblAllTimeSet},
         [&] { EXPECT_EQ(sim.Long(5000), 999000); }},
        {3,
         [&] {
             // 12.3 becomes 12300 and 0.05 becomes 50, with no thousandth lost on the way from the
             // stored float. The untouched boxes go out with their 200 as 200000.
             TypeAndLeave(page->Ui().txtWarnSet[0], "12.3");
             TypeAndLeave(page->Ui().txtWarnSet[1], "0.05");
         },
         {WriteFrame("08740", "08747", Longs({12300, 50, 200000, 200000})),
          WriteFrame("08739", "001E")},
         {page->Ui().lblTimeSet},
         [&] {
             EXPECT_EQ(sim.Long(6510), 12300);
             EXPECT_EQ(sim.Long(6512), 50);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        c.edit();
        // Makes sure that the edit did mark its group; otherwise the empty list after the Write
        // would prove nothing.
        for (const QLabel* caption : c.captions) {
            ASSERT_TRUE(Marked(caption)) << caption->objectName().toStdString();
        }
        messages.clear();
        TakeFrames();

        page->Ui().btnWrite[c.group]->click();

        // The status flags are read first, then the data goes out and the apply word last, so the
        // controller has all the values before it is told to take them over.
        std::vector<std::string> expected = {kStatusFlagsRead};
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
        EXPECT_EQ(TakeFrames(), expected);
        ASSERT_EQ(messages.size(), 1u);
        // The designed question, then what is written: the captions of the group.
        static const char* const kGroupNames[] = {"TYPE 切替", "TEMP / OUTPUT / ﾌﾞｻﾞｰOFF",
                                                  "累積照射時間", "交換時間"};
        EXPECT_EQ(messages[0].text,
                  Utf8("書き込みを開始しますか？\n") + Utf8(kGroupNames[c.group]));
        EXPECT_EQ(messages[0].buttons, 4);
        EXPECT_EQ(messages[0].icon, 48);
        EXPECT_EQ(window->StatusText(), Utf8("書き込みを完了しました"));
        EXPECT_TRUE(window->IsOnline());
        EXPECT_TRUE(link.LinkOpen());
        c.check();
        EXPECT_TRUE(MarkedCaptions().empty());
        // After a Write that succeeded, the values sent count as the controller's own, so a later
        // Cancel would return to them.
        EXPECT_FALSE(SetsDiffer(set, base));
    }
}

TEST_F(SettingsEditTest, OnlyAWriteLogsItsGroupInTheEventLog) {
    // Gives the event log a folder of the test's own. Recording is not switched on here, since the
    // events are logged without it.
    window->SetFolderFunction(
        [this](const QString&) { return QString::fromStdString(folder.Path("records")); });
    window->ChooseRecordFolder();
    // The details of the "settings-written" events in the day's log, oldest first.
    auto written = [&] {
        std::vector<std::string> details;
        const std::vector<std::string> lines =
            FileLines(window->Records().EventFile(WallClock::now()));
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> fields = SplitCsvLine(lines[i]);
            if (fields.at(2) == "settings-written") {
                details.push_back(fields.at(3));
            }
        }
        return details;
    };
    GoOnline();
    // The detail word logged for each group, in the order of the Write buttons.
    const char* const kWords[] = {"type", "general", "led-time", "warning"};
    std::vector<std::string> expected;
    for (int group = 0; group < 4; ++group) {
        SCOPED_TRACE(group);
        page->Ui().btnRead[group]->click();
        page->Ui().btnCancel[group]->click();
        // Set after Read and Cancel, so that the declined Write is the one that takes this answer.
        // The Write further down then gets the fixture's usual answer and goes through.
        answers = {7};
        page->Ui().btnWrite[group]->click(); // answered No
        EXPECT_EQ(written(), expected) << "Read, Cancel and a declined Write log nothing";

        page->Ui().btnWrite[group]->click();
        // Stops here if the Write did not finish, since the log line is expected for a finished
        // one.
        ASSERT_EQ(window->StatusText(), Utf8("書き込みを完了しました"));
        expected.push_back(kWords[group]);
        EXPECT_EQ(written(), expected);
    }
}

TEST_F(SettingsEditTest, WriteShowsWhatItSendsBeforeAsking) {
    // A value that came in by other means than typing is normalised and shown first.
    set.WarnSet[0] = 12.345f;
    // With No as the answer nothing is sent, so the change seen below must have happened before
    // the question was asked.
    answers = {7};
    page->Ui().btnWrite[3]->click();
    EXPECT_EQ(page->Ui().txtWarnSet[0]->text(), "12.3");
    // The set is brought into line with the box: 12.345 is cut to 12.3, the value that a Write
    // would send.
    EXPECT_EQ(set.WarnSet[0], 12.3f);
}

// Starts offline, so the Write opens the port itself and has to close it again although it stops
// half-way.
TEST_F(SettingsEditTest, WriteWhileAChannelIrradiatesIsRefused) {
    StartIrradiating();
    TypeAndLeave(page->Ui().txtWarnSet[0], "150");
    page->Ui().btnWrite[3]->click();

    // The reply to this read shows the irradiation, and no data frame follows it.
    EXPECT_EQ(TakeFrames(), std::vector<std::string>{kStatusFlagsRead});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, Utf8("動作中です。"));
    EXPECT_EQ(messages[1].buttons, 0);
    EXPECT_EQ(messages[1].icon, 48);
    // The text set at the start of the Write stays, because the refusal does not replace it.
    EXPECT_EQ(window->StatusText(), Utf8("書き込み中です"));
    EXPECT_FALSE(port.IsOpen()) << "the offline transfer's port is closed again";
    EXPECT_FALSE(window->IsOnline());
    // The operator's 150 is kept in the working set and stays marked, while the controller's value
    // remains 200, so the Write can be tried again later.
    EXPECT_EQ(set.WarnSet[0], 150.0f);
    EXPECT_EQ(base.WarnSet[0], 200.0f);
    EXPECT_EQ(MarkedCaptions(), std::vector<std::string>{"lblTimeSet"});
    EXPECT_EQ(sim.Long(6510), 200000);
}

TEST_F(SettingsEditTest, AnsweringNoSendsNothingAndChangesNothing) {
    GoOnline();
    TypeAndLeave(page->Ui().txtWarnSet[2], "150");
    // Copies, not references: they hold the state from before the clicks, with the edited 150 in
    // the working set.
    const ParameterSet working = set;
    const ParameterSet device = base;
    for (QPushButton* button :
         {page->Ui().btnRead[3], page->Ui().btnWrite[3], page->Ui().btnLock}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // A text is put there first, so an empty status line afterwards shows that the button
        // cleared it.
        window->SetStatusText(QStringLiteral("before"));
        messages.clear();
        // Set again for each button, because the click before has used up its answer.
        answers = {7};
        button->click();
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_TRUE(TakeFrames().empty());
        EXPECT_TRUE(window->StatusText().isEmpty());
        EXPECT_FALSE(SetsDiffer(set, working));
        EXPECT_FALSE(SetsDiffer(base, device));
        EXPECT_EQ(MarkedCaptions(), std::vector<std::string>{"lblTimeSet"});
        EXPECT_TRUE(window->IsOnline());
    }
}

// ---- Failures --------------------------------------------------------------------------------

TEST_F(SettingsEditTest, AFailedTransferChangesNothingAndGoesOffline) {
    // The edited box sends 150 as 150000, and the other three send their unchanged 200.
    const std::string warnSetWrite =
        WriteFrame("08740", "08747", Longs({150000, 200000, 200000, 200000}));
    struct Case {
        const char* what;
        QAbstractButton* button;
        int normalReplies; // the controller refuses from the request after these
        std::vector<std::string> sent;
        const char* message;
    };
    // The refused request is the last one sent, so each list is one frame longer than its
    // normalReplies. In the half-way case, the flags and the first data frame get proper replies,
    // the second data frame is refused, and neither the third nor the apply word goes out.
    const Case cases[] = {
        {"read refused",
         page->Ui().btnRead[3],
         0,
         {ReadFrame("06500", "06524")},
         "読み出しに失敗しました。"},
        {"status flags refused",
         page->Ui().btnWrite[3],
         0,
         {kStatusFlagsRead},
         "書き込みに失敗しました。"},
        {"data refused",
         page->Ui().btnWrite[3],
         1,
         {kStatusFlagsRead, warnSetWrite},
         "書き込みに失敗しました。"},
        {"apply word refused",
         page->Ui().btnWrite[3],
         2,
         {kStatusFlagsRead, warnSetWrite, WriteFrame("08739", "001E")},
         "書き込みに失敗しました。"},
        {"general settings refused half-way",
         page->Ui().btnWrite[1],
         2,
         {kStatusFlagsRead, WriteFrame("08703", Word(0)), WriteFrame("08700", Word(1))},
         "書き込みに失敗しました。"},
        {"interlock apply refused",
         page->Ui().btnLock,
         1,
         {WriteFrame("07025", Word(1)), WriteFrame("08739", "8000")},
         "書き込みに失敗しました。"},
        {"display switch refused",
         page->Ui().optDisp[1],
         0,
         {WriteFrame("08702", Word(2))},
         "書き込みに失敗しました。"},
    };

    // An edit waiting to be written, so the checks can tell that a failure keeps the working set,
    // the controller's values and the mark just as they were.
    TypeAndLeave(page->Ui().txtWarnSet[0], "150");
    const ParameterSet working = set;
    const ParameterSet device = base;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before has left the link closed and its fault set, so the fault is lifted
        // before going online again.
        port.Faults().Clear();
        GoOnline();
        port.Faults().Set(ReplyFault::NoDollar);
        // Counted from here, after going online, so the replies that GoOnline needs are not among
        // them.
        port.Faults().FailAfter(c.normalReplies);
        messages.clear();

        c.button->click();

        EXPECT_EQ(TakeFrames(), c.sent);
        ASSERT_FALSE(messages.empty());
        // The last message is the one that counts: Read, Write and the interlock ask their
        // question first, while the display switch asks nothing.
        EXPECT_EQ(messages.back().text, Utf8(c.message));
        EXPECT_EQ(messages.back().buttons, 0);
        EXPECT_EQ(messages.back().icon, 16);
        EXPECT_TRUE(window->StatusText().isEmpty());
        EXPECT_FALSE(window->IsOnline());
        EXPECT_FALSE(link.LinkOpen());
        // Holds for the half-way case as well: the controller took a part of the group, yet the
        // page does not count any of it as written.
        EXPECT_FALSE(SetsDiffer(set, working));
        EXPECT_FALSE(SetsDiffer(base, device));
        EXPECT_EQ(MarkedCaptions(), std::vector<std::string>{"lblTimeSet"});
    }
}

TEST_F(SettingsEditTest, APortThatCannotBeOpenedStopsTheTransferWithItsText) {
    RefusingConsole other(*this);
    SettingsPage* otherPage = other.window.settingsPage();
    const ParameterSet working = set;
    const ParameterSet device = base;
    struct Case {
        QPushButton* button;
        const char* status;
    };
    for (const Case& c : {Case{otherPage->Ui().btnRead[2], "読み出し中です。"},
                          Case{otherPage->Ui().btnWrite[2], "書き込み中です"}}) {
        SCOPED_TRACE(c.status);
        messages.clear();
        c.button->click();
        // The question comes first, so the port is tried only after the answer, and its refusal is
        // the second message.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].text, Utf8("COM1が使えません。"));
        // The text from the start of the transfer stays, as the message has already told the
        // reason.
        EXPECT_EQ(other.window.StatusText(), Utf8(c.status));
        EXPECT_TRUE(other.port.Frames().empty());
        EXPECT_FALSE(SetsDiffer(set, working));
        EXPECT_FALSE(SetsDiffer(base, device));
    }
}

// ---- Cancel ----------------------------------------------------------------------------------

TEST_F(SettingsEditTest, CancelRestoresItsGroupFromTheControllerValuesAndSendsNothing) {
    struct Case {
        int group;
        std::function<void()> edit; // the group and one other group
        // Builds the expected result from the edited set by taking this group's fields alone from
        // the controller's values.
        std::function<void(ParameterSet&, const ParameterSet&)> restore;
        std::vector<std::string> stillMarked;
        std::function<void()> shown;
    };
    // Each case edits its own group and one other, so a Cancel that restored the whole page would
    // lose the other edit and its mark, and the case would fail.
    const Case cases[] = {
        {0,
         [&] {
             page->Ui().cmbType->setCurrentIndex(5);
             TypeAndLeave(page->Ui().txtAllTime[1], "4");
         },
         [](ParameterSet& s, const ParameterSet& d) { s.Type = d.Type; },
         {"lblAllTimeSet"},
         [&] {
             EXPECT_EQ(page->Ui().cmbType->currentText(), "0");
             EXPECT_EQ(page->Ui().txtAllTime[1]->text(), "4.00");
         }},
        {1,
         [&] {
             ShowSubPageOf(page->Ui().chkBZ[0]);
             page->Ui().chkBZ[2]->click();
             page->Ui().chkBZ[7]->click();
             page->Ui().optTemp[1]->click();
             page->Ui().optOutput[0]->click();
             // The edit outside the group. TypeAndLeave brings the right sub-page to the front
             // itself, so the order of these edits is free.
             TypeAndLeave(page->Ui().txtWarnSet[1], "50");
         },
         [](ParameterSet& s, const ParameterSet& d) {
             s.Temp = d.Temp;
             s.Output = d.Output;
             s.BZ = d.BZ;
         },
         {"lblTimeSet"},
         [&] {
             EXPECT_TRUE(page->Ui().optTemp[0]->isChecked());
             EXPECT_TRUE(page->Ui().optOutput[1]->isChecked());
             EXPECT_FALSE(page->Ui().chkBZ[2]->isChecked());
             EXPECT_FALSE(page->Ui().chkBZ[7]->isChecked());
         }},
        {2,
         [&] {
             TypeAndLeave(page->Ui().txtAllTime[1], "4");
             page->Ui().cmbType->setCurrentIndex(5);
         },
         [](ParameterSet& s, const ParameterSet& d) { s.AllTime = d.AllTime; },
         {"lblType"},
         [&] { EXPECT_EQ(page->Ui().txtAllTime[1]->text(), "0.00"); }},
        {3,
         [&] {
             TypeAndLeave(page->Ui().txtWarnSet[3], "12");
             ShowSubPageOf(page->Ui().chkBZ[0]);
             page->Ui().chkBZ[4]->click();
         },
         [](ParameterSet& s, const ParameterSet& d) { s.WarnSet = d.WarnSet; },
         {"lblBZ"},
         [&] {
             EXPECT_EQ(page->Ui().txtWarnSet[3]->text(), "200");
             EXPECT_TRUE(page->Ui().chkBZ[4]->isChecked());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        // Puts both sets back to their start, since the case before has left an edit of another
        // group behind.
        window->ResetSetting();
        const ParameterSet device = base;
        c.edit();
        // Copied after the edit and before Cancel: taken earlier it would miss the other group's
        // edit, and taken later it would already hold what is to be checked.
        ParameterSet expected = set;
        c.restore(expected, device);
        window->SetStatusText(QStringLiteral("before"));

        page->Ui().btnCancel[c.group]->click();

        EXPECT_FALSE(SetsDiffer(set, expected));
        EXPECT_FALSE(SetsDiffer(base, device));
        EXPECT_EQ(MarkedCaptions(), c.stillMarked);
        c.shown();
        EXPECT_TRUE(window->StatusText().isEmpty());
    }
    // Checked once for all four cases, as the count of openings runs on through the loop.
    EXPECT_TRUE(port.Opens().empty()) << "offline, Cancel never opens the port";
    EXPECT_TRUE(messages.empty());
}

// Even with the link open, the values come from those kept from the last transfer and not from a
// new read.
TEST_F(SettingsEditTest, CancelOnlineSendsNothing) {
    GoOnline();
    ShowSubPageOf(page->Ui().chkBZ[0]);
    page->Ui().chkBZ[9]->click();
    page->Ui().btnCancel[1]->click();
    EXPECT_FALSE(page->Ui().chkBZ[9]->isChecked());
    EXPECT_FALSE(Marked(page->Ui().lblBZ));
    EXPECT_TRUE(TakeFrames().empty());
}

// ---- The interlock switch --------------------------------------------------------------------

TEST_F(SettingsEditTest, TheInterlockSwitchIsSentWithoutTheWriteGuard) {
    GoOnline();
    StartIrradiating(); // no guard: the switch goes even while a channel irradiates
    // The state before the switch. Further down it is compared for a change alone, so the test
    // does not depend on which state the simulator starts in.
    const int16_t interlock = sim.Register(5025);
    page->Ui().btnLock->click();

    // The switch word and its apply word, with no status flags read before them. That read is what
    // lets a Write be refused, so here the running channel does not stop the transfer.
    EXPECT_EQ(TakeFrames(), (std::vector<std::string>{WriteFrame("07025", Word(1)),
                                                      WriteFrame("08739", "8000")}));
    EXPECT_NE(sim.Register(5025), interlock);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, Utf8("書き込みを開始しますか？\nINTERLOCK"));
    EXPECT_EQ(messages[0].icon, 48);
    EXPECT_EQ(window->StatusText(), Utf8("書き込みを完了しました"));
    EXPECT_TRUE(window->IsOnline());
    EXPECT_TRUE(link.LinkOpen());
    // The interlock belongs to none of the groups with a caption, so switching it leaves no mark
    // behind.
    EXPECT_TRUE(MarkedCaptions().empty());
}

} // namespace
} // namespace kt70::test
