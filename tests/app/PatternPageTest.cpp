/*
 * Drives the pattern page from both sides: a test writes powers and times into model.WorkingSet,
 * picks a TYPE and CH in the two lists and calls PatternToCtl to fill the boxes and bars, or sets
 * box texts and calls CtlToPattern to store them. Both calls work on the selected pattern, so the
 * selection has to come first. MarkPattern then colours the caption by comparing that pattern with
 * its baseline. Steps are indexed from 0, so STEP1 is element 0.
 */
#include "PatternPage.h"
#include "ConsoleFixture.h"
#include "KeyFilterEdit.h"
#include "UiKit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

namespace kt70 {
namespace {

// The main window after its start-up (TYPE 0 and CH1 selected, every pattern zero) with its
// pattern page. The window stays offline: nothing here talks to the controller.
class PatternPageTest : public test::ConsoleFixture {
protected:
    // Selects a pattern by list index (TYPE t, CH index c).
    void Select(int type, int ch) {
        // Index -1 is allowed and leaves a list with nothing selected. CH index 0 is CH1.
        page->Ui().cmbTypeSet->setCurrentIndex(type);
        page->Ui().cmbCHSet->setCurrentIndex(ch);
    }

    // Writes to the model alone. The tests follow it with PatternToCtl before they look at boxes
    // or bars.
    void SetPattern(int type, int ch, const std::array<int16_t, 10>& rates,
                    const std::array<float, 10>& times) {
        model.WorkingSet.PRate[type][ch] = rates;
        model.WorkingSet.PTime[type][ch] = times;
    }

    // Geometry is relative to the parent widget. Bars are compared with it directly, which holds
    // only while bars and frame are placed in the same coordinates.
    QRect Frame() const { return page->Ui().shpGurahuBack->geometry(); }

    // This initializer runs after the ConsoleFixture base is constructed, so window has to exist
    // by the end of that constructor; creating it in SetUp would be too late.
    PatternPage* page = window->patternPage();
};

// ---- Controls --------------------------------------------------------------------------------

TEST_F(PatternPageTest, ControlsAreFoundByTheirNamesAndCarryTheirKeys) {
    // One keyed control: its exact object name, the widget expected under it, its key and the text
    // it shows.
    struct Keyed {
        const char* name;
        QWidget* control;
        const char* tag;
        const char* text;
    };
    const std::vector<Keyed> keyed = {
        {"lblPatternSet", page->Ui().lblPatternSet, "3000", " TYPE 設定 "},
        {"btnCopy", page->Ui().btnCopy, "3002", "Copy"},
        {"btnPaste", page->Ui().btnPaste, "3003", "Paste"},
        {"btnPRead(0)", page->Ui().btnPRead, "3004", "Read"},
        {"btnPWrite(0)", page->Ui().btnPWrite, "3005", "Write"},
        {"btnCancel(4)", page->Ui().btnCancel, "3006", "Cancel"},
    };
    for (const Keyed& k : keyed) {
        SCOPED_TRACE(k.name);
        // findChild compares the whole object name, so the parentheses and index in a name such as
        // "btnCancel(4)" are part of it. Comparing pointers shows that the name sits on the
        // intended widget.
        EXPECT_EQ(page->findChild<QWidget*>(QString::fromLatin1(k.name)), k.control);
        EXPECT_EQ(ui::Tag(k.control), QString::fromLatin1(k.tag));
        // The static_cast is not checked at run time: apart from lblPatternSet, each row of the
        // table must hold a QPushButton. A second label added there needs its own branch.
        const QString text = k.control == page->Ui().lblPatternSet
                                 ? page->Ui().lblPatternSet->text()
                                 : static_cast<QPushButton*>(k.control)->text();
        EXPECT_EQ(text, QString::fromUtf8(k.text));
    }

    EXPECT_EQ(page->findChild<QComboBox*>("cmbTypeSet"), page->Ui().cmbTypeSet);
    EXPECT_EQ(page->findChild<QComboBox*>("cmbCHSet"), page->Ui().cmbCHSet);
    EXPECT_EQ(page->findChild<QWidget*>("shpGurahuBack"), page->Ui().shpGurahuBack);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Gives "(0)" to "(9)", so the first power box is looked up as "txtPRate(0)".
        const QString index = QStringLiteral("(%1)").arg(i);
        EXPECT_EQ(page->findChild<QLineEdit*>("txtPRate" + index), page->Ui().txtPRate[i]);
        EXPECT_EQ(page->findChild<QLineEdit*>("txtPTime" + index), page->Ui().txtPTime[i]);
        EXPECT_EQ(page->findChild<QWidget*>("shpGurahu" + index), page->Ui().shpGurahu[i]);
        // Bars are drawn inside the graph's frame, side by side from STEP1 at the left.
        EXPECT_GE(page->Ui().shpGurahu[i]->x(), Frame().left());
        // QRect::right() is x + width - 1, the last column inside. Bars may touch but not share a
        // column: with x 10 and width 20 the right edge is 29, and the next bar may start at 30.
        EXPECT_LE(page->Ui().shpGurahu[i]->geometry().right(), Frame().right());
        if (i > 0) {
            EXPECT_GT(page->Ui().shpGurahu[i]->x(),
                      page->Ui().shpGurahu[i - 1]->geometry().right());
        }
    }
}

TEST_F(PatternPageTest, TextsWithoutKeysKeepTheirDesignedCaptions) {
    // Every label of the page but the caption has no key: the language file, which also holds
    // texts such as "STEP" and "UV.PWR" for the monitor page, must not replace them.
    QStringList texts;
    // The search covers nested labels too, so a label added anywhere on the page has to be free of
    // a key or be excluded here.
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label != page->Ui().lblPatternSet) {
            EXPECT_TRUE(ui::Tag(label).isEmpty()) << label->objectName().toStdString();
            texts << label->text();
        }
    }
    // contains() on a string list compares whole entries, so "1" is not satisfied by "100" or
    // "STEP1". Labels beyond this list do not fail the test.
    for (const char* designed :
         {"TYPE\n(0-7)", "CH\n(1-4)", "UV.PWR\n(0-100)", "TIME\n(0.0-999,CON)", "STEP1", "STEP5",
          "STEP6", "STEP10", "%", "S", "100", "50", "0", "UV.PWR", "STEP", "1", "10"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(designed))) << designed;
    }
}

