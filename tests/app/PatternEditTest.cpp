// Editing on the pattern page through its real controls (typing, leaving boxes, the lists and
// the buttons), and the pattern's Read and Write against the simulated controller.

#include "ConsoleFixture.h"
#include "OracleFrames.h"
#include "PatternPage.h"
#include "UiKit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace kt70::test {
namespace {

using Rates = std::array<int16_t, 10>;
using Times = std::array<float, 10>;

// Frames as the controller's protocol writes them, built here independently of the program.
std::string ReadFrame(int start, int end) {
    return ReadRequest(start, end);
}

std::string WriteFrame(int start, int end, const std::string& data) {
    return WriteRequest(start, end, data);
}

// The steps of a pattern as a write frame carries them: power, then tenths of a second.
std::string PatternWords(const Rates& rates, const std::array<int, 10>& tenths, int steps) {
    std::string data;
    // Two words a step, step by step: powers {100, 50} with tenths {9999, 123} give 100, 9999, 50,
    // 123. Ten steps therefore fill 20 registers.
    for (int i = 0; i < steps; ++i) {
        data += Word(rates[i]) + Word(tenths[i]);
    }
    return data;
}

// The first register of a pattern in the controller's read area; the write area is 2000 higher.
int PatternStart(int type, int channel) {
    // TYPE 0 has one step, so its channels lie 2 registers apart: channel 3 starts at 5108. The
    // other types use 20 registers a channel and 90 a type: TYPE 2 channel 1 starts at 5214, TYPE
    // 1 channel 2 at 5144. Channels count from 1 here, while the model and the CH list count from
    // 0.
    return type == 0 ? 5104 + 2 * (channel - 1) : 5124 + 90 * (type - 1) + 20 * (channel - 1);
}

const QString kReadQuestion = QStringLiteral("読み出しを開始しますか？");
/// The designed question before a pattern write, then the pattern it writes.
QString WriteQuestion(int type, int ch) {
    // ch is the number the operator sees, counted from 1: after Select(2, 0) the expected text
    // names CH1.
    return QStringLiteral("書き込みを開始しますか？\nTYPE %1 CH%2").arg(type).arg(ch);
}

// Drives the page's controls and checks three sets in the model. WorkingSet takes the committed
// edits, DeviceBaseline is what the controller is known to hold and decides the mark, and
// FileBaseline must stay as it is through every transfer.
class PatternEditTest : public ConsoleFixture {
protected:
    PatternEditTest() {
        // The pattern page on show: only visible boxes take the focus.
        window->Ui().tbsMenu[1]->setCurrentIndex(1);
    }

    // Both arguments are list indexes, so ch 0 is channel 1. Choosing an index that is already
    // current emits no change signal in Qt, so the page is not refreshed then.
    void Select(int type, int ch) {
        page->Ui().cmbTypeSet->setCurrentIndex(type);
        page->Ui().cmbCHSet->setCurrentIndex(ch);
    }

    // As the operator types: the box takes the focus with its text selected, the keys replace
    // it; no keys is a Backspace over the selection.
    void Type(QLineEdit* box, const QString& keys) {
        // Taking the focus makes a box that had it commit its text. The box typed into keeps the
        // focus afterwards, so its own text stays uncommitted until Leave or another control takes
        // over.
        box->setFocus();
        box->selectAll();
        if (keys.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(box, keys);
        }
    }

    // Moves the focus to another control of the page, which is what commits a box. If the list
    // already has the focus, this does nothing.
    void Leave() { page->Ui().cmbTypeSet->setFocus(); }

    // Writes to the set behind the page's back, with ch counted from 0. The boxes and the mark
    // follow at the next change of selection or an explicit refresh.
    void SetPattern(ParameterSet& set, int type, int ch, const Rates& rates, const Times& times) {
        set.PRate[type][ch] = rates;
        set.PTime[type][ch] = times;
    }

    // Puts a pattern into the simulated controller's read area, as a write and its apply do.
    void SeedController(int type, int channel, const Rates& rates,
                        const std::array<int, 10>& tenths) {
        // TYPE 0 carries one step, so its frame covers 2 registers; the other types send ten steps
        // over 20.
        const int steps = type == 0 ? 1 : 10;
        const int start = PatternStart(type, channel) + 2000;
        // The frame goes straight to the simulator and not through the port, so seeding leaves
        // nothing in the frames a test compares later.
        sim.HandleRequest(
            WriteFrame(start, start + 2 * steps - 1, PatternWords(rates, tenths, steps)));
        // The apply register takes one bit per type: TYPE 2 gives 1 << 2 = 4. It makes the
        // simulator take the written pattern over into the read area.
        sim.HandleRequest(WriteFrame(8620, 8620, Word(1 << type)));
    }

