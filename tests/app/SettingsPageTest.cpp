// The settings page: its controls, the refresh from the WorkingSet and the collection back into
// it, the suppress flags around the refresh, the change marks and the online presentation.

#include "SettingsPage.h"
#include "ConsoleFixture.h"
#include "KeyFilterEdit.h"
#include "UiKit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace kt70 {

// The page's count of reactions that got past their suppress flags.
class SettingsPageProbe {
public:
    using Reaction = SettingsPage::Reaction;
    // The enumerator's value is used directly as the index into reactionsRun_, so the Reaction
    // values have to match the slots of that array.
    static int Runs(const SettingsPage& page, Reaction reaction) {
        return page.reactionsRun_[static_cast<int>(reaction)];
    }
    // Sums over every slot, which lets a test rule out side effects: if Runs() of one reaction and
    // this total both grow by 1, no other reaction ran.
    static int AllRuns(const SettingsPage& page) {
        int total = 0;
        for (int runs : page.reactionsRun_) {
            total += runs;
        }
        return total;
    }
};

namespace {

using Reaction = SettingsPageProbe::Reaction;

// QLabel and QAbstractButton share no base class that offers text(), so each is tried in turn.
// Push buttons, check boxes and radio buttons all pass through the second cast. Any other widget,
// or a null pointer, gives an empty string, which TextsFitTheirControls uses to skip controls
// without a caption.
QString Caption(const QWidget* control) {
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    return QString();
}

// The main window after its start-up, offline, on the settings page.
class SettingsPageTest : public test::ConsoleFixture {
protected:
    int Runs(Reaction reaction) const { return SettingsPageProbe::Runs(*page, reaction); }
    int AllRuns() const { return SettingsPageProbe::AllRuns(*page); }

    // Judges the background colour alone; the text colour that goes with a mark is checked
    // separately in EachGroupIsMarkedByItsOwnComparison.
    bool Marked(const QLabel* label) const { return ui::Background(label) == ui::kBlue; }