TEST_F(PatternPageTest, StartsWithTheFirstPatternAndPasteDisabled) {
    EXPECT_EQ(page->Ui().cmbTypeSet->currentIndex(), 0);
    EXPECT_EQ(page->Ui().cmbCHSet->currentIndex(), 0);
    EXPECT_FALSE(page->Ui().cmbTypeSet->isEditable());
    EXPECT_FALSE(page->Ui().cmbCHSet->isEditable());
    EXPECT_FALSE(page->Ui().btnPaste->isEnabled());
    for (QPushButton* button :
         {page->Ui().btnCopy, page->Ui().btnPRead, page->Ui().btnPWrite, page->Ui().btnCancel}) {
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    }
    EXPECT_EQ(ui::Background(page->Ui().lblPatternSet), ui::ButtonFace());
    for (int i = 0; i < 10; ++i) {
        // Three characters hold the highest power, "100", and four hold a time such as "99.9";
        // "100.0" would need five. The casts require every step box to be a KeyFilterEdit.
        EXPECT_EQ(static_cast<KeyFilterEdit*>(page->Ui().txtPRate[i])->InputLimit(), 3);
        EXPECT_EQ(static_cast<KeyFilterEdit*>(page->Ui().txtPTime[i])->InputLimit(), 4);
        // alignment() also carries the vertical flag, so the right-aligned bit is tested alone
        // instead of comparing the whole value.
        EXPECT_TRUE(page->Ui().txtPRate[i]->alignment() & Qt::AlignRight);
        EXPECT_TRUE(page->Ui().txtPTime[i]->alignment() & Qt::AlignRight);
    }
    // TYPE 0 after the reset: STEP1 shows its zeros, the other steps are closed.
    EXPECT_EQ(page->Ui().txtPRate[0]->text(), "0");
    EXPECT_EQ(page->Ui().txtPTime[0]->text(), "0.0");
    EXPECT_TRUE(page->Ui().txtPRate[0]->isEnabled());
    EXPECT_FALSE(page->Ui().txtPTime[9]->isEnabled());
}

