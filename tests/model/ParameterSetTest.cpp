/*
 * Exercises the parameter record and the comparisons that tell what has been edited. A
 * ParameterModel holds three sets: tests change WorkingSet, NormalizeWorkingSet brings its fields
 * into range, and the comparisons hold it against FileBaseline as a whole or against
 * DeviceBaseline one settings group at a time. Setting or copying a baseline makes the matching
 * comparison report no change again. The fixture fills the working set first and takes both
 * baselines from it, so a test starts with three equal sets.
 */
#include "model/ParameterSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kt70 {
namespace {

// A model whose three sets hold the defaults, as after a reset of the main window.
class ParameterModelTest : public ::testing::Test {
protected:
    // The order matters: both baselines are copies of WorkingSet, so taking them before it is
    // initialised would leave them without the defaults.
    void SetUp() override {
        model.InitWorkingSet();
        model.SetFileBaseline();
        model.SetDeviceBaseline();
    }

    ParameterModel model;
    // An alias for the working set inside the model, not a copy. It has to be declared after
    // model, because members are initialised in the order of their declaration.
    ParameterSet& set = model.WorkingSet;
};

TEST_F(ParameterModelTest, InitWritesTheDefaultsOverEveryField) {
    // Start from junk in every field so that a field Init forgets shows up.
    set.Temp = set.Output = set.Disp = set.Type = 7;
    set.BZ.fill(5);
    set.WarnSet.fill(-3.0f);
    set.AllTime.fill(55.0f);
    // The tables are touched at a far corner and at an inner place, so a loop that ends too early
    // in any dimension can be noticed.
    set.PRate[15][3][9] = 42;
    set.PTime[9][2][4] = 12.5f;
    set.ChkRate.fill(70);
    set.TuningPwr.fill(3.5f);

    model.InitWorkingSet();

    EXPECT_EQ(set.Temp, 0);
    // Not every default is zero: Output starts at 1, WarnSet at 200 and ChkRate at 1.
    EXPECT_EQ(set.Output, 1);
    EXPECT_EQ(set.Disp, 0);
    EXPECT_EQ(set.Type, 0);
    for (int16_t bz : set.BZ) {
        EXPECT_EQ(bz, 0);
    }
    for (int led = 0; led < kLeds; ++led) {
        EXPECT_EQ(set.WarnSet[led], 200.0f);
        EXPECT_EQ(set.AllTime[led], 0.0f);
        EXPECT_EQ(set.ChkRate[led], 1);
    }
    EXPECT_EQ(set.PRate[15][3][9], 0);
    EXPECT_EQ(set.PTime[9][2][4], 0.0f);
    for (float power : set.TuningPwr) {
        EXPECT_EQ(power, 0.0f);
    }
}

TEST_F(ParameterModelTest, LedTimesAreCutByMagnitudeThenClamped) {
    struct Case {
        float value;
        float expected;
    };
    // Extra digits are cut, not rounded: two decimals stay below 10, one below 100, none from
    // there on. So 9.999 becomes 9.99, 12.345 becomes 12.3 and 150.7 becomes 150. Then the range 0
    // to 999 applies, which takes 1500.7 to 999 and negative values to 0.
    const Case cases[] = {
        {12.345f, 12.3f},   {9.999f, 9.99f},   {99.99f, 99.9f},  {150.7f, 150.0f},
        {1500.0f, 999.0f},  {1500.7f, 999.0f}, {-5.678f, 0.0f},  {-3.456f, 0.0f},
        {12.34f, 12.3f},    {0.129f, 0.12f},   {999.0f, 999.0f}, {200.0f, 200.0f},
        {INFINITY, 999.0f}, {-INFINITY, 0.0f},
    };
    for (const Case& c : cases) {
        for (int led = 0; led < kLeds; ++led) {
            set.WarnSet[led] = c.value;
            set.AllTime[led] = c.value;
        }
        model.NormalizeWorkingSet();
        for (int led = 0; led < kLeds; ++led) {
            // Floats are compared exactly, so the cut must yield the very float that the literal
            // stands for, not one beside it.
            EXPECT_EQ(set.WarnSet[led], c.expected) << c.value << " WarnSet " << led;
            EXPECT_EQ(set.AllTime[led], c.expected) << c.value << " AllTime " << led;
        }
        // A normalised value is a fixed point.
        model.NormalizeWorkingSet();
        // 9.99 has no exact binary form, so a careless second cut could turn it into 9.98, and
        // values would creep down with every pass.
        EXPECT_EQ(set.WarnSet[0], c.expected) << c.value << " normalised twice";
    }
}

TEST_F(ParameterModelTest, StepTimesKeepConAndAreCutThenClamped) {
    struct Case {
        float value;
        float expected;
    };
    // 999.9 is the one value above 999 that survives; its neighbours 999.89 and 999.95 both end at
    // 999. Below 100 step times keep one decimal, not two as LED times can, so 0.05 becomes 0.
    // From 100 on the decimals go.
    const Case cases[] = {
        {999.9f, 999.9f},  {999.95f, 999.0f},  {1000.0f, 999.0f}, {99.95f, 99.9f},
        {100.5f, 100.0f},  {-1.0f, 0.0f},      {12.34f, 12.3f},   {0.05f, 0.0f},
        {999.89f, 999.0f}, {INFINITY, 999.0f},
    };
    // Spread over the table so that the whole of it is walked, TYPEs 8..15 included.
    const int places[][3] = {{0, 0, 0}, {7, 2, 5}, {8, 1, 3}, {15, 3, 9}};
    for (const Case& c : cases) {
        for (const auto& p : places) {
            set.PTime[p[0]][p[1]][p[2]] = c.value;
        }
        model.NormalizeWorkingSet();
        for (const auto& p : places) {
            EXPECT_EQ(set.PTime[p[0]][p[1]][p[2]], c.expected)
                << c.value << " at " << p[0] << "," << p[1] << "," << p[2];
        }
    }
}

// Out-of-range values are treated in two ways. Type, PRate and ChkRate move to the nearest limit,
// so 20 gives Type 15 and 150 gives a rate of 100. Temp, Output, BZ and Disp go to 0 whichever
// side they miss, and for Output that is not its default of 1.
TEST_F(ParameterModelTest, IntegerFieldsFallBackOrClamp) {
    struct Case {
        const char* name;
        // Returns a reference, so that the same function serves to set the field and to read the
        // result. The lambdas spell out their return type because they would otherwise return a
        // copy.
        std::function<int16_t&(ParameterSet&)> field;
        int16_t value;
        int16_t expected;
    };
    const std::vector<Case> cases = {
        {"Type", [](ParameterSet& s) -> int16_t& { return s.Type; }, 20, 15},
        {"Type", [](ParameterSet& s) -> int16_t& { return s.Type; }, -3, 0},
        {"Type", [](ParameterSet& s) -> int16_t& { return s.Type; }, 7, 7},
        {"Output", [](ParameterSet& s) -> int16_t& { return s.Output; }, -1, 0},
        {"Output", [](ParameterSet& s) -> int16_t& { return s.Output; }, 2, 0},
        {"Output", [](ParameterSet& s) -> int16_t& { return s.Output; }, 1, 1},
        {"Temp", [](ParameterSet& s) -> int16_t& { return s.Temp; }, 2, 0},
        {"Temp", [](ParameterSet& s) -> int16_t& { return s.Temp; }, 1, 1},
        {"BZ[11]", [](ParameterSet& s) -> int16_t& { return s.BZ[11]; }, 2, 0},
        {"BZ[0]", [](ParameterSet& s) -> int16_t& { return s.BZ[0]; }, -1, 0},
        {"BZ[5]", [](ParameterSet& s) -> int16_t& { return s.BZ[5]; }, 1, 1},
        {"Disp", [](ParameterSet& s) -> int16_t& { return s.Disp; }, 3, 0},
        {"Disp", [](ParameterSet& s) -> int16_t& { return s.Disp; }, 2, 2},
        {"PRate", [](ParameterSet& s) -> int16_t& { return s.PRate[12][3][9]; }, 150, 100},
        {"PRate", [](ParameterSet& s) -> int16_t& { return s.PRate[0][0][0]; }, -5, 0},
        {"PRate", [](ParameterSet& s) -> int16_t& { return s.PRate[3][1][2]; }, 100, 100},
        {"ChkRate", [](ParameterSet& s) -> int16_t& { return s.ChkRate[0]; }, 0, 1},
        {"ChkRate", [](ParameterSet& s) -> int16_t& { return s.ChkRate[1]; }, -5, 1},
        {"ChkRate", [](ParameterSet& s) -> int16_t& { return s.ChkRate[2]; }, 150, 100},
        {"ChkRate", [](ParameterSet& s) -> int16_t& { return s.ChkRate[3]; }, 55, 55},
    };
    for (const Case& c : cases) {
        c.field(set) = c.value;
        model.NormalizeWorkingSet();
        EXPECT_EQ(c.field(set), c.expected) << c.name << " " << c.value;
    }
}

// The range is 0 to 99.9. A value inside it keeps all its decimals, as 12.345 does, unlike the
// times above.
TEST_F(ParameterModelTest, TuningPowerIsClampedButNeverCut) {
    const std::pair<float, float> cases[] = {
        {12.345f, 12.345f}, {120.0f, 99.9f}, {-0.5f, 0.0f}, {99.95f, 99.9f}, {99.9f, 99.9f}};
    for (const auto& [value, expected] : cases) {
        set.TuningPwr[9] = value;
        model.NormalizeWorkingSet();
        EXPECT_EQ(set.TuningPwr[9], expected) << value;
    }
}

TEST_F(ParameterModelTest, NothingDiffersRightAfterAReset) {
    EXPECT_FALSE(model.FileChanged());
    EXPECT_FALSE(model.TypeChanged());
    EXPECT_FALSE(model.TempChanged());
    EXPECT_FALSE(model.OutputChanged());
    EXPECT_FALSE(model.BuzzerChanged());
    EXPECT_FALSE(model.WarnSetChanged());
    EXPECT_FALSE(model.AllTimeChanged());
    EXPECT_FALSE(model.ChkRateChanged());
    // Walks the whole table, so each combination of TYPE and channel is compared at least once in
    // the unchanged state.
    for (int type = 0; type < kTypes; ++type) {
        for (int ch = 0; ch < kChannels; ++ch) {
            EXPECT_FALSE(model.PatternChanged(type, ch)) << type << "," << ch;
        }
    }
}

TEST_F(ParameterModelTest, FileComparisonSeesEveryStoredFieldAndIgnoresTheOthers) {
    struct Case {
        const char* edit;
        std::function<void(ParameterSet&)> apply;
        bool differs;
    };
    // Values are compared without tolerance: 1e-7 in a step time already counts as a change. Disp,
    // ChkRate and TuningPwr do not count, so editing them alone does not make the file look
    // changed.
    const std::vector<Case> cases = {
        {"Temp", [](ParameterSet& s) { s.Temp = 1; }, true},
        {"Output", [](ParameterSet& s) { s.Output = 0; }, true},
        {"BZ[11]", [](ParameterSet& s) { s.BZ[11] = 1; }, true},
        {"WarnSet[3]", [](ParameterSet& s) { s.WarnSet[3] = 199.0f; }, true},
        {"AllTime[2]", [](ParameterSet& s) { s.AllTime[2] = 0.01f; }, true},
        {"Type", [](ParameterSet& s) { s.Type = 3; }, true},
        {"PRate last", [](ParameterSet& s) { s.PRate[15][3][9] = 1; }, true},
        {"PTime last", [](ParameterSet& s) { s.PTime[15][3][9] = 0.1f; }, true},
        {"PTime float step", [](ParameterSet& s) { s.PTime[4][0][0] = 1e-7f; }, true},
        {"Disp", [](ParameterSet& s) { s.Disp = 2; }, false},
        {"ChkRate", [](ParameterSet& s) { s.ChkRate[0] = 50; }, false},
        {"TuningPwr", [](ParameterSet& s) { s.TuningPwr[9] = 5.0f; }, false},
    };
    for (const Case& c : cases) {
        // Back to the defaults, which the file baseline still holds, so only this round's edit can
        // cause a difference.
        model.InitWorkingSet();
        c.apply(set);
        EXPECT_EQ(model.FileChanged(), c.differs) << c.edit;
        // The free function takes two sets and must give the same answer with the sides swapped.
        EXPECT_EQ(SetsDiffer(model.FileBaseline, set), c.differs) << c.edit << " reversed";
    }
    // Once saved, even the edits no comparison looks at are part of the baseline.
    model.SetFileBaseline();
    // Relies on the last case of the table, whose edit of TuningPwr[9] is still in the working
    // set. A case added after it would be preceded by InitWorkingSet and so wipe that value.
    EXPECT_EQ(model.FileBaseline.TuningPwr[9], 5.0f);
}

// One settings group: how to edit it, its compare routine and its copy routine.
struct Group {
    const char* name;
    std::function<void(ParameterSet&)> edit;
    // std::function can hold a pointer to a member function and then takes the model as its
    // argument, so plain members and lambdas fit the same field.
    std::function<bool(const ParameterModel&)> changed;
    std::function<void(ParameterModel&)> copy;
};

// Each edit has to differ from the default, which is why Output is set to 0 and not to 1. The
// pattern routines also need a TYPE and a channel, so lambdas fix those two. A new settings group
// belongs in this list to be checked against all others.
std::vector<Group> Groups() {
    return {
        {"Type", [](ParameterSet& s) { s.Type = 5; }, &ParameterModel::TypeChanged,
         &ParameterModel::CopyTypeBaseline},
        {"Temp", [](ParameterSet& s) { s.Temp = 1; }, &ParameterModel::TempChanged,
         &ParameterModel::CopyTempBaseline},
        {"Output", [](ParameterSet& s) { s.Output = 0; }, &ParameterModel::OutputChanged,
         &ParameterModel::CopyOutputBaseline},
        {"BZ", [](ParameterSet& s) { s.BZ[11] = 1; }, &ParameterModel::BuzzerChanged,
         &ParameterModel::CopyBuzzerBaseline},
        {"WarnSet", [](ParameterSet& s) { s.WarnSet[3] = 12.3f; }, &ParameterModel::WarnSetChanged,
         &ParameterModel::CopyWarnSetBaseline},
        {"AllTime", [](ParameterSet& s) { s.AllTime[0] = 0.01f; }, &ParameterModel::AllTimeChanged,
         &ParameterModel::CopyAllTimeBaseline},
        {"ChkRate", [](ParameterSet& s) { s.ChkRate[3] = 100; }, &ParameterModel::ChkRateChanged,
         &ParameterModel::CopyChkRateBaseline},
        {"Pattern 8/2 PRate", [](ParameterSet& s) { s.PRate[8][2][9] = 50; },
         [](const ParameterModel& m) { return m.PatternChanged(8, 2); },
         [](ParameterModel& m) { m.CopyPatternBaseline(8, 2); }},
        {"Pattern 0/3 PTime", [](ParameterSet& s) { s.PTime[0][3][0] = kContinuous; },
         [](const ParameterModel& m) { return m.PatternChanged(0, 3); },
         [](ParameterModel& m) { m.CopyPatternBaseline(0, 3); }},
    };
}

TEST_F(ParameterModelTest, EachGroupSeesOnlyItsOwnFieldsAndCopiesOnlyThem) {
    const std::vector<Group> groups = Groups();
    for (const Group& edited : groups) {
        // The test framework calls SetUp once per test, not per round. Calling it here makes the
        // three sets equal again before the next edit.
        SetUp();
        edited.edit(set);
        for (const Group& group : groups) {
            // Compares addresses, so true is expected only where the asked group is the edited
            // one.
            EXPECT_EQ(group.changed(model), &group == &edited)
                << "edited " << edited.name << ", asked " << group.name;
        }
        // Copying every other group leaves the edit unnoticed by the baseline.
        for (const Group& group : groups) {
            if (&group != &edited) {
                group.copy(model);
            }
        }
        // Fails if a copy routine of another group takes along more than its own fields.
        EXPECT_TRUE(edited.changed(model)) << edited.name;
        edited.copy(model);
        EXPECT_FALSE(edited.changed(model)) << edited.name;
        EXPECT_FALSE(SetsDiffer(model.DeviceBaseline, set)) << edited.name;
        // SetsDiffer does not look at ChkRate, so the line above would pass even if it had not
        // been copied.
        EXPECT_EQ(model.DeviceBaseline.ChkRate, set.ChkRate) << edited.name;
    }
}

TEST_F(ParameterModelTest, PatternIndicesOutsideTheTableAreClampedToItsEdges) {
    set.PTime[0][3][4] = 1.5f; // TYPE 0, CH4
    // Index -1 becomes 0 and channel 7 becomes 3, the last one, so this asks about the very
    // pattern edited above.
    EXPECT_TRUE(model.PatternChanged(-1, 7));
    EXPECT_TRUE(model.PatternChanged(0, 3));
    // The neighbouring channel stays unchanged, which shows that clamping does not widen the
    // comparison.
    EXPECT_FALSE(model.PatternChanged(0, 2));

    set.PRate[15][0][0] = 10; // TYPE 15, CH1
    // 20 is brought down to TYPE 15 and -2 up to channel 0.
    EXPECT_TRUE(model.PatternChanged(20, -2));

    // The copies clamp in the same way as the comparisons: these two calls reach the patterns 0/3
    // and 15/0.
    model.CopyPatternBaseline(-1, 7);
    model.CopyPatternBaseline(99, -99);
    EXPECT_FALSE(model.PatternChanged(0, 3));
    EXPECT_FALSE(model.PatternChanged(15, 0));
    EXPECT_EQ(model.DeviceBaseline.PTime[0][3][4], 1.5f);
    EXPECT_EQ(model.DeviceBaseline.PRate[15][0][0], 10);
}

TEST_F(ParameterModelTest, DeviceBaselineTakesTheWholeRecord) {
    // Disp and TuningPwr belong to none of the groups tested above, so this step shows that they
    // reach the device baseline when the whole record is taken.
    set.Disp = 2;
    set.TuningPwr[0] = 9.5f;
    set.PTime[15][3][9] = 3.0f;
    model.SetDeviceBaseline();
    EXPECT_EQ(model.DeviceBaseline.Disp, 2);
    EXPECT_EQ(model.DeviceBaseline.TuningPwr[0], 9.5f);
    EXPECT_FALSE(model.PatternChanged(15, 3));
    // The file baseline is a separate record.
    EXPECT_TRUE(model.FileChanged());
}

} // namespace
} // namespace kt70