    // Initialised after the base class constructor and before SetUp(), so the fixture must already
    // have its window and model at the end of its constructor.
    SettingsPage* page = window->settingsPage();
    // A reference, so writing to it changes the very set the page reads and fills. Assigning
    // ParameterSet{} to it overwrites the model's values in place and does not detach it from the
    // model.
    ParameterSet& set = model.WorkingSet;
};

// ---- Controls --------------------------------------------------------------------------------

TEST_F(SettingsPageTest, ControlsCarryTheirNamesKeysAndDesignedTexts) {
    // The strings are plain pointers that the vector does not own, so whatever they point to has
    // to live until the last loop over it.
    struct Keyed {
        const char* name;
        QWidget* control;
        const char* tag;
        const char* text;
    };
    // Keys are not unique: 2210 belongs to btnRead(1) to btnRead(3), and btnCancel(2) has 2104
    // like btnCancel(0). Controls are therefore looked up by object name, and the key is only
    // compared afterwards.
    std::vector<Keyed> keyed = {
        {"lblType", page->Ui().lblType, "2100", "TYPE 切替"},
        {"btnRead(0)", page->Ui().btnRead[0], "2102", "Read"},
        {"btnWrite(0)", page->Ui().btnWrite[0], "2103", "Write"},
        {"btnCancel(0)", page->Ui().btnCancel[0], "2104", "Cancel"},
        {"btnRead(1)", page->Ui().btnRead[1], "2210", "Read"},
        {"btnWrite(1)", page->Ui().btnWrite[1], "2211", "Write"},
        {"btnCancel(1)", page->Ui().btnCancel[1], "2212", "Cancel"},
        {"btnRead(2)", page->Ui().btnRead[2], "2210", "Read"},
        {"btnWrite(2)", page->Ui().btnWrite[2], "2211", "Write"},
        {"btnCancel(2)", page->Ui().btnCancel[2], "2104", "Cancel"},
        {"btnRead(3)", page->Ui().btnRead[3], "2210", "Read"},
        {"btnWrite(3)", page->Ui().btnWrite[3], "2211", "Write"},
        {"btnCancel(3)", page->Ui().btnCancel[3], "2212", "Cancel"},
        {"lblTempUnit", page->Ui().lblTempUnit, "2220", " TEMP "},
        {"optTemp(0)", page->Ui().optTemp[0], "2221", "℃"},
        {"optTemp(1)", page->Ui().optTemp[1], "2222", "ﾟF"},
        {"lblOutput", page->Ui().lblOutput, "2230", " OUTPUT "},
        {"optOutput(0)", page->Ui().optOutput[0], "2231", "READY"},
        {"optOutput(1)", page->Ui().optOutput[1], "2232", "BUSY"},
        {"lblDisp", page->Ui().lblDisp, "2240", " 表示切換 "},
        {"optDisp(0)", page->Ui().optDisp[0], "2241", "℃"},
        {"optDisp(1)", page->Ui().optDisp[1], "2242", "ﾟF"},
        {"optDisp(2)", page->Ui().optDisp[2], "2243", "ﾟF"},
        {"lblAllTimeSet", page->Ui().lblAllTimeSet, "2251", "累積照射時間"},
        {"lblTimeSet", page->Ui().lblTimeSet, "2252", "交換時間"},
        {"Label2", page->Ui().Label2, "2300", "INTERLOCK"},
        {"lblMoniLock", page->Ui().lblMoniLock, "2301", "INTERLOCK ON"},
        {"btnLock", page->Ui().btnLock, "2302", "ON/OFF"},
        {"lblBZ", page->Ui().lblBZ, "2400", " ﾌﾞｻﾞｰOFF "},
    };
    const char* buzzerTexts[] = {"ｴﾗｰ表示",  "SET",        "EMISSION SW",    "MODE SW",
                                 "CH1-4 SW", "UV CHK",     "通信ｽﾀｰﾄ/ｽﾄｯﾌﾟ", "外部ｽﾀｰﾄ/ｽﾄｯﾌﾟ",
                                 "▲▼ SW",    "ﾛｯｸ on off", "ｷｬﾘﾌﾞﾚｰｼｮﾝ完了", "電源投入"};
    // The generated names need an owner that outlives the keyed list, because the entries store
    // only c_str() pointers. A string built inside the push_back call would be gone before the
    // checks read it.
    const std::array<std::string, 12> buzzerNames = [] {
        std::array<std::string, 12> names;
        for (int i = 0; i < 12; ++i) {
            names[i] = "chkBZ(" + std::to_string(i) + ")";
        }
        return names;
    }();
    // The keys run in step with the index: chkBZ(0) has 2401 and chkBZ(11) has 2412. The array
    // owns the strings for the same reason as the names.
    const std::array<std::string, 12> buzzerTags = [] {
        std::array<std::string, 12> tags;
        for (int i = 0; i < 12; ++i) {
            tags[i] = std::to_string(2401 + i);
        }
        return tags;
    }();
    for (int i = 0; i < 12; ++i) {
        keyed.push_back(
            {buzzerNames[i].c_str(), page->Ui().chkBZ[i], buzzerTags[i].c_str(), buzzerTexts[i]});
    }

    for (const Keyed& k : keyed) {
        SCOPED_TRACE(k.name);
        const QString name = QString::fromLatin1(k.name);
        // A null member ends the test here, before the checks below read its key.
        ASSERT_NE(k.control, nullptr);
        // One control of that name in the whole window, and it is the page's member.
        EXPECT_EQ(window->findChildren<QWidget*>(name).size(), 1);
        EXPECT_EQ(page->findChild<QWidget*>(name), k.control);
        // Names and keys are plain ASCII and can be read as Latin-1; the captions hold Japanese
        // characters and need the UTF-8 conversion.
        EXPECT_EQ(ui::Tag(k.control), QString::fromLatin1(k.tag));
        // The Japanese language file gives every key its designed text.
        EXPECT_EQ(Caption(k.control), QString::fromUtf8(k.text));
    }

    EXPECT_EQ(page->findChild<QTabBar*>("tbsSet"), page->Ui().tbsSet);
    ASSERT_EQ(page->Ui().tbsSet->count(), 2);
    // A tab is not a widget with a tag of its own, so its language key is kept in the tab data.
    EXPECT_EQ(page->Ui().tbsSet->tabData(0).toString(), "2500");
    EXPECT_EQ(page->Ui().tbsSet->tabData(1).toString(), "2501");
    EXPECT_EQ(page->Ui().tbsSet->tabText(0), QString::fromUtf8("設定1"));
    EXPECT_EQ(page->Ui().tbsSet->tabText(1), QString::fromUtf8("設定2"));
    // The sub-page frames are numbered from 1, while the tabs that select them are numbered from
    // 0.
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(page->findChild<QFrame*>(QStringLiteral("fraSet(%1)").arg(k)),
                  page->Ui().fraSet[k]);
    }