TEST_F(PatternPageTest, ControlsLieInsideThePageWithoutOverlapping) {
    const QRect area = page->rect();
    // Only direct children have geometry in the page's own coordinates. Deeper widgets are placed
    // relative to their parent and could not be compared with the page's rectangle.
    const QList<QWidget*> children = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (qsizetype a = 0; a < children.size(); ++a) {
        const QRect ra = children[a]->geometry();
        EXPECT_TRUE(area.contains(ra)) << children[a]->objectName().toStdString();
        // Starting at a + 1 takes each pair once and keeps a widget from being compared with
        // itself. Widgets that merely share an edge do not intersect.
        for (qsizetype b = a + 1; b < children.size(); ++b) {
            EXPECT_FALSE(ra.intersects(children[b]->geometry()))
                << children[a]->objectName().toStdString() << " and "
                << children[b]->objectName().toStdString();
        }
    }
}

// ---- PatternToCtl ----------------------------------------------------------------------------

TEST_F(PatternPageTest, ShowsPowersAsIntegersAndTimesWithOneDecimalOrCon) {
    struct Step {
        int16_t rate;
        float time;
        const char* rateText;
        const char* timeText;
    };
    // Row i is shown in step box i. A time of 99.9 fits with its decimal, 150.0 loses it and shows
    // "150", and 999 is the last time shown as a number: 999.01 already reads "CON".
    const std::array<Step, 10> steps = {{
        {100, 5.0f, "100", "5.0"},
        {0, 99.9f, "0", "99.9"},
        {55, 0.5f, "55", "0.5"},
        {7, 100.0f, "7", "100"}, // "100.0" is too long for the box: cut to "100"
        {1, 150.0f, "1", "150"},
        {2, 999.0f, "2", "999"},
        {3, kContinuous, "3", "CON"},
        {4, 999.01f, "4", "CON"},
        {5, 12.3f, "5", "12.3"},
        {6, 1.0f, "6", "1.0"},
    }};
    std::array<int16_t, 10> rates{};
    std::array<float, 10> times{};
    for (int i = 0; i < 10; ++i) {
        rates[i] = steps[i].rate;
        times[i] = steps[i].time;
    }
    // An open TYPE is needed here, because TYPE 0 would empty and disable nine of the ten steps.
    SetPattern(3, 2, rates, times);
    Select(3, 2);
    page->PatternToCtl();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page->Ui().txtPRate[i]->text(), QString::fromLatin1(steps[i].rateText));
        EXPECT_EQ(page->Ui().txtPTime[i]->text(), QString::fromLatin1(steps[i].timeText));
        EXPECT_TRUE(page->Ui().txtPRate[i]->isEnabled());
        EXPECT_TRUE(page->Ui().txtPTime[i]->isEnabled());
        EXPECT_EQ(ui::Background(page->Ui().shpGurahu[i]), ui::kOrange);
    }
}