    // The mark is read from the label's colour, as the operator sees it.
    bool Marked() const { return ui::Background(page->Ui().lblPatternSet) == ui::kBlue; }

    // The first grey bar, 10 when every bar is orange; no orange bar may follow a grey one.
    int FirstGreyBar() const {
        // Holds 10 until a grey bar turns up. With bars 0 and 1 orange and the rest grey the
        // result is 2; an orange bar after that would find first at 2 and fail the check.
        int first = 10;
        for (int i = 0; i < 10; ++i) {
            const QColor fill = ui::Background(page->Ui().shpGurahu[i]);
            if (fill == ui::kOrange) {
                EXPECT_EQ(first, 10) << "bar " << i << " orange after a grey one";
                continue;
            }
            EXPECT_EQ(fill, ui::InactiveBorder()) << i;
            first = std::min(first, i);
        }
        return first;
    }

    // Set before the constructor body runs and owned by the window, so it must not be used once a
    // test has destroyed the window.
    PatternPage* page = window->patternPage();
};

// ---- Editing ---------------------------------------------------------------------------------

TEST_F(PatternEditTest, PowersAreBroughtIntoRangeWhenTheBoxIsLeft) {
    struct Case {
        const char* keys;
        const char* shown;
        int16_t stored;
    };
    Select(1, 0);
    // The rows run one after another in the same box. Values above 100 become 100, leading zeros
    // go, and an empty box counts as 0.
    for (const Case& c : {Case{"55", "55", 55}, Case{"101", "100", 100}, Case{"007", "7", 7},
                          Case{"999", "100", 100}, Case{"", "0", 0}, Case{"1000", "100", 100}}) {
        SCOPED_TRACE(c.keys);
        Type(page->Ui().txtPRate[4], QString::fromLatin1(c.keys));
        Leave();
        // The box and the set are both checked, since the corrected value has to be shown as well
        // as stored.
        EXPECT_EQ(page->Ui().txtPRate[4]->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(model.WorkingSet.PRate[1][0][4], c.stored);
    }
}

TEST_F(PatternEditTest, TimesAreCutToTheirDecimalsAndAnyCMeansCon) {
    struct Case {
        const char* keys;
        const char* typed; // what the box holds before it is left
        const char* shown;
        float stored;
    };
    // Below 100 a time keeps one decimal, from 100 up it is whole, and 999 is the limit. Digits
    // beyond that are cut, so 1.25 becomes 1.2 and 0.05 becomes 0.0. The rows with 12 after c and
    // with the empty box after 1c show that CON can be typed over like any other text.
    const std::vector<Case> cases = {
        {"5", "5", "5.0", 5.0f},
        {"1.25", "1.25", "1.2", 1.2f}, // cut, not rounded
        {"99.9", "99.9", "99.9", 99.9f},
        {"150", "150", "150", 150.0f},
        {"1000", "1000", "999", 999.0f},
        {"150.5", "150.", "150", 150.0f}, // a fifth character cannot be typed
        {"c", "c", "CON", kContinuous},
        {"12", "12", "12.0", 12.0f},
        {"C", "C", "CON", kContinuous},
        {"1c", "1c", "CON", kContinuous},
        {"", "", "0.0", 0.0f},
        {"7x.5", "7.5", "7.5", 7.5f}, // other keys are dropped
        {"0.05", "0.05", "0.0", 0.0f},
    };
    Select(1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Type(page->Ui().txtPTime[6], QString::fromLatin1(c.keys));
        // Checked before the box is left: typing filters the keys, and the cutting and the limit
        // come with leaving.
        EXPECT_EQ(page->Ui().txtPTime[6]->text(), QString::fromLatin1(c.typed));
        Leave();
        EXPECT_EQ(page->Ui().txtPTime[6]->text(), QString::fromLatin1(c.shown));
        // The comparison is exact, so the cut value has to be the very float that the literal
        // gives, 1.2f for a typed 1.25.
        EXPECT_EQ(model.WorkingSet.PTime[1][0][6], c.stored);
    }
}

TEST_F(PatternEditTest, TheGreyRunStartsAtTheFirstStepWithTimeZero) {
    SetPattern(model.WorkingSet, 1, 0, {50, 50, 50, 50, 50, 50, 50, 50, 50, 50},
               {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    Select(1, 0);
    ASSERT_EQ(FirstGreyBar(), 10);
    struct Case {
        int step;
        const char* keys;
        int firstGrey;
    };
    // The rows build on one another. Index 5 stays at zero from the third row on, so giving index
    // 2 a time again moves the grey run back to 5 and not to 10. In the last row 0.05 is cut to
    // 0.0, which counts as zero and greys from index 1.
    for (const Case& c : {Case{2, "0", 2}, Case{2, "2.5", 10}, Case{5, "0", 5}, Case{2, "0", 2},
                          Case{2, "1", 5}, Case{1, "0.05", 1}}) {
        SCOPED_TRACE(testing::Message() << "STEP" << c.step + 1 << " " << c.keys);
        Type(page->Ui().txtPTime[c.step], QString::fromLatin1(c.keys));
        Leave();
        EXPECT_EQ(FirstGreyBar(), c.firstGrey);
    }
    EXPECT_EQ(page->Ui().txtPTime[1]->text(), "0.0");
}

TEST_F(PatternEditTest, TypeZeroShowsOnlyStepOneAndCommitsZerosBehindIt) {
    SetPattern(model.WorkingSet, 1, 1, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
               {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    SetPattern(model.WorkingSet, 0, 1, {30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
               {3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
    // The two sets start equal, so a mark seen later must come from the page's own doing.
    model.DeviceBaseline = model.WorkingSet;
    Select(1, 1);
    // Changes the type list alone, so CH2 stays selected while ten steps turn into one.
    page->Ui().cmbTypeSet->setCurrentIndex(0);

    EXPECT_EQ(page->Ui().txtPRate[0]->text(), "30");
    for (int i = 1; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(page->Ui().txtPRate[i]->isEnabled());
        EXPECT_FALSE(page->Ui().txtPTime[i]->isEnabled());
        EXPECT_TRUE(page->Ui().txtPRate[i]->text().isEmpty());
        EXPECT_TRUE(page->Ui().txtPTime[i]->text().isEmpty());
        EXPECT_EQ(ui::Background(page->Ui().shpGurahu[i]), ui::InactiveBorder());
    }
    // The nine hidden steps still hold their 30s: showing TYPE 0 empties the boxes but leaves the
    // set alone.
    EXPECT_EQ(model.WorkingSet.PRate[0][1][5], 30) << "selecting collects nothing";
    EXPECT_FALSE(Marked());

    Type(page->Ui().txtPRate[0], "40");
    Leave();
    // Leaving one box collects the whole pattern. The closed boxes are empty and read as zero,
    // which is how the 30s behind STEP1 disappear, while STEP1 keeps its time of 3.
    const Rates rates = {40, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Times times = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(model.WorkingSet.PRate[0][1], rates);
    EXPECT_EQ(model.WorkingSet.PTime[0][1], times);
    EXPECT_TRUE(Marked());
}

TEST_F(PatternEditTest, ABoxClosedByTheSwitchToTypeZeroCommitsNothing) {
    // The focus sits in STEP4 of TYPE 1 when the list switches to TYPE 0 (as the mouse wheel
    // does): the box is closed under the focus while the page is being refreshed.
    SetPattern(model.WorkingSet, 1, 0, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
               {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // The TYPE 0 pattern is already zero behind STEP1, so a stray commit would show as the typed
    // 77 or as a changed STEP1.
    SetPattern(model.WorkingSet, 0, 0, {30, 0, 0, 0, 0, 0, 0, 0, 0, 0},
               {3, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    model.DeviceBaseline = model.WorkingSet;
    const ParameterSet before = model.WorkingSet;
    Select(1, 0);
    Type(page->Ui().txtPRate[3], "77");
    // The case depends on the box having the focus at the moment it is closed; without it the
    // checks below would prove nothing.
    ASSERT_TRUE(page->Ui().txtPRate[3]->hasFocus());

    // Disabling a box that has the focus makes Qt take the focus away, so the box is left in the
    // middle of the refresh, when the lists already say TYPE 0.
    page->Ui().cmbTypeSet->setCurrentIndex(0);
    EXPECT_FALSE(page->Ui().txtPRate[3]->hasFocus());
    // The whole sets are compared, so the 77 would be found under TYPE 1 or TYPE 0 alike.
    EXPECT_FALSE(SetsDiffer(model.WorkingSet, before)) << "the typed 77 is dropped";
    EXPECT_FALSE(Marked());
    EXPECT_EQ(page->Ui().txtPRate[0]->text(), "30");
}

TEST_F(PatternEditTest, OnlyAMoveToAnotherControlCommitsTheBox) {
    Select(1, 0);
    Type(page->Ui().txtPTime[2], "1.25");
    // Another window takes the activation (a message box, another program): nothing is taken.
    QApplication::setActiveWindow(nullptr);
    // The text stays as typed, not even cut to 1.2, because losing the activation does not count
    // as leaving the box.
    EXPECT_EQ(page->Ui().txtPTime[2]->text(), "1.25");
    EXPECT_EQ(model.WorkingSet.PTime[1][0][2], 0.0f);

    // Activating the window again gives the focus back to the same box, so the edit can go on and
    // be committed as usual.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(page->Ui().txtPTime[2]->hasFocus());
    Leave();
    EXPECT_EQ(model.WorkingSet.PTime[1][0][2], 1.2f);

    // Closing the window with the focus in a box takes nothing either, and does no harm.
    Type(page->Ui().txtPTime[2], "7");
    window.reset();
    // The model outlives the window. The page pointer is no longer valid here, so the set is all
    // that can be checked.
    EXPECT_EQ(model.WorkingSet.PTime[1][0][2], 1.2f);
}

TEST_F(PatternEditTest, TypingMarksAtOnceAndLeavingComparesWithTheDevice) {
    Select(2, 0);
    ASSERT_FALSE(Marked());
    Type(page->Ui().txtPTime[0], "7");
    EXPECT_TRUE(Marked()) << "before the box is left";
    Leave();
    EXPECT_TRUE(Marked());

    // The 0 equals the controller's value, yet typing marks at once without comparing. Leaving the
    // box makes the comparison and removes the mark.
    Type(page->Ui().txtPTime[0], "0");
    EXPECT_TRUE(Marked());
    Leave();
    EXPECT_FALSE(Marked()) << "equal to the controller's pattern again";

    Type(page->Ui().txtPRate[9], "3");
    EXPECT_TRUE(Marked());
    Leave();
    ASSERT_TRUE(Marked());
    // Each selection is marked for itself.
    page->Ui().cmbCHSet->setCurrentIndex(1);
    EXPECT_FALSE(Marked());
    page->Ui().cmbCHSet->setCurrentIndex(0);
    EXPECT_TRUE(Marked());
    // Changes the controller's side alone. The page takes notice when TYPE 5 is selected, while
    // TYPE 6 remains equal in both sets.
    model.DeviceBaseline.PTime[5][0][9] = 1.5f;
    page->Ui().cmbTypeSet->setCurrentIndex(5);
    EXPECT_TRUE(Marked()) << "differs from the controller without any edit";
    page->Ui().cmbTypeSet->setCurrentIndex(6);
    EXPECT_FALSE(Marked());
}

TEST_F(PatternEditTest, CopyTakesTheCommittedPatternAndPasteWritesItIntoTheSelection) {
    EXPECT_FALSE(page->Ui().btnPaste->isEnabled());
    const Rates rates = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    SetPattern(model.WorkingSet, 1, 0, rates, {1, 2, 3, 4, 5, 6, 7, 8, 9, kContinuous});
    Select(1, 0);
    Type(page->Ui().txtPTime[3], "1.25"); // still in its box: Copy commits it first

    // A leftover text to be cleared: without it an empty status line would not show that the
    // button emptied it.
    window->SetStatusText(QStringLiteral("x"));
    page->Ui().btnCopy->click();
    EXPECT_TRUE(window->StatusText().isEmpty());
    EXPECT_TRUE(page->Ui().btnPaste->isEnabled());
    EXPECT_EQ(page->Ui().txtPTime[3]->text(), "1.2");
    // STEP4 is 1.2 and not 4, because Copy commits the box still being edited, cutting 1.25 on the
    // way.
    const Times copied = {1, 2, 3, 1.2f, 5, 6, 7, 8, 9, kContinuous};
    EXPECT_EQ(model.WorkingSet.PTime[1][0], copied);

    // The clipboard holds the pattern as it was at the Copy.
    Type(page->Ui().txtPRate[0], "99");
    // This commits the 99 into the source pattern. The paste below must still bring 10, so the
    // clipboard has to be a copy and not a reference to the selection.
    Leave();

    Select(2, 3);
    ASSERT_FALSE(Marked());
    Type(page->Ui().txtPRate[0], "5"); // not collected by Paste
    window->SetStatusText(QStringLiteral("x"));
    // click() does not move the focus, so the typed 5 is still uncommitted here. The pasted
    // pattern replaces it in the box and the set.
    page->Ui().btnPaste->click();
    EXPECT_TRUE(window->StatusText().isEmpty());
    EXPECT_EQ(model.WorkingSet.PRate[2][3], rates);
    EXPECT_EQ(model.WorkingSet.PTime[2][3], copied);
    EXPECT_EQ(page->Ui().txtPRate[0]->text(), "10");
    EXPECT_EQ(page->Ui().txtPTime[9]->text(), "CON");
    EXPECT_TRUE(Marked());

    // TYPE 0 takes all ten steps, though it shows only the first.
    Select(0, 0);
    page->Ui().btnPaste->click();
    // Unlike an edit in TYPE 0, a paste does not put zeros behind STEP1: the set takes the full
    // pattern although nine of its steps are hidden.
    EXPECT_EQ(model.WorkingSet.PRate[0][0], rates);
    EXPECT_EQ(model.WorkingSet.PTime[0][0], copied);
    EXPECT_TRUE(page->Ui().txtPRate[1]->text().isEmpty());

    // A pasted pattern equal to the controller's is not marked.
    Select(6, 2);
    // TYPE 6 CH3 was never touched, so this puts ten zero steps on the clipboard, which is also
    // what the controller holds for TYPE 2 CH4.
    page->Ui().btnCopy->click();
    Select(2, 3);
    // The earlier paste still marks this pattern, so the next check sees the mark go away.
    ASSERT_TRUE(Marked());
    page->Ui().btnPaste->click();
    EXPECT_FALSE(Marked());
    EXPECT_EQ(model.WorkingSet.PRate[2][3], Rates{});
    EXPECT_TRUE(page->Ui().btnPaste->isEnabled());
    EXPECT_TRUE(port.Frames().empty());
}

TEST_F(PatternEditTest, CancelRestoresTheSelectedPatternOnlyWithoutTalking) {
    const Rates deviceRates = {5, 15, 25, 35, 45, 55, 65, 75, 85, 95};
    const Times deviceTimes = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, kContinuous};
    SetPattern(model.DeviceBaseline, 2, 0, deviceRates, deviceTimes);
    // The same type on another channel and the same channel in another type both differ from the
    // controller. A Cancel that restored more than the selection would change them.
    SetPattern(model.WorkingSet, 2, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
               {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    SetPattern(model.WorkingSet, 3, 0, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
               {2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    const ParameterSet before = model.WorkingSet;
    Select(2, 0);
    ASSERT_TRUE(Marked());
    // Typed but not committed. Cancel must discard it along with the zeros that the set holds.
    Type(page->Ui().txtPRate[0], "77");

    window->SetStatusText(QStringLiteral("x"));
    page->Ui().btnCancel->click();
    EXPECT_TRUE(window->StatusText().isEmpty());
    EXPECT_EQ(model.WorkingSet.PRate[2][0], deviceRates);
    EXPECT_EQ(model.WorkingSet.PTime[2][0], deviceTimes);
    EXPECT_EQ(page->Ui().txtPRate[0]->text(), "5");
    EXPECT_EQ(page->Ui().txtPTime[9]->text(), "CON");
    EXPECT_FALSE(Marked());

    // Takes the result, puts the old selected pattern back into it and compares the whole with the
    // set before. Any difference left would lie outside the selection.
    ParameterSet others = model.WorkingSet;
    others.PRate[2][0] = before.PRate[2][0];
    others.PTime[2][0] = before.PTime[2][0];
    EXPECT_FALSE(SetsDiffer(others, before)) << "only the selected pattern is restored";
    EXPECT_TRUE(port.Frames().empty());
    // The port was not even opened: Cancel uses the baseline kept in the model.
    EXPECT_TRUE(port.Opens().empty());
}

// ---- Read and Write --------------------------------------------------------------------------

TEST_F(PatternEditTest, ReadStoresTheControllersPatternOfflineAndOnline) {
    struct Case {
        bool online;
        int power; // STEP1 power, so the two runs differ
    };
    for (const Case& c : {Case{false, 100}, Case{true, 42}}) {
        SCOPED_TRACE(c.online ? "online" : "offline");
        if (c.online) {
            GoOnline();
        }
        const Rates rates = {static_cast<int16_t>(c.power), 50, 0, 1, 99, 7, 8, 9, 10, 11};
        // The times are chosen for their conversion from tenths: 50 gives 5, 9999 gives CON, 9990
        // gives 999, 123 gives 12.3, and 1005 is above 100 s and so loses its decimal.
        SeedController(2, 1, rates, {50, 9999, 1000, 9990, 1, 0, 123, 1005, 2, 3});
        // Gives the selected pattern other values than the seeded ones, so the read has something
        // to replace and the mark is on beforehand. The pattern of the next channel is filled too
        // and must survive.
        SetPattern(model.WorkingSet, 2, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                   {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        SetPattern(model.WorkingSet, 2, 1, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
                   {9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
        Select(2, 0);
        // Selecting the current entries again sends no signal, so the boxes and the mark are
        // refreshed by hand for the values just set.
        page->PatternToCtl(); // the second run finds TYPE 2 CH1 selected already
        page->MarkPattern();
        ASSERT_TRUE(Marked());
        const ParameterSet before = model.WorkingSet;
        const ParameterSet fileBefore = model.FileBaseline;
        // Counted before the click, since connecting has used the port as well; what the read
        // itself adds is compared further down.
        const size_t opens = port.Opens().size();
        const int closes = port.Closes();
        messages.clear();

        page->Ui().btnPRead->click();

        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kReadQuestion);
        EXPECT_EQ(messages[0].buttons, 4);
        EXPECT_EQ(messages[0].icon, 48);
        // One frame fetches the ten steps: 20 registers from 5214 to 5233.
        EXPECT_EQ(TakeFrames(), std::vector<std::string>{ReadFrame(5214, 5233)});
        // 100.5 s is cut to whole seconds.
        const Times times = {5, kContinuous, 100, 999, 0.1f, 0, 12.3f, 100, 0.2f, 0.3f};
        EXPECT_EQ(model.WorkingSet.PRate[2][0], rates);
        EXPECT_EQ(model.WorkingSet.PTime[2][0], times);
        EXPECT_EQ(model.DeviceBaseline.PRate[2][0], rates);
        EXPECT_EQ(model.DeviceBaseline.PTime[2][0], times);
        // The selected pattern is put back to its old values in a copy, so the comparison covers
        // the rest of the set.
        ParameterSet others = model.WorkingSet;
        others.PRate[2][0] = before.PRate[2][0];
        others.PTime[2][0] = before.PTime[2][0];
        EXPECT_FALSE(SetsDiffer(others, before)) << "only the selected pattern is read";
        EXPECT_FALSE(SetsDiffer(model.FileBaseline, fileBefore));
        EXPECT_EQ(page->Ui().txtPRate[0]->text(), QString::number(c.power));
        EXPECT_EQ(page->Ui().txtPTime[1]->text(), "CON");
        EXPECT_EQ(page->Ui().txtPTime[7]->text(), "100");
        EXPECT_FALSE(Marked());
        EXPECT_EQ(window->StatusText(), QStringLiteral("読み出しを完了しました"));

        EXPECT_EQ(window->IsOnline(), c.online);
        EXPECT_EQ(port.IsOpen(), c.online);
        // Offline, the read opens the port for itself and closes it afterwards. Online, it uses
        // the open link and leaves it open.
        EXPECT_EQ(port.Opens().size(), opens + (c.online ? 0 : 1));
        EXPECT_EQ(port.Closes(), closes + (c.online ? 0 : 1));
    }
}

TEST_F(PatternEditTest, ReadOfTypeZeroStoresZerosBehindStepOne) {
    // One step is enough for TYPE 0: power 60 and 25 tenths, which is 2.5 s, for channel 3 at
    // registers 5108 and 5109.
    SeedController(0, 3, {60}, {25});
    // The 50s and 5s behind STEP1 must give way to zeros, although the controller sends nothing
    // for those steps.
    SetPattern(model.WorkingSet, 0, 2, {50, 50, 50, 50, 50, 50, 50, 50, 50, 50},
               {5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    Select(0, 2);
    page->Ui().btnPRead->click();

    EXPECT_EQ(TakeFrames(), std::vector<std::string>{ReadFrame(5108, 5109)});
    const Rates rates = {60, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Times times = {2.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(model.WorkingSet.PRate[0][2], rates);
    EXPECT_EQ(model.WorkingSet.PTime[0][2], times);
    EXPECT_EQ(model.DeviceBaseline.PRate[0][2], rates);
    EXPECT_EQ(model.DeviceBaseline.PTime[0][2], times);
    EXPECT_EQ(page->Ui().txtPTime[0]->text(), "2.5");
    EXPECT_FALSE(Marked());
}

TEST_F(PatternEditTest, WriteSendsTheNormalisedPatternOfflineAndOnline) {
    struct Case {
        bool online;
        int16_t power; // STEP10 power, so the two runs differ
    };
    for (const Case& c : {Case{false, 11}, Case{true, 12}}) {
        SCOPED_TRACE(c.online ? "online" : "offline");
        if (c.online) {
            GoOnline();
        }
        const Rates rates = {100, 50, 0, 1, 99, 7, 8, 9, 10, c.power};
        // The set is filled directly, past the checks of the boxes, so it holds times that Write
        // itself must normalise: 0.05 becomes 0, 1.25 becomes 1.2 and 150.7 becomes 150.
        SetPattern(model.WorkingSet, 2, 0, rates,
                   {kContinuous, 12.3f, 100, 999, 0.1f, 0.05f, 1.25f, 150.7f, 0.5f, 99.9f});
        Select(2, 0);
        Type(page->Ui().txtPRate[2], "77"); // not committed: Write takes the WorkingSet
        const ParameterSet fileBefore = model.FileBaseline;
        const size_t opens = port.Opens().size();
        messages.clear();

        page->Ui().btnPWrite->click();

        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, WriteQuestion(2, 1));
        EXPECT_EQ(messages[0].buttons, 4);
        EXPECT_EQ(messages[0].icon, 48);
        // First the read that tells whether a channel irradiates, then the pattern, then the apply
        // for TYPE 2, which is 1 << 2 = 4. The pattern goes to 5214 + 2000 = 7214, with 1.25 sent
        // as 12, 150.7 as 1500 and CON as 9999.
        const std::vector<std::string> expected = {
            ReadFrame(5060, 5064),
            WriteFrame(7214, 7233,
                       PatternWords(rates, {9999, 123, 1000, 9990, 1, 0, 12, 1500, 5, 999}, 10)),
            WriteFrame(8620, 8620, Word(4)),
        };
        EXPECT_EQ(TakeFrames(), expected);
        // The normalised times also go back into both sets. If the set kept 1.25 while the
        // controller holds 1.2, the pattern would still be marked after a successful write.
        const Times times = {kContinuous, 12.3f, 100, 999, 0.1f, 0, 1.2f, 150, 0.5f, 99.9f};
        EXPECT_EQ(model.WorkingSet.PRate[2][0], rates);
        EXPECT_EQ(model.WorkingSet.PTime[2][0], times);
        EXPECT_EQ(model.DeviceBaseline.PRate[2][0], rates);
        EXPECT_EQ(model.DeviceBaseline.PTime[2][0], times);
        EXPECT_FALSE(SetsDiffer(model.FileBaseline, fileBefore));
        // The refresh after the write shows the set's 0 for STEP3, so the uncommitted 77 is gone
        // from the box too.
        EXPECT_EQ(page->Ui().txtPRate[2]->text(), "0");
        EXPECT_EQ(page->Ui().txtPTime[7]->text(), "150");
        EXPECT_FALSE(Marked());
        EXPECT_EQ(window->StatusText(), QStringLiteral("書き込みを完了しました"));

        EXPECT_EQ(window->IsOnline(), c.online);
        EXPECT_EQ(port.IsOpen(), c.online);
        EXPECT_EQ(port.Opens().size(), opens + (c.online ? 0 : 1));
    }
}

TEST_F(PatternEditTest, ConIsWrittenAs9999AndReadBackAsCon) {
    Select(1, 1);
    Type(page->Ui().txtPTime[0], "c");
    Leave();
    Type(page->Ui().txtPRate[0], "80");
    Leave();
    page->Ui().btnPWrite->click();
    // The remaining steps were never edited, so they are sent as zeros; the braces set them so
    // before STEP1 gets its 9999.
    std::array<int, 10> tenths{};
    tenths[0] = 9999;
    const std::vector<std::string> written = TakeFrames();
    // Must hold before written[1] is used: the status read, the pattern and the apply.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1], WriteFrame(7144, 7163, PatternWords({80}, tenths, 10)));

    // Replaces the CON on the page, so that its return below must come from the controller.
    Type(page->Ui().txtPTime[0], "5");
    Leave();
    ASSERT_TRUE(Marked());
    page->Ui().btnPRead->click();
    EXPECT_EQ(TakeFrames(), std::vector<std::string>{ReadFrame(5144, 5163)});
    EXPECT_EQ(page->Ui().txtPTime[0]->text(), "CON");
    EXPECT_EQ(model.WorkingSet.PTime[1][1][0], kContinuous);
    EXPECT_FALSE(Marked());
}

TEST_F(PatternEditTest, AnsweringNoSendsNothing) {
    // Differs from the controller's side, so the mark is on and must still be on after a refused
    // question.
    SetPattern(model.WorkingSet, 3, 0, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
               {5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    Select(3, 0);
    for (QPushButton* button : {page->Ui().btnPRead, page->Ui().btnPWrite}) {
        SCOPED_TRACE(button->objectName().toStdString());
        const ParameterSet working = model.WorkingSet;
        const ParameterSet device = model.DeviceBaseline;
        window->SetStatusText(QStringLiteral("x"));
        messages.clear();
        // Answers the question with 7, which is No. It is set for each button, as each click asks
        // once.
        answers = {7};
        button->click();
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_TRUE(TakeFrames().empty());
        // The question comes before any connection, so a No leaves the port unopened.
        EXPECT_TRUE(port.Opens().empty());
        EXPECT_TRUE(window->StatusText().isEmpty());
        EXPECT_FALSE(SetsDiffer(model.WorkingSet, working));
        EXPECT_FALSE(SetsDiffer(model.DeviceBaseline, device));
        EXPECT_TRUE(Marked());
    }
}

TEST_F(PatternEditTest, WriteIsRefusedWhileAChannelIrradiates) {
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        if (online) {
            GoOnline();
            ASSERT_EQ(controller.StartChannel(1), 0);
        } else {
            // Offline, the link is opened just to start the channel and closed again. The
            // simulated controller goes on irradiating without it, and the write has to find that
            // out for itself.
            ASSERT_EQ(link.OpenLink(), 0);
            ASSERT_EQ(controller.StartChannel(1), 0);
            link.CloseLink();
        }
        // Drops the frames of the start, so the comparison below sees the write's own exchange
        // alone.
        TakeFrames();
        SetPattern(model.WorkingSet, 2, 0, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
                   {5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
        Select(2, 0);
        const ParameterSet device = model.DeviceBaseline;
        messages.clear();

        page->Ui().btnPWrite->click();

        // The operator is asked first; the irradiation check needs the line and so comes after the
        // answer.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].text, WriteQuestion(2, 1));
        EXPECT_EQ(messages[1].text, QStringLiteral("動作中です。"));
        EXPECT_EQ(messages[1].buttons, 0);
        EXPECT_EQ(messages[1].icon, 48);
        // The check is the sole exchange: no pattern and no apply go to a controller that is
        // irradiating.
        EXPECT_EQ(TakeFrames(), std::vector<std::string>{ReadFrame(5060, 5064)});
        // A refusal leaves the progress text standing, unlike a failed transfer, which clears it.
        EXPECT_EQ(window->StatusText(), QStringLiteral("書き込み中です"));
        EXPECT_FALSE(SetsDiffer(model.DeviceBaseline, device));
        EXPECT_TRUE(Marked());
        // A refusal is not a line failure: an online window stays online, and an offline one has
        // closed the port it opened.
        EXPECT_EQ(window->IsOnline(), online);
        EXPECT_EQ(port.IsOpen(), online);
    }
}

TEST_F(PatternEditTest, AFailedTransferReportsItAndLeavesTheWindowOfflineWithNothingChanged) {
    struct Case {
        const char* name;
        bool online;
        bool write;
        int normalReplies; // replies before the controller falls silent
        const char* message;
    };
    // In the last row two replies come through, for the status read and the pattern, and the apply
    // is left unanswered. The pattern frame was accepted there, yet neither set may change, since
    // the transfer is done only once the apply is answered.
    const std::vector<Case> cases = {
        {"read, offline, silent", false, false, 0, "読み出しに失敗しました。"},
        {"write, offline, silent", false, true, 0, "書き込みに失敗しました。"},
        {"read, online, silent", true, false, 0, "読み出しに失敗しました。"},
        {"write, online, apply unanswered", true, true, 2, "書き込みに失敗しました。"},
    };
    SetPattern(model.WorkingSet, 4, 2, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
               {5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    Select(4, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault of the previous row has to go first, or GoOnline would meet a silent
        // controller.
        port.Faults().Clear();
        if (c.online) {
            GoOnline();
        }
        // Set after connecting, so that the replies being counted belong to the transfer.
        port.Faults().Set(ReplyFault::Silence);
        port.Faults().FailAfter(c.normalReplies);
        const ParameterSet working = model.WorkingSet;
        const ParameterSet device = model.DeviceBaseline;
        const ParameterSet file = model.FileBaseline;
        messages.clear();

        (c.write ? page->Ui().btnPWrite : page->Ui().btnPRead)->click();

        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].text, c.write ? WriteQuestion(4, 3) : kReadQuestion);
        EXPECT_EQ(messages[1].text, QString::fromUtf8(c.message));
        EXPECT_EQ(messages[1].buttons, 0);
        EXPECT_EQ(messages[1].icon, 16);
        EXPECT_TRUE(window->StatusText().isEmpty());
        // Holds for the online rows as well: a failed transfer closes the link and takes the
        // window offline.
        EXPECT_FALSE(window->IsOnline());
        EXPECT_FALSE(port.IsOpen());
        EXPECT_FALSE(SetsDiffer(model.WorkingSet, working));
        EXPECT_FALSE(SetsDiffer(model.DeviceBaseline, device));
        EXPECT_FALSE(SetsDiffer(model.FileBaseline, file));
        // The boxes still show the operator's pattern and the mark stays, so the transfer can be
        // tried again without typing anything anew.
        EXPECT_EQ(page->Ui().txtPRate[0]->text(), "5");
        EXPECT_TRUE(Marked());
    }
}

TEST_F(PatternEditTest, APortThatCannotBeOpenedEndsTheTransferAfterItsOwnMessage) {
    // A second console whose port refuses to open. It works on this fixture's model and messages,
    // which is why both are checked here.
    RefusingConsole other(*this);
    PatternPage* otherPage = other.window.patternPage();
    for (QPushButton* button : {otherPage->Ui().btnPRead, otherPage->Ui().btnPWrite}) {
        SCOPED_TRACE(button->objectName().toStdString());
        const ParameterSet working = model.WorkingSet;
        messages.clear();
        button->click();
        // The question and the port's message, with no third one about a failed transfer.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].text, QStringLiteral("COM1が使えません。"));
        // The progress text stays as it was set before the port was tried. The two texts differ in
        // their full stop as well, and the comparison is exact.
        EXPECT_EQ(other.window.StatusText(), button == otherPage->Ui().btnPRead
                                                 ? QStringLiteral("読み出し中です。")
                                                 : QStringLiteral("書き込み中です"));
        EXPECT_FALSE(SetsDiffer(model.WorkingSet, working));
        EXPECT_TRUE(other.port.Frames().empty());
    }
}

} // namespace
} // namespace kt70::test