    // The untagged editing controls keep an empty key, so the language pass leaves them alone.
    EXPECT_EQ(page->findChild<QComboBox*>("cmbType"), page->Ui().cmbType);
    EXPECT_TRUE(ui::Tag(page->Ui().cmbType).isEmpty());
    EXPECT_FALSE(page->Ui().cmbType->isEditable());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QString index = QStringLiteral("(%1)").arg(i);
        for (QLineEdit* box : {page->Ui().txtAllTime[i], page->Ui().txtWarnSet[i]}) {
            EXPECT_EQ(page->findChild<QLineEdit*>(box->objectName()), box);
            EXPECT_TRUE(ui::Tag(box).isEmpty());
            // The cast is unchecked and relies on the page creating these boxes as KeyFilterEdit.
            // The limit of 4 concerns typed input; longer text can still arrive through setText(),
            // as CollectingTakesTheLeadingNumberOfEachTimeBox shows.
            EXPECT_EQ(static_cast<KeyFilterEdit*>(box)->InputLimit(), 4);
            // The alignment is a set of flags that can hold a vertical part as well, so only the
            // bit for the right edge is tested.
            EXPECT_TRUE(box->alignment() & Qt::AlignRight);
        }
        EXPECT_EQ(page->Ui().txtAllTime[i]->objectName(), "txtAllTime" + index);
        EXPECT_EQ(page->Ui().txtWarnSet[i]->objectName(), "txtWarnSet" + index);
    }
}

// These labels have no unique name to search for, so the test gathers the text of each label with
// an empty key and looks for the expected captions among them. Labels with a key are left out,
// since their text comes from the language file.
TEST_F(SettingsPageTest, UnkeyedLabelsKeepTheirDesignedTexts) {
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (ui::Tag(label).isEmpty()) {
            texts << label->text();
        }
    }
    for (const char* designed : {"TYPE(0-7)", "LED1", "LED2", "LED3", "LED4"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(designed))) << designed;
    }
    // Both LED rows have their captions.
    EXPECT_EQ(texts.count(QStringLiteral("LED4")), 2);
}

// Checks each parent separately, because a widget's geometry is given in the coordinates of its
// direct parent and can only be compared with that parent's area and with its siblings.
TEST_F(SettingsPageTest, ControlsLieInsideTheirParentsWithoutOverlapping) {
    // The page, its sub-pages and the group frames on them.
    QList<QWidget*> parents = {page};
    for (int k = 1; k <= 2; ++k) {
        parents << page->Ui().fraSet[k];
        // QLabel derives from QFrame, so labels lying directly on a sub-page are collected too. A
        // label without child widgets simply adds nothing to check.
        for (QFrame* group :
             page->Ui().fraSet[k]->findChildren<QFrame*>(Qt::FindDirectChildrenOnly)) {
            parents << group;
        }
    }
    for (QWidget* parent : parents) {
        const QRect area = parent->rect();
        const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (qsizetype a = 0; a < children.size(); ++a) {
            const QRect ra = children[a]->geometry();
            EXPECT_TRUE(area.contains(ra)) << children[a]->objectName().toStdString();
            // Starting at a + 1 compares each pair once and no widget with itself.
            for (qsizetype b = a + 1; b < children.size(); ++b) {
                // The two sub-pages lie on top of each other; only one is shown.
                if (children[a]->objectName().startsWith("fraSet") &&
                    children[b]->objectName().startsWith("fraSet")) {
                    continue;
                }
                // Controls may touch: two rectangles intersect only if they have at least one
                // pixel in common.
                EXPECT_FALSE(ra.intersects(children[b]->geometry()))
                    << children[a]->objectName().toStdString() << " and "
                    << children[b]->objectName().toStdString();
            }
        }
    }
}