TEST_F(PatternPageTest, TypeZeroClosesAndEmptiesEveryStepButTheFirst) {
    // Switch from an open TYPE so the boxes hold texts and are enabled before.
    SetPattern(1, 1, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Steps 2 to 10 hold values other than zero, so empty boxes prove that the page hides them and
    // not that nothing was stored. STEP2 keeps its 80 for the check of the bar height.
    SetPattern(0, 1, {40, 80, 30, 40, 50, 60, 70, 80, 90, 100}, {2.5f, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Select(1, 1);
    page->PatternToCtl();
    Select(0, 1);
    page->PatternToCtl();

    EXPECT_EQ(page->Ui().txtPRate[0]->text(), "40");
    EXPECT_EQ(page->Ui().txtPTime[0]->text(), "2.5");
    EXPECT_TRUE(page->Ui().txtPRate[0]->isEnabled());
    EXPECT_TRUE(page->Ui().txtPTime[0]->isEnabled());
    EXPECT_EQ(ui::Background(page->Ui().shpGurahu[0]), ui::kOrange);
    for (int i = 1; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(page->Ui().txtPRate[i]->text().isEmpty());
        EXPECT_TRUE(page->Ui().txtPTime[i]->text().isEmpty());
        EXPECT_FALSE(page->Ui().txtPRate[i]->isEnabled());
        EXPECT_FALSE(page->Ui().txtPTime[i]->isEnabled());
        // The grey comes from TYPE 0 itself, since none of these steps has a time of zero.
        EXPECT_EQ(ui::Background(page->Ui().shpGurahu[i]), ui::InactiveBorder());
    }
    // The bars still show the stored powers, grey or not.
    EXPECT_EQ(page->Ui().shpGurahu[1]->height() * 100, Frame().height() * 80);

    // Back to an open TYPE: every step opens again.
    Select(1, 1);
    page->PatternToCtl();
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(page->Ui().txtPRate[i]->isEnabled());
        EXPECT_TRUE(page->Ui().txtPTime[i]->isEnabled());
        EXPECT_EQ(ui::Background(page->Ui().shpGurahu[i]), ui::kOrange);
    }
    EXPECT_EQ(page->Ui().txtPTime[9]->text(), "10.0");
}

TEST_F(PatternPageTest, BarsTurnGreyFromTheFirstStepWithTimeZero) {
    // firstGrey is an index, not a step number: bars before it are orange, that bar and the ones
    // after it grey.
    struct Case {
        const char* name;
        std::array<float, 10> times;
        int firstGrey; // 10: none
    };
    // With zeros in STEP4 and STEP8, firstGrey is 3: bars 0 to 2 stay orange, 3 to 9 turn grey,
    // and the second zero changes nothing. The last case follows a grey one, so it also shows that
    // the colour returns.
    const std::vector<Case> cases = {
        {"no zero", {1, 1, 1, 1, 1, 1, 1, 1, 1, kContinuous}, 10},
        {"STEP3 zero", {1, 1, 0, 1, 1, 1, 1, 1, 1, 1}, 2},
        {"STEP1 zero", {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
        {"STEP4 and STEP8 zero", {1, 1, 1, 0, 1, 1, 1, 0, 1, 1}, 3},
        {"STEP10 zero", {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, 9},
        {"zero again cleared", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 10},
    };
    // One selection serves all cases, as each overwrites the same pattern. TYPE 0 would not do,
    // because it greys the later bars whatever their times.
    Select(5, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPattern(5, 3, {50, 50, 50, 50, 50, 50, 50, 50, 50, 50}, c.times);
        page->PatternToCtl();
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(ui::Background(page->Ui().shpGurahu[i]),
                      i < c.firstGrey ? ui::kOrange : ui::InactiveBorder());
            // Grey bars keep their height and their boxes stay open.
            EXPECT_EQ(page->Ui().shpGurahu[i]->height() * 2, Frame().height());
            EXPECT_TRUE(page->Ui().txtPTime[i]->isEnabled());
        }
    }
}

TEST_F(PatternPageTest, BarsStandOnTheFrameFootWithThePowerAsShareOfItsHeight) {
    SetPattern(2, 0, {0, 50, 100, 25, 1, 99, 75, 10, -5, 60}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    Select(2, 0);
    page->PatternToCtl();

    const QRect frame = Frame();
    // With an odd height the integer division below would not be exactly half, and the comparisons
    // for a power of 50 could fail by a pixel.
    ASSERT_EQ(frame.height() % 2, 0) << "half the frame must be a whole number of pixels";
    EXPECT_EQ(page->Ui().shpGurahu[0]->height(), 0);
    EXPECT_EQ(page->Ui().shpGurahu[1]->height(), frame.height() / 2);
    // A power of 100 fills the frame from top to foot. The bar's own x and width are put into the
    // expected rectangle, so only the vertical placement is tested.
    EXPECT_EQ(page->Ui().shpGurahu[2]->geometry(),
              QRect(page->Ui().shpGurahu[2]->x(), frame.top(), page->Ui().shpGurahu[2]->width(),
                    frame.height()));
    EXPECT_EQ(page->Ui().shpGurahu[8]->height(), 0); // a power not yet in range draws nothing
    // The powers set above, with -5 replaced by 0, since a negative power is drawn as an empty
    // bar.
    const std::array<int16_t, 10> rates = {0, 50, 100, 25, 1, 99, 75, 10, 0, 60};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const QRect bar = page->Ui().shpGurahu[i]->geometry();
        // Uses y + height because bottom() is one pixel less. An empty bar also has to sit at the
        // foot, ready to grow upward.
        EXPECT_EQ(bar.y() + bar.height(), frame.y() + frame.height());
        // Half a pixel of tolerance accepts either rounding: in a frame 150 high, a power of 25
        // means 37.5, so 37 and 38 both pass.
        EXPECT_NEAR(bar.height(), rates[i] * frame.height() / 100.0, 0.5);
        EXPECT_GT(bar.width(), 0);
    }

    // A lower power shrinks the bar toward the foot.
    model.WorkingSet.PRate[2][0][2] = 50;
    page->PatternToCtl();
    EXPECT_EQ(page->Ui().shpGurahu[2]->y(), frame.y() + frame.height() / 2);
    EXPECT_EQ(page->Ui().shpGurahu[2]->height(), frame.height() / 2);
}

TEST_F(PatternPageTest, ValuesNotYetInRangeShowWithoutHarm) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Both ends of the 16-bit range and a power just above 100, with times that are not finite,
    // negative or huge.
    SetPattern(3, 0, {-32768, 32767, 101, 50, 50, 50, 50, 50, 50, 50},
               {nan, inf, -inf, -1.5f, 1e30f, 1, 1, 1, 1, 1});
    Select(3, 0);
    page->PatternToCtl();

    // NaN compares false with every number, so a plain "time > 999" test would not turn it into
    // "CON". The page has to catch it in some other way.
    EXPECT_EQ(page->Ui().txtPTime[0]->text(), "CON");
    EXPECT_EQ(page->Ui().txtPTime[1]->text(), "CON");
    EXPECT_EQ(page->Ui().txtPTime[3]->text(), "-1.5");
    EXPECT_EQ(page->Ui().txtPTime[4]->text(), "CON");
    const QRect frame = Frame();
    EXPECT_EQ(page->Ui().shpGurahu[0]->height(), 0);
    // Powers above 100 are not cut to the frame: the bar rises past the top while its foot stays
    // in place. In a frame 200 high, a power of 101 gives 202.
    for (int i : {1, 2}) {
        const QRect bar = page->Ui().shpGurahu[i]->geometry();
        EXPECT_GT(bar.height(), frame.height());
        EXPECT_EQ(bar.y() + bar.height(), frame.y() + frame.height());
    }
}

TEST_F(PatternPageTest, ShowsOnlyTheSelectedPattern) {
    // The three patterns differ from one another in TYPE or CH, and each has its own value, so a
    // wrong index in either direction shows up as a wrong number.
    SetPattern(4, 1, {11, 11, 11, 11, 11, 11, 11, 11, 11, 11}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    SetPattern(4, 2, {22, 22, 22, 22, 22, 22, 22, 22, 22, 22}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    SetPattern(5, 1, {33, 33, 33, 33, 33, 33, 33, 33, 33, 33}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
    Select(4, 2);
    page->PatternToCtl();
    EXPECT_EQ(page->Ui().txtPRate[6]->text(), "22");
    EXPECT_EQ(page->Ui().txtPTime[6]->text(), "2.0");
    Select(5, 1);
    page->PatternToCtl();
    EXPECT_EQ(page->Ui().txtPRate[6]->text(), "33");
}

// ---- CtlToPattern ----------------------------------------------------------------------------

TEST_F(PatternPageTest, StoresTheLeadingNumbersAndConForAnyC) {
    // Texts put into the boxes of one step, followed by the power and time that CtlToPattern has
    // to store for them.
    struct Step {
        const char* rateText;
        const char* timeText;
        int16_t rate;
        float time;
    };
    // Texts that no key press produces can still arrive by pasting.
    const std::array<Step, 10> steps = {{
        {"100", "5", 100, 5.0f},
        {"", "", 0, 0.0f},
        {"2.5", "1.25", 2, 1.25f}, // halves to the even neighbour
        {"3.5", "99.9", 4, 99.9f},
        {"12a", "c", 12, kContinuous},
        {"abc", "C", 0, kContinuous},
        {" 7", "1c", 7, kContinuous},
        {"-3", "CON", -3, kContinuous},
        {"999", "9999", 999, 9999.0f},
        {"0", ".", 0, 0.0f},
    }};
    Select(6, 3);
    for (int i = 0; i < 10; ++i) {
        // Set after Select and without PatternToCtl, which would replace these texts with the
        // stored pattern.
        page->Ui().txtPRate[i]->setText(QString::fromLatin1(steps[i].rateText));
        page->Ui().txtPTime[i]->setText(QString::fromLatin1(steps[i].timeText));
    }
    // Copied after the texts are set, so the comparison at the end covers only what the commit
    // changes.
    const ParameterSet before = model.WorkingSet;
    page->CtlToPattern();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Powers take the leading number and round it: "12a" gives 12, "abc" gives 0, "3.5" gives
        // 4. Nothing is limited on storing, so -3 and 999 go through as they are.
        EXPECT_EQ(model.WorkingSet.PRate[6][3][i], steps[i].rate);
        // A "c" anywhere wins over a leading number, so "1c" is continuous and not 1. Floats are
        // compared exactly: "99.9" must give the same float as 99.9f.
        EXPECT_EQ(model.WorkingSet.PTime[6][3][i], steps[i].time);
    }
    // No other pattern is touched.
    ParameterSet expected = before;
    // The edited pattern is carried over from the result, so SetsDiffer can only report a change
    // in some other pattern.
    expected.PRate[6][3] = model.WorkingSet.PRate[6][3];
    expected.PTime[6][3] = model.WorkingSet.PTime[6][3];
    EXPECT_FALSE(SetsDiffer(model.WorkingSet, expected));
}

TEST_F(PatternPageTest, CommittingTypeZeroStoresZerosInTheClosedSteps) {
    SetPattern(0, 2, {60, 70, 80, 90, 100, 10, 20, 30, 40, 50},
               {kContinuous, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Select(0, 2);
    // PatternToCtl empties the boxes of steps 2 to 10, and CtlToPattern then reads each empty box
    // as zero. The stored 70 of STEP2 thus becomes 0, while STEP1 keeps 60 and CON.
    page->PatternToCtl();
    page->CtlToPattern();
    EXPECT_EQ(model.WorkingSet.PRate[0][2][0], 60);
    EXPECT_EQ(model.WorkingSet.PTime[0][2][0], kContinuous);
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(model.WorkingSet.PRate[0][2][i], 0);
        EXPECT_EQ(model.WorkingSet.PTime[0][2][i], 0.0f);
    }
}

TEST_F(PatternPageTest, ShownPatternsSurviveACommitUnchanged) {
    // Every value the page can show reads back as itself, CON included.
    SetPattern(7, 0, {0, 1, 50, 99, 100, 33, 2, 3, 4, 5},
               {0.1f, 99.9f, 100, 999, kContinuous, 0.5f, 12.3f, 45, 7.7f, 1});
    // The round trip works because these times have at most one decimal, and none from 100 up. A
    // time of 1.25 would be shown with one decimal and could not come back unchanged.
    Select(7, 0);
    page->PatternToCtl();
    const ParameterSet shown = model.WorkingSet;
    page->CtlToPattern();
    EXPECT_EQ(model.WorkingSet.PRate[7][0], shown.PRate[7][0]);
    EXPECT_EQ(model.WorkingSet.PTime[7][0], shown.PTime[7][0]);
}

// ---- Selection and marking -------------------------------------------------------------------

TEST_F(PatternPageTest, SelectionIsReadFromTheListsAndClamped) {
    // The list indexes to select, followed by the TYPE and channel the page must report. With
    // nothing selected (-1), both fall back to 0 and remain valid array indexes.
    struct Case {
        const char* name;
        int typeIndex;
        int chIndex;
        int type;
        int ch;
    };
    const std::vector<Case> cases = {
        {"first", 0, 0, 0, 0},
        {"last", 7, 3, 7, 3},
        {"middle", 4, 1, 4, 1},
        {"nothing selected", -1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.typeIndex, c.chIndex);
        EXPECT_EQ(page->SelectedType(), c.type);
        EXPECT_EQ(page->SelectedChannel(), c.ch);
    }

    // Items beyond the pattern table are held at its ends.
    page->Ui().cmbTypeSet->addItem(QStringLiteral("20"), 20);
    // The second argument is the item's data: channel 8 counted from zero, for the text "9".
    page->Ui().cmbCHSet->addItem(QStringLiteral("9"), 8);
    Select(8, 4);
    // The new item is at index 8 but stands for 20. A result of 15 shows that the item's value is
    // used and then held at the last TYPE; the index alone would give 8.
    EXPECT_EQ(page->SelectedType(), 15);
    EXPECT_EQ(page->SelectedChannel(), 3);
    // Filling the last pattern of the table shows that PatternToCtl reads from the clamped
    // position too.
    SetPattern(15, 3, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    page->PatternToCtl();
    EXPECT_EQ(page->Ui().txtPRate[9]->text(), "9");
}

TEST_F(PatternPageTest, SelectFirstPatternReturnsToTypeZeroCh1) {
    Select(6, 2);
    page->SelectFirstPattern();
    EXPECT_EQ(page->Ui().cmbTypeSet->currentIndex(), 0);
    EXPECT_EQ(page->Ui().cmbCHSet->currentIndex(), 0);
    EXPECT_EQ(page->SelectedType(), 0);
    EXPECT_EQ(page->SelectedChannel(), 0);
}

TEST_F(PatternPageTest, MarkComparesOnlyTheSelectedPatternWithTheDevice) {
    Select(2, 3);
    // Same channel, different TYPE: the working set now differs from its baseline, but not in the
    // selected pattern.
    model.WorkingSet.PRate[3][3][0] = 40; // another pattern
    page->MarkPattern();
    EXPECT_EQ(ui::Background(page->Ui().lblPatternSet), ui::ButtonFace());

    // A change in the last step's time alone is enough to mark the pattern.
    model.WorkingSet.PTime[2][3][9] = 1.5f;
    page->MarkPattern();
    EXPECT_EQ(ui::Background(page->Ui().lblPatternSet), ui::kBlue);
    EXPECT_EQ(ui::Foreground(page->Ui().lblPatternSet), ui::kWhite);

    // Brings the baseline of this one pattern level with the working set. The mark goes although
    // the pattern of TYPE 3 still differs.
    model.CopyPatternBaseline(2, 3);
    page->MarkPattern();
    EXPECT_EQ(ui::Background(page->Ui().lblPatternSet), ui::ButtonFace());
    EXPECT_EQ(ui::Foreground(page->Ui().lblPatternSet), ui::ButtonText());
}

TEST_F(PatternPageTest, WindowResetShowsTheFirstPatternUnmarked) {
    SetPattern(3, 1, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    Select(3, 1);
    page->PatternToCtl();
    page->MarkPattern();
    // Without a marked caption first, finding it unmarked after the reset would prove nothing, so
    // the test stops here.
    ASSERT_EQ(ui::Background(page->Ui().lblPatternSet), ui::kBlue);

    // No PatternToCtl or MarkPattern follows: the reset itself has to refresh the boxes, bars and
    // caption.
    window->ResetSetting();
    EXPECT_EQ(page->SelectedType(), 0);
    EXPECT_EQ(page->SelectedChannel(), 0);
    EXPECT_EQ(page->Ui().txtPRate[0]->text(), "0");
    EXPECT_EQ(page->Ui().txtPTime[0]->text(), "0.0");
    EXPECT_TRUE(page->Ui().txtPRate[1]->text().isEmpty());
    EXPECT_EQ(ui::Background(page->Ui().lblPatternSet), ui::ButtonFace());
    for (int i = 0; i < 10; ++i) {
        // STEP1 is grey here too, because its time is zero after the reset. With a time above zero
        // it would be orange even in TYPE 0.
        EXPECT_EQ(ui::Background(page->Ui().shpGurahu[i]), ui::InactiveBorder());
        EXPECT_EQ(page->Ui().shpGurahu[i]->height(), 0);
    }
}

} // namespace
} // namespace kt70
