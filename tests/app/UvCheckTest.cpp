// The UV check page: channel selection, sensor range, the check intensity and calibration target
// writes, the run buttons' request slots, and the editing of the two sets of boxes.

#include "ConsoleFixture.h"
#include "OracleFrames.h"
#include "UiKit.h"
#include "UvCheckPage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QtTest/QTest>

#include <array>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kt70::test {
namespace {

// Frames written out by hand, independently of the program.
std::string WriteFrame(const std::string& start, const std::string& end,
                       std::initializer_list<int> values) {
    // Each value becomes one word, appended in the order of the registers from start to end. The
    // number of values has to match that span, since nothing here checks it.
    std::string data;
    for (int value : values) {
        data += Word(value);
    }
    return WriteRequest(start, end, data);
}

std::string WriteFrame(const std::string& reg, int value) {
    return WriteFrame(reg, reg, {value});
}

// All four channels go out together, so a press on one button also resends the other three as they
// were last read.
std::string ChannelSelectFrame(const std::array<int, 4>& s) {
    return WriteFrame("07100", "07103", {s[0], s[1], s[2], s[3]});
}
const std::string kApplyChannelSelect = WriteFrame("08739", 16);

// Both colours are required: a label with only one of them changed does not count as marked.
bool Marked(const QLabel* label) {
    return ui::Background(label) == ui::kBlue && ui::Foreground(label) == ui::kWhite;
}

class UvCheckTest : public ConsoleFixture {
protected:
    // Going online and switching tabs come before TakeFrames, which discards the traffic so far;
    // each test then compares only the requests it caused. The tab must be the visible one,
    // because the boxes cannot take the keyboard focus on a hidden page.
    void SetUp() override {
        GoOnline();
        window->Ui().tbsMenu[0]->setCurrentIndex(2); // "UV.CHK"
        ASSERT_TRUE(page->isVisible());
        TakeFrames();
    }

    std::array<QLabel*, 3> ChkRateLabels() const {
        return {page->Ui().lblChkRate, page->Ui().lblChkRate1, page->Ui().lblChkRate2};
    }
    /// -1 when the three labels disagree, else 1 for marked and 0 for not.
    int ChkRateMark() const {
        // The first label is the reference. Comparing the others with it turns a partly updated
        // block into -1, which fails against both 0 and 1.
        const bool first = Marked(page->Ui().lblChkRate);
        for (const QLabel* label : ChkRateLabels()) {
            if (Marked(label) != first) {
                return -1;
            }
        }
        return first ? 1 : 0;
    }

    /// Types into a box as the operator does: the focus selects the whole text, the keys
    /// replace it (an empty text clears it), then the focus moves on to `next`.
    static void Type(QLineEdit* box, const QString& keys, QWidget* next) {
        box->setFocus();
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on to its
        // own checks.
        ASSERT_TRUE(box->hasFocus());
        // The box selects its text once the focus event is done: deliver that call only, no
        // timer (the monitor tick must not run here).
        QCoreApplication::sendPostedEvents(box, QEvent::MetaCall);
        // Typing an empty string would send no keys and leave the old text in place; one Backspace
        // deletes the selection, which is the whole text.
        if (keys.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(box, keys);
        }
        // A null `next` keeps the focus in the box, so a test can look at the text before leaving
        // it triggers the correction.
        if (next) {
            next->setFocus();
        }
    }