// Measures with the fonts and sizes in use at run time, so a longer translation or a larger font
// shows up here as a text wider than its control.
TEST_F(SettingsPageTest, TextsFitTheirControls) {
    // The monitor later shows "INTERLOCK OFF" in the lamp; it must fit as well.
    page->Ui().lblMoniLock->setText(QStringLiteral("INTERLOCK OFF"));
    for (QWidget* control : page->findChildren<QWidget*>()) {
        const QString text = Caption(control);
        // Edit boxes, the combo box and plain frames have no caption and drop out here.
        if (text.isEmpty()) {
            continue;
        }
        SCOPED_TRACE(control->objectName().toStdString());
        // Push buttons ask for a minimum width of their own; only the text has to fit.
        const int needed = qobject_cast<QPushButton*>(control) != nullptr
                               ? control->fontMetrics().horizontalAdvance(text) + 8
                               : control->sizeHint().width();
        // A push button must leave 8 pixels beyond its text. For the other controls the size hint
        // counts, which for check boxes and radio buttons includes the indicator beside the text.
        EXPECT_LE(needed, control->width());
        EXPECT_LE(control->fontMetrics().height(), control->height());
    }
}

// Tab index 0 belongs to fraSet[1] and index 1 to fraSet[2]. isVisible() is true only if all
// ancestors are shown too, so the settings page must be the one in front.
TEST_F(SettingsPageTest, TheSubPageTabsShowOneSubPage) {
    EXPECT_TRUE(page->Ui().fraSet[1]->isVisible());
    EXPECT_FALSE(page->Ui().fraSet[2]->isVisible());
    page->Ui().tbsSet->setCurrentIndex(1);
    EXPECT_FALSE(page->Ui().fraSet[1]->isVisible());
    EXPECT_TRUE(page->Ui().fraSet[2]->isVisible());
    page->Ui().tbsSet->setCurrentIndex(0);
    EXPECT_TRUE(page->Ui().fraSet[1]->isVisible());
    EXPECT_FALSE(page->Ui().fraSet[2]->isVisible());
    // Changing the sub-page is a purely local matter and must not produce any frames.
    EXPECT_TRUE(TakeFrames().empty());
}

TEST_F(SettingsPageTest, ANewPageShowsTheFormDefaults) {
    // A page of its own, so the window's start-up refresh has not touched it.
    SettingsPage fresh(*window, nullptr);
    EXPECT_TRUE(fresh.Ui().optTemp[0]->isChecked());
    EXPECT_TRUE(fresh.Ui().optOutput[1]->isChecked());
    EXPECT_TRUE(fresh.Ui().optDisp[0]->isChecked());
    for (QCheckBox* box : fresh.Ui().chkBZ) {
        EXPECT_EQ(box->checkState(), Qt::Unchecked) << box->objectName().toStdString();
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fresh.Ui().txtWarnSet[i]->text(), "200");
        // A page that was never refreshed has the bare "0" here; SettingToCtl() would write
        // "0.00". The difference shows whether a refresh has run.
        EXPECT_EQ(fresh.Ui().txtAllTime[i]->text(), "0");
    }
    EXPECT_FALSE(fresh.Ui().btnLock->isEnabled());
    // This page is never shown, so isVisible() would be false for all of its controls. isHidden()
    // tells which ones were hidden explicitly.
    EXPECT_TRUE(fresh.Ui().lblMoniLock->isHidden());
    EXPECT_TRUE(fresh.Ui().fraSet[2]->isHidden());
    // Setting the defaults during construction must not count as a change by the operator.
    EXPECT_EQ(SettingsPageProbe::AllRuns(fresh), 0);
}

// ---- SettingToCtl and CtlToSetting -----------------------------------------------------------

TEST_F(SettingsPageTest, StartUpShowsTheDefaultsWithoutMarksOrReactions) {
    EXPECT_EQ(page->Ui().cmbType->currentText(), "0");
    EXPECT_TRUE(page->Ui().optTemp[0]->isChecked());
    EXPECT_TRUE(page->Ui().optOutput[1]->isChecked());
    EXPECT_TRUE(page->Ui().optDisp[0]->isChecked());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page->Ui().txtWarnSet[i]->text(), "200");
        // "0.00" instead of the "0" of a new page proves that the start-up refresh has reached
        // these boxes.
        EXPECT_EQ(page->Ui().txtAllTime[i]->text(), "0.00");
    }
    for (QLabel* caption : {page->Ui().lblType, page->Ui().lblTempUnit, page->Ui().lblOutput,
                            page->Ui().lblBZ, page->Ui().lblTimeSet, page->Ui().lblAllTimeSet}) {
        EXPECT_FALSE(Marked(caption)) << caption->objectName().toStdString();
        // Stricter than the line before, which would accept any colour but the blue of a mark.
        EXPECT_EQ(ui::Background(caption), ui::ButtonFace());
    }
    EXPECT_EQ(AllRuns(), 0);
}

// Goes through a full round trip: values into the set, SettingToCtl() to the controls, the set
// wiped, CtlToSetting() back. A second pass with other choices makes sure that no option is merely
// left over from the first.
TEST_F(SettingsPageTest, RefreshShowsTheWorkingSetAndCollectingGivesItBack) {
    struct Time {
        float value;
        const char* text;
    };
    // Two decimals below 10, one below 100, none from 100 on.
    const std::array<Time, 4> warn = {{{1.5f, "1.50"}, {12.5f, "12.5"}, {200, "200"}, {0, "0.00"}}};
    // Covers both sides of the last format border: 99.9 keeps one decimal, 100 has none.
    const std::array<Time, 4> all = {
        {{0.12f, "0.12"}, {99.9f, "99.9"}, {100, "100"}, {999, "999"}}};
    const std::array<int16_t, 12> buzzers = {1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1};

    // The choices differ from the start-up state, where TYPE, Temp and Disp are 0 and Output is 1,
    // so a control the refresh forgets is noticed.
    set.Type = 5;
    set.Temp = 1;
    set.Output = 0;
    set.BZ = buzzers;
    set.Disp = 2;
    for (int i = 0; i < 4; ++i) {
        set.WarnSet[i] = warn[i].value;
        set.AllTime[i] = all[i].value;
    }
    page->SettingToCtl();

    EXPECT_EQ(page->Ui().cmbType->currentText(), "5");
    EXPECT_TRUE(page->Ui().optTemp[1]->isChecked());
    EXPECT_FALSE(page->Ui().optTemp[0]->isChecked());
    EXPECT_TRUE(page->Ui().optOutput[0]->isChecked());
    EXPECT_TRUE(page->Ui().optDisp[2]->isChecked());
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(page->Ui().chkBZ[i]->isChecked(), buzzers[i] == 1) << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page->Ui().txtWarnSet[i]->text(), QString::fromLatin1(warn[i].text)) << i;
        EXPECT_EQ(page->Ui().txtAllTime[i]->text(), QString::fromLatin1(all[i].text)) << i;
    }

    const ParameterSet shown = set;
    // Wiped after the copy was taken, so what is compared below can only have come from the
    // controls.
    set = ParameterSet{};
    page->CtlToSetting();
    EXPECT_EQ(set.Type, 5);
    EXPECT_EQ(set.Temp, 1);
    EXPECT_EQ(set.Output, 0);
    EXPECT_EQ(set.BZ, buzzers);
    EXPECT_EQ(set.Disp, 2);
    // Exact comparison of floats works because each value survives its own display format. A value
    // such as 12.34 would be shown as 12.3 and come back as that.
    EXPECT_EQ(set.WarnSet, shown.WarnSet);
    EXPECT_EQ(set.AllTime, shown.AllTime);

    // And the other way round for every choice.
    set.Temp = 0;
    set.Output = 1;
    set.Disp = 1;
    set.BZ.fill(0);
    page->SettingToCtl();
    set = ParameterSet{};
    // 9 is no valid choice in any of these fields, so one that CtlToSetting() fails to write keeps
    // the 9 and is caught.
    set.Temp = 9;
    set.Output = 9;
    set.Disp = 9;
    set.BZ.fill(9);
    page->CtlToSetting();
    EXPECT_EQ(set.Temp, 0);
    EXPECT_EQ(set.Output, 1);
    EXPECT_EQ(set.Disp, 1);
    EXPECT_EQ(set.BZ, (std::array<int16_t, 12>{}));
}