    UvCheckPage* page = window->uvCheckPage();
};

// The new selection is worked out from the snapshot, so each case plants one and checks the
// frames. With {1, 1, 0, 0} and button 1, channel index 1 goes off and {1, 0, 0, 0} is sent,
// followed by the apply request.
TEST_F(UvCheckTest, ChannelButtonsToggleTheChannelAsTheLastReadShowedIt) {
    struct Case {
        std::array<int16_t, 4> shown;
        int k;
        std::array<int, 4> sent;
    };
    // Buttons 4 to 7 map to channels 0 to 3, so 5 toggles index 1 and 7 toggles index 3. Values
    // sent are always 0 or 1: in {5, 0, -1, 0} the toggled 5 becomes 0 and the untouched -1
    // becomes 1.
    const Case cases[] = {
        {{1, 1, 0, 0}, 1, {1, 0, 0, 0}},
        {{1, 0, 0, 0}, 1, {1, 1, 0, 0}},
        {{0, 0, 0, 0}, 3, {0, 0, 0, 1}},
        // Any value other than 0 counts as selected, the toggled channel too.
        {{5, 0, -1, 0}, 0, {0, 0, 1, 0}},
        // The monitor page's buttons stand for the same channels.
        {{1, 1, 0, 0}, 5, {1, 0, 0, 0}},
        {{0, 1, 1, 0}, 7, {0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        controller.Snapshot().ChannelSelect = c.shown;
        // This page is clicked for indexes 0 to 3; the higher ones belong to the monitor page, so
        // their handler is called directly.
        if (c.k < 4) {
            page->Ui().btnCH[c.k]->click();
        } else {
            page->ChannelSelectClicked(c.k);
        }
        EXPECT_EQ(TakeFrames(),
                  (std::vector<std::string>{ChannelSelectFrame(c.sent), kApplyChannelSelect}))
            << "btnCH(" << c.k << ")";
    }
    EXPECT_TRUE(window->IsOnline());
    EXPECT_TRUE(messages.empty());
}

TEST_F(UvCheckTest, PressingAChannelAgainAfterAStatusReadBuildsOnTheNewSelection) {
    controller.Snapshot().ChannelSelect = {1, 1, 0, 0};
    page->Ui().btnCH[1]->click();
    // The status read brings the selection just written back into the snapshot. Without it the
    // second press would not be shown to start from what the controller reports.
    ASSERT_EQ(controller.ReadMonitor(), 0);
    ASSERT_EQ(controller.Snapshot().ChannelSelect, (std::array<int16_t, 4>{1, 0, 0, 0}));
    TakeFrames();

    page->Ui().btnCH[1]->click();
    EXPECT_EQ(TakeFrames(),
              (std::vector<std::string>{ChannelSelectFrame({1, 1, 0, 0}), kApplyChannelSelect}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(UvCheckTest, RangeButtonsWriteLowOrHigh) {
    for (int k = 0; k < 4; ++k) {
        page->Ui().btnChgRange[k]->click();
        // The buttons come in pairs: even indexes write 1 and odd indexes write 2, all to the same
        // register.
        EXPECT_EQ(TakeFrames(), (std::vector<std::string>{WriteFrame("07023", k % 2 == 0 ? 1 : 2)}))
            << "btnChgRange(" << k << ")";
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(UvCheckTest, CheckIntensityWriteSendsWhatTheBoxesShowAndClearsTheMarks) {
    // One text below the range, one above, one inside and one empty: they are sent as 1, 100, 37
    // and 1.
    const char* texts[] = {"0", "250", "37", ""};
    for (int i = 0; i < 4; ++i) {
        page->Ui().txtChkRate[i]->setText(QString::fromLatin1(texts[i]));
    }
    // Setting the texts from code already marks the block, so the cleared mark after the write
    // means something.
    ASSERT_EQ(ChkRateMark(), 1);

    page->Ui().btnChkRate->click();
    EXPECT_EQ(TakeFrames(),
              (std::vector<std::string>{WriteFrame("08705", "08708", {1, 100, 37, 1})}));
    // The boxes are rewritten with the corrected values, so the operator sees exactly what was
    // sent.
    const char* shown[] = {"1", "100", "37", "1"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page->Ui().txtChkRate[i]->text(), QString::fromLatin1(shown[i])) << i;
    }
    // A successful write makes the sent values the new baseline, against which later edits are
    // compared.
    EXPECT_EQ(model.DeviceBaseline.ChkRate, (std::array<int16_t, 4>{1, 100, 37, 1}));
    EXPECT_EQ(ChkRateMark(), 0);

    // The same values again: the controller already holds them, the marks still go.
    page->Ui().txtChkRate[2]->setText(QStringLiteral("37"));
    // Marks one label alone. The box text and the baseline are both 37 already, so only the write
    // itself can bring the three labels back to a clear, agreeing state.
    ui::MarkChanged(page->Ui().lblChkRate1, true);
    page->ChkRateWrite();
    EXPECT_EQ(TakeFrames(),
              (std::vector<std::string>{WriteFrame("08705", "08708", {1, 100, 37, 1})}));
    EXPECT_EQ(ChkRateMark(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(UvCheckTest, CalibrationTargetsGoInHundredthsToTheRegistersOfTheActiveType) {
    // Covers limits and rounding. "150" is limited to 99.90 and sent as 9990, an empty box counts
    // as 0, and halves go to the even neighbour: .125 is 12.5 hundredths and becomes 12, .375 is
    // 37.5 and becomes 38.
    const char* texts[] = {"12.34", "99.9", "0", "150", "", ".125", ".375", "1", "50.5", "7.77"};
    struct Case {
        int16_t type;
        std::vector<std::string> frames;
    };
    // With TYPE 5 all ten targets are written as one block and then applied. With TYPE 0 only the
    // first box is sent, to a register of its own, with a different apply register and value.
    const Case cases[] = {
        {5,
         {WriteFrame("08728", "08737", {1234, 9990, 0, 9990, 0, 12, 38, 100, 5050, 777}),
          WriteFrame("08739", 16384)}},
        {0, {WriteFrame("07021", 1234), WriteFrame("08738", 8192)}},
    };
    for (const Case& c : cases) {
        // The boxes are filled again for each case because the write replaces their texts with the
        // corrected ones.
        for (int j = 0; j < 10; ++j) {
            page->Ui().txtTuningPwr[j]->setText(QString::fromLatin1(texts[j]));
        }
        controller.Snapshot().ActiveType = c.type;
        page->Ui().btnTuningWrite->click();
        EXPECT_EQ(TakeFrames(), c.frames) << "TYPE " << c.type;
        EXPECT_EQ(page->Ui().txtTuningPwr[1]->text(), QStringLiteral("99.90"));
        EXPECT_EQ(page->Ui().txtTuningPwr[3]->text(), QStringLiteral("99.90"));
        EXPECT_EQ(page->Ui().txtTuningPwr[4]->text(), QStringLiteral("0.00"));
    }
    EXPECT_EQ(ChkRateMark(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(UvCheckTest, AFailedCommandGoesOfflineWithOneMessage) {
    struct Case {
        const char* what;
        std::function<void(UvCheckPage&)> press;
        // Number of requests answered properly before the fault sets in. A value of 1 lets the
        // data write of a two-step command through and refuses its apply request.
        int acceptedFirst;
    };
    const Case cases[] = {
        {"channel selection", [](UvCheckPage& p) { p.Ui().btnCH[2]->click(); }, 0},
        {"channel selection apply", [](UvCheckPage& p) { p.Ui().btnCH[2]->click(); }, 1},
        {"range", [](UvCheckPage& p) { p.Ui().btnChgRange[3]->click(); }, 0},
        {"check intensities", [](UvCheckPage& p) { p.Ui().btnChkRate->click(); }, 0},
        {"calibration targets", [](UvCheckPage& p) { p.Ui().btnTuningWrite->click(); }, 0},
        {"calibration targets apply", [](UvCheckPage& p) { p.TuningWrite(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case left the console offline with a fault armed, which has to go before
        // the link can be brought up again.
        port.Faults().Clear();
        GoOnline();
        controller.Snapshot().ActiveType = 3;
        // Differs from the baseline value 1, so a refused write that still updated the baseline
        // would be noticed at the end of the case.
        page->Ui().txtChkRate[0]->setText(QStringLiteral("5"));
        for (QLabel* label : ChkRateLabels()) {
            ui::MarkChanged(label, true);
        }
        messages.clear();
        port.Faults().Set(ReplyFault::NoDollar);
        port.Faults().FailAfter(c.acceptedFirst);

        c.press(*page);
        EXPECT_FALSE(window->IsOnline());
        EXPECT_FALSE(link.LinkOpen());
        // The refused request is itself recorded, hence the extra 1: a command refused on its
        // apply request leaves two frames.
        EXPECT_EQ(port.Frames().size(), static_cast<size_t>(c.acceptedFirst + 1))
            << "nothing is sent after the refused request";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QStringLiteral("通信異常です。"));
        EXPECT_EQ(messages[0].buttons, 0);
        EXPECT_EQ(messages[0].icon, 16);
        EXPECT_EQ(ChkRateMark(), 1) << "only a successful write clears the marks";
        EXPECT_EQ(model.DeviceBaseline.ChkRate, (std::array<int16_t, 4>{1, 1, 1, 1}))
            << "the baseline stays";
    }
}

TEST_F(UvCheckTest, OnAClosedLinkTheWritesFailWithoutOpeningThePort) {
    window->GoOffline();
    // Compared again at the end, since a write on a closed link must report the failure and not
    // reopen the port to get through.
    const size_t opens = port.Opens().size();
    const std::function<void()> calls[] = {
        [this] { page->ChkRateWrite(); },
        [this] { page->TuningWrite(); },
        [this] { page->ChannelSelectClicked(0); },
    };
    for (const auto& call : calls) {
        messages.clear();
        call();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QStringLiteral("通信異常です。"));
    }
    EXPECT_EQ(port.Opens().size(), opens);
    EXPECT_FALSE(link.LinkOpen());
    EXPECT_TRUE(port.Frames().empty());
}

TEST_F(UvCheckTest, RunButtonsOnlyFillTheirSlots) {
    struct Case {
        QPushButton* button;
        // A pointer to member names the slot, so a single loop can check the expected slot and the
        // untouched ones alike.
        int16_t PendingRequest::*field;
        int16_t value;
    };
    // An empty slot holds -1, so the 0 stored by the check and calibration buttons is a real
    // request. Both stop buttons share one slot and differ only in the value, 1 or 2.
    const Case cases[] = {
        {page->Ui().btnChk, &PendingRequest::CheckRequest, 0},
        {page->Ui().btnTuning, &PendingRequest::TuningRequest, 0},
        {page->Ui().btnStop, &PendingRequest::StopRequest, 1},
        {page->Ui().btnStopTuning, &PendingRequest::StopRequest, 2},
        {page->Ui().btnReset, &PendingRequest::ResetRequest, 1},
    };
    const std::array<int16_t PendingRequest::*, 5> allSlots = {
        &PendingRequest::StartRequest, &PendingRequest::StopRequest, &PendingRequest::ResetRequest,
        &PendingRequest::CheckRequest, &PendingRequest::TuningRequest};
    for (const Case& c : cases) {
        // Needed for each case: a request left by the button before would show up as a slot that
        // should be empty.
        window->ClearPendingRequests();
        c.button->click();
        for (auto slot : allSlots) {
            EXPECT_EQ(window->PendingRequests().*slot, slot == c.field ? c.value : -1)
                << c.button->objectName().toStdString();
        }
    }
    EXPECT_TRUE(port.Frames().empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(UvCheckTest, CheckIntensityBoxesKeepOneToHundred) {
    struct Case {
        const char* typed;
        const char* shown;
        int16_t stored;
    };
    // The limits apply when the box is left: "0" and an empty text become 1, "250" becomes 100. In
    // "-7" the minus sign is not accepted, so the box ends with 7.
    const Case cases[] = {
        {"0", "1", 1}, {"250", "100", 100}, {"", "1", 1}, {"42", "42", 42}, {"-7", "7", 7}};
    for (const Case& c : cases) {
        Type(page->Ui().txtChkRate[2], QString::fromLatin1(c.typed), page->Ui().btnChkRate);
        EXPECT_EQ(page->Ui().txtChkRate[2]->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(model.WorkingSet.ChkRate[2], c.stored) << c.typed;
    }
    EXPECT_TRUE(port.Frames().empty());
}

TEST_F(UvCheckTest, EditingACheckIntensityMarksTheBlockUntilItMatchesTheController) {
    ASSERT_EQ(ChkRateMark(), 0);
    QLineEdit* box = page->Ui().txtChkRate[0];
    // The focus stays in the box, so this mark comes from typing alone; the comparison with the
    // baseline happens when the box is left.
    Type(box, QStringLiteral("5"), nullptr);
    EXPECT_EQ(ChkRateMark(), 1) << "while typing";
    page->Ui().btnChkRate->setFocus();
    EXPECT_EQ(ChkRateMark(), 1) << "5 differs from the controller's 1";

    Type(box, QStringLiteral("1"), page->Ui().btnChkRate);
    EXPECT_EQ(ChkRateMark(), 0) << "back to the controller's value";

    // A refresh that changes a text marks as well; leaving a box compares again.
    model.WorkingSet.ChkRate[3] = 7;
    // Copies the working set into the boxes. The changed text marks the block without a
    // comparison, and typing the baseline value 1 and leaving clears it again.
    page->UvChkToCtl();
    EXPECT_EQ(ChkRateMark(), 1);
    Type(page->Ui().txtChkRate[3], QStringLiteral("1"), page->Ui().btnChkRate);
    EXPECT_EQ(ChkRateMark(), 0);
}

TEST_F(UvCheckTest, TuningBoxesShowTwoDecimalsAndAreNeverMarked) {
    // The target boxes lie on the second inner tab and can take the focus only while it is shown.
    page->Ui().tbsChk->setCurrentIndex(1);
    ASSERT_TRUE(page->Ui().txtTuningPwr[4]->isVisible());
    ASSERT_FALSE(model.FileChanged());
    struct Case {
        const char* typed;
        const char* accepted; ///< what the box holds before it is left
        const char* shown;
    };
    // Separates what the keys can enter from what leaving corrects. A minus sign and a third
    // decimal are refused while typing, so "1.2345" stops at "1.23", whereas "150" is accepted and
    // becomes "99.90" only on leaving.
    const Case cases[] = {
        {"12.5", "12.5", "12.50"}, {"150", "150", "99.90"},    {"", "", "0.00"},
        {"-3", "3", "3.00"},       {"1.2345", "1.23", "1.23"},
    };
    QLineEdit* box = page->Ui().txtTuningPwr[4];
    for (const Case& c : cases) {
        Type(box, QString::fromLatin1(c.typed), nullptr);
        EXPECT_EQ(box->text(), QString::fromLatin1(c.accepted)) << c.typed;
        page->Ui().btnTuningWrite->setFocus();
        EXPECT_EQ(box->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(ChkRateMark(), 0) << c.typed;
        // Edits reach the working set, as the last check shows, but must not count as a change to
        // the settings file.
        EXPECT_FALSE(model.FileChanged()) << c.typed;
    }
    // Holds the value of the last case, so this depends on the order of the table.
    EXPECT_EQ(model.WorkingSet.TuningPwr[4], 1.23f);
    EXPECT_TRUE(port.Frames().empty());
}

} // namespace
} // namespace kt70::test