// A stored value with no matching option must still leave exactly one option selected, as radio
// buttons would otherwise keep showing the previous choice.
TEST_F(SettingsPageTest, ChoicesOutsideTheirRangeShowTheFirstOption) {
    // As the normalisation would store them; a buzzer entry other than 1 is clear.
    set.Temp = 7;
    set.Output = -1;
    // The options are 0 to 2, so 3 is the first value past the end.
    set.Disp = 3;
    set.BZ.fill(2);
    page->SettingToCtl();
    EXPECT_TRUE(page->Ui().optTemp[0]->isChecked());
    // The fallback is option 0, not the start-up default, which for the output mode is option 1.
    EXPECT_TRUE(page->Ui().optOutput[0]->isChecked());
    EXPECT_TRUE(page->Ui().optDisp[0]->isChecked());
    for (QCheckBox* box : page->Ui().chkBZ) {
        EXPECT_FALSE(box->isChecked());
    }
}

// Reading stops at the first character that no longer belongs to a number: "12ab" gives 12 and
// "1.2." gives 1.2, while text without a leading number gives 0. Negative and very large values
// are taken over unchanged, so collecting does no range check.
TEST_F(SettingsPageTest, CollectingTakesTheLeadingNumberOfEachTimeBox) {
    struct Case {
        const char* text;
        float value;
    };
    // Pasted text is not filtered, and text the program sets is not cut to the box's length.
    const std::array<Case, 8> cases = {{{"12ab", 12.0f},
                                        {"", 0.0f},
                                        {"abc", 0.0f},
                                        {"1.2.", 1.2f},
                                        {".5", 0.5f},
                                        {"-3", -3.0f},
                                        {"9999", 9999.0f},
                                        {"1234567", 1234567.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The two groups use different indexes, so a box read into the wrong entry or the wrong
        // group would show.
        page->Ui().txtWarnSet[2]->setText(QString::fromLatin1(c.text));
        page->Ui().txtAllTime[1]->setText(QString::fromLatin1(c.text));
        page->CtlToSetting();
        EXPECT_EQ(set.WarnSet[2], c.value);
        EXPECT_EQ(set.AllTime[1], c.value);
    }
}

// Any state other than unchecked is collected as 1. Box 3 is left alone as a control and has to
// stay 0.
TEST_F(SettingsPageTest, AGreyedBuzzerBoxCountsAsTicked) {
    page->Ui().chkBZ[4]->setCheckState(Qt::PartiallyChecked);
    page->Ui().chkBZ[5]->setCheckState(Qt::Checked);
    page->CtlToSetting();
    EXPECT_EQ(set.BZ[3], 0);
    EXPECT_EQ(set.BZ[4], 1);
    EXPECT_EQ(set.BZ[5], 1);
}

// The list offers TYPEs 0 to 7, but a set can hold others, and showing it must not alter it. The
// refresh therefore adds one temporary item for such a TYPE, so that collecting returns the same
// number.
TEST_F(SettingsPageTest, ATypeTheListLacksIsShownAsAnExtraItemAndComesBack) {
    ASSERT_EQ(page->Ui().cmbType->count(), 8);
    struct Step {
        int type;
        int count; // items in the list afterwards
        const char* shown;
    };
    // The order matters: 15 follows 9 to show that the extra item is replaced, not joined by a
    // second one, and 3 follows to show that it is removed. With -1 the list has no selection, and
    // collecting still gives -1.
    const std::vector<Step> steps = {
        {9, 9, "9"}, {15, 9, "15"}, // one extra item, reused
        {3, 8, "3"},                // gone again
        {8, 9, "8"}, {-1, 8, ""},   // nothing selected
        {0, 8, "0"}, {7, 8, "7"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.type);
        set.Type = static_cast<int16_t>(s.type);
        // Set to a value other than the one on display, so that a refresh which stopped after the
        // TYPE would be noticed.
        set.Temp = 1;
        page->SettingToCtl();
        EXPECT_EQ(page->Ui().cmbType->count(), s.count);
        EXPECT_EQ(page->Ui().cmbType->currentText(), QString::fromLatin1(s.shown));
        // The rest of the page is refreshed all the same.
        EXPECT_TRUE(page->Ui().optTemp[1]->isChecked());

        // 100 occurs in none of the steps, so a TYPE that was not collected cannot pass the
        // comparison by chance.
        set.Type = 100;
        set.Temp = 0;
        page->CtlToSetting();
        EXPECT_EQ(set.Type, s.type);

        // Restore the other controls for the next step.
        set.Temp = 0;
        // CtlToSetting() has just put Temp back to 1 from the selected option. Without clearing it
        // and refreshing, the option would still be selected in the next step, and the check there
        // would prove nothing.
        page->SettingToCtl();
    }
    // The listed items keep their order and TYPEs.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(page->Ui().cmbType->itemText(i), QString::number(i));
        EXPECT_EQ(page->Ui().cmbType->itemData(i).toInt(), i);
    }
    EXPECT_EQ(AllRuns(), 0);
}

// Because 12 is not among the listed TYPEs, the commit can only give it back if the extra item
// from the refresh is still selected.
TEST_F(SettingsPageTest, CommittingTheWindowKeepsATypeAboveSeven) {
    set.Type = 12;
    page->SettingToCtl();
    window->CommitAllPages();
    EXPECT_EQ(set.Type, 12);
    EXPECT_EQ(page->Ui().cmbType->currentText(), "12");
}

// ---- Suppress flags --------------------------------------------------------------------------

TEST_F(SettingsPageTest, ARefreshRunsNoReactionOfTheControlsItSets) {
    // Every control changes, so each would report its change without its flag.
    set.Type = 6;
    set.Temp = 1;
    set.Output = 0;
    set.BZ.fill(1);
    set.Disp = 1;
    set.WarnSet = {1, 2, 3, 4};
    set.AllTime = {5, 6, 7, 8};
    page->SettingToCtl();
    // The second refresh adds the extra item while another one is selected and moves the display
    // switch from option 1 to option 2, so these changes have to stay silent as well.
    set.Type = 11;
    set.Disp = 2;
    page->SettingToCtl();
    EXPECT_TRUE(page->Ui().optDisp[2]->isChecked());
    EXPECT_EQ(AllRuns(), 0);
}

// The counterpart to the refresh test: the same controls must react when they are changed from
// outside a refresh, which also shows that the suppress flags are not left set after start-up.
TEST_F(SettingsPageTest, ChangingAControlRunsItsOwnReactionOnce) {
    page->SetOnline(true); // the display switch takes clicks only online
    struct Case {
        const char* what;
        // Stored as a function so that the change happens inside the loop, between the two
        // readings of the counters.
        std::function<void()> change;
        Reaction reaction;
    };
    // Each change moves its control away from the state it has after start-up; setting a control
    // to what it already shows would raise no signal.
    const std::vector<Case> cases = {
        {"TYPE", [&] { page->Ui().cmbType->setCurrentIndex(4); }, Reaction::Type},
        {"temperature unit", [&] { page->Ui().optTemp[1]->click(); }, Reaction::Temp},
        {"output mode", [&] { page->Ui().optOutput[0]->click(); }, Reaction::Output},
        {"buzzer box", [&] { page->Ui().chkBZ[7]->click(); }, Reaction::Buzzer},
        {"display switch", [&] { page->Ui().optDisp[1]->click(); }, Reaction::Disp},
        {"replacement time", [&] { page->Ui().txtWarnSet[3]->setText("12"); }, Reaction::WarnSet},
        {"accumulated time", [&] { page->Ui().txtAllTime[0]->setText("7"); }, Reaction::AllTime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = AllRuns();
        const int ownBefore = Runs(c.reaction);
        c.change();
        EXPECT_EQ(Runs(c.reaction), ownBefore + 1);
        // Choosing a radio button also clears the one selected before, so two buttons change
        // state, yet the group has to count a single reaction. An equal rise of the total and of
        // the own count excludes all others.
        EXPECT_EQ(AllRuns(), before + 1);
    }
    // Clicking the option that is already selected changes nothing.
    const int before = AllRuns();
    page->Ui().optTemp[1]->click();
    EXPECT_EQ(AllRuns(), before);
}

// ---- Marks and presentation ------------------------------------------------------------------

TEST_F(SettingsPageTest, EachGroupIsMarkedByItsOwnComparison) {
    struct Case {
        const char* group;
        std::function<void(ParameterSet&)> change;
        QLabel* caption;
    };
    // The changes touch single entries, among them the last of the buzzer and replacement time
    // arrays, so a comparison that stops short of the end would miss them.
    const std::vector<Case> cases = {
        {"TYPE", [](ParameterSet& s) { s.Type = 3; }, page->Ui().lblType},
        {"temperature", [](ParameterSet& s) { s.Temp = 1; }, page->Ui().lblTempUnit},
        {"output", [](ParameterSet& s) { s.Output = 0; }, page->Ui().lblOutput},
        {"buzzer", [](ParameterSet& s) { s.BZ[11] = 1; }, page->Ui().lblBZ},
        {"replacement time", [](ParameterSet& s) { s.WarnSet[3] = 150; }, page->Ui().lblTimeSet},
        {"accumulated time", [](ParameterSet& s) { s.AllTime[0] = 1; }, page->Ui().lblAllTimeSet},
    };
    // The display mode has no group: changing it marks nothing.
    set.Disp = 2;
    // Writing to the set changes no control, so the marks are brought up to date by an explicit
    // call here and after each change below.
    page->MarkGroups();
    for (const Case& c : cases) {
        EXPECT_FALSE(Marked(c.caption)) << c.group;
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const ParameterSet before = set;
        c.change(set);
        page->MarkGroups();
        // Checks all captions after each change: exactly the one concerned may be marked.
        for (const Case& other : cases) {
            EXPECT_EQ(Marked(other.caption), other.caption == c.caption) << other.group;
        }
        EXPECT_EQ(ui::Foreground(c.caption), ui::kWhite);
        // Restoring the set and marking again shows that a mark is also taken away, with both
        // colours returning to normal.
        set = before;
        page->MarkGroups();
        EXPECT_FALSE(Marked(c.caption));
        EXPECT_EQ(ui::Foreground(c.caption), ui::ButtonText());
    }
}

TEST_F(SettingsPageTest, TheSwitchesToTheControllerFollowThePresentation) {
    // The fixture starts offline, so the sequence tests switching on, switching off and switching
    // on a second time.
    for (const bool online : {true, false, true}) {
        SCOPED_TRACE(online);
        if (online) {
            // Goes through the window, not through the page's own SetOnline(), so the path from
            // the window to the page is tested too.
            window->ShowOnline();
        } else {
            window->ShowOffline();
        }
        for (QRadioButton* option : page->Ui().optDisp) {
            EXPECT_EQ(option->isEnabled(), online);
        }
        EXPECT_EQ(page->Ui().btnLock->isEnabled(), online);
        EXPECT_EQ(page->Ui().lblMoniLock->isHidden(), !online);

        // Everything else on the page stays usable offline.
        for (int g = 0; g < 4; ++g) {
            // isEnabled() is false as soon as any parent is disabled, so these checks would also
            // catch a whole frame or page being switched off.
            EXPECT_TRUE(page->Ui().btnRead[g]->isEnabled());
            EXPECT_TRUE(page->Ui().btnWrite[g]->isEnabled());
            EXPECT_TRUE(page->Ui().btnCancel[g]->isEnabled());
        }
        EXPECT_TRUE(page->Ui().cmbType->isEnabled());
        EXPECT_TRUE(page->Ui().optTemp[1]->isEnabled());
        EXPECT_TRUE(page->Ui().chkBZ[0]->isEnabled());
        EXPECT_TRUE(page->Ui().txtWarnSet[0]->isEnabled());
    }
    // Enabling, disabling and hiding controls changes no values and must not run a reaction.
    EXPECT_EQ(AllRuns(), 0);
}

} // namespace
} // namespace kt70
