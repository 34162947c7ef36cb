// The comparison of two parameter sets: which settings count, how their values are shown, the
// order of the changes, and the text and JSON made of them.

#include "record/ParameterDiff.h"
#include "record/JsonLine.h"
#include "record/ParameterDiffReport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace kt70 {
namespace {

// Gives a fresh model's working set as a copy, so a test may edit it without touching another's.
// The expected strings below rest on what InitWorkingSet leaves: active TYPE 0, °C, BUSY, buzzer
// switches unchecked, LED times of 200, step powers and times of 0.
ParameterSet Defaults() {
    ParameterModel model;
    model.InitWorkingSet();
    return model.WorkingSet;
}

// Flattens a change to one string, so that a single EXPECT_EQ covers kind, place and both values,
// and a mismatch prints readably. A power change at TYPE 7, channel 1, step 9 ends in "i0 t7 c1 s9
// 55 -> 5"; the kind comes first as its enum number.
std::string Describe(const ParameterChange& c) {
    return std::to_string(static_cast<int>(c.kind)) + " i" + std::to_string(c.index) + " t" +
           std::to_string(c.type) + " c" + std::to_string(c.channel) + " s" +
           std::to_string(c.step) + " " + c.before + " -> " + c.after;
}

// Leaves type, channel and step as ParameterChange initialises them. Describe prints them too, so
// a general setting reported with another place than that fails the comparison.
ParameterChange Change(SettingKind kind, int index, std::string before, std::string after) {
    ParameterChange change;
    change.kind = kind;
    change.index = index;
    change.before = std::move(before);
    change.after = std::move(after);
    return change;
}

// Channel and step count from 0, as in the PRate and PTime arrays: ch 1, step 4 is what the report
// calls CH2 STEP5. The index stays 0 for these changes.
ParameterChange StepChange(SettingKind kind, int type, int ch, int step, std::string before,
                           std::string after) {
    ParameterChange change = Change(kind, 0, std::move(before), std::move(after));
    change.type = type;
    change.channel = ch;
    change.step = step;
    return change;
}

// Each row sets up `before` and `after` from the defaults and names the one change expected.
TEST(ParameterDiff, EachSettingIsShownAsItsPageShowsIt) {
    using enum SettingKind;
    struct Case {
        const char* label;
        // Gets both sets while they are still equal, so a row can also move the old value away
        // from its default.
        std::function<void(ParameterSet& before, ParameterSet& after)> edit;
        ParameterChange expected;
    };
    const Case cases[] = {
        {"active TYPE", [](auto&, auto& a) { a.Type = 3; }, Change(ActiveType, 0, "0", "3")},
        {"temperature unit by name", [](auto&, auto& a) { a.Temp = 1; },
         Change(TemperatureUnit, 0, "°C", "°F")},
        {"a unit outside the choices by number", [](auto&, auto& a) { a.Temp = 2; },
         Change(TemperatureUnit, 0, "°C", "2")},
        {"output mode by name", [](auto&, auto& a) { a.Output = 0; },
         Change(OutputMode, 0, "BUSY", "READY")},
        {"a buzzer switch", [](auto&, auto& a) { a.BZ[9] = 1; },
         Change(BuzzerOff, 9, "unchecked", "checked")},
        {"LED time from 100 on without decimals", [](auto&, auto& a) { a.WarnSet[2] = 12.3f; },
         Change(ReplaceTime, 2, "200", "12.3")},
        {"LED time below 10 with two decimals",
         [](auto& b, auto& a) {
             b.WarnSet[3] = 5.05f;
             a.WarnSet[3] = 0.5f;
         },
         Change(ReplaceTime, 3, "5.05", "0.50")},
        // A controller may hold 200.4; the page shows 200 for both.
        {"LED times alike on the page get every decimal",
         [](auto& b, auto&) { b.WarnSet[0] = 200.4f; },
         Change(ReplaceTime, 0, "200.400", "200.000")},
        {"TYPE 0's single step", [](auto&, auto& a) { a.PRate[0][3][0] = 100; },
         StepChange(UvPower, 0, 3, 0, "0", "100")},
        {"a step's power",
         [](auto& b, auto& a) {
             // Three different subscripts, in the order type, channel, step, so a mix-up of the
             // dimensions would show in the described place.
             b.PRate[7][1][9] = 55;
             a.PRate[7][1][9] = 5;
         },
         StepChange(UvPower, 7, 1, 9, "55", "5")},
        {"a step's time with one decimal", [](auto&, auto& a) { a.PTime[2][0][4] = 2.5f; },
         StepChange(StepTime, 2, 0, 4, "0.0", "2.5")},
        {"a step time from 100 on without decimals",
         [](auto&, auto& a) { a.PTime[1][2][0] = 100.0f; },
         StepChange(StepTime, 1, 2, 0, "0.0", "100")},
        {"999.9 is CON",
         [](auto& b, auto& a) {
             // 999.0 is still shown as a number; the next case has 999.5 already shown as CON.
             b.PTime[5][3][1] = 999.0f;
             a.PTime[5][3][1] = kContinuous;
         },
         StepChange(StepTime, 5, 3, 1, "999", "CON")},
        {"two times shown as CON get their decimal",
         [](auto& b, auto& a) {
             b.PTime[6][0][0] = 999.5f;
             a.PTime[6][0][0] = kContinuous;
         },
         StepChange(StepTime, 6, 0, 0, "999.5", "999.9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ParameterSet before = Defaults();
        // Copied before the edit, so the two sets differ only in what the row changes.
        ParameterSet after = before;
        c.edit(before, after);
        const std::vector<ParameterChange> changes = CompareParameterSets(before, after);
        // Exactly one change also proves that no other setting was reported. It has to be an
        // ASSERT, because changes[0] is read next.
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(Describe(changes[0]), Describe(c.expected));
    }
}

// All Write does not send these, or sends them as the same register values.
TEST(ParameterDiff, WhatAllWriteDoesNotChangeIsNoChange) {
    struct Case {
        const char* label;
        std::function<void(ParameterSet&)> edit;
    };
    // The last two rows round to the same sent value: 200.0001 is 200000 thousandths like 200, and
    // 0.04 is 0 tenths like 0. The 200.4 of the test above is 200400 thousandths and so does
    // count.
    const Case cases[] = {
        {"accumulated time", [](auto& s) { s.AllTime[1] = 12.5f; }},
        {"display mode", [](auto& s) { s.Disp = 2; }},
        {"UV check rate", [](auto& s) { s.ChkRate[0] = 50; }},
        {"tuning target", [](auto& s) { s.TuningPwr[3] = 9.9f; }},
        {"TYPE 8 and above",
         [](auto& s) {
             // TYPE 8 directly follows TYPE 7, for which the test above still expects a change.
             s.PRate[8][0][0] = 50;
             s.PTime[15][3][9] = 5.0f;
         }},
        {"TYPE 0 beyond STEP1",
         [](auto& s) {
             s.PRate[0][1][1] = 50;
             s.PTime[0][2][9] = 5.0f;
         }},
        {"LED time equal in thousandths", [](auto& s) { s.WarnSet[0] = 200.0001f; }},
        {"step time equal in tenths", [](auto& s) { s.PTime[3][0][0] = 0.04f; }},
    };
    const ParameterSet base = Defaults();
    EXPECT_TRUE(CompareParameterSets(base, base).empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ParameterSet edited = base;
        c.edit(edited);
        EXPECT_TRUE(CompareParameterSets(base, edited).empty());
        // Compared the other way round as well, so a check that looks at only one side's value
        // cannot pass.
        EXPECT_TRUE(CompareParameterSets(edited, base).empty());
    }
}

TEST(ParameterDiff, ChangesComeInTheOrderAllWriteSendsThem) {
    const ParameterSet before = Defaults();
    ParameterSet after = before;
    // Set from last to first, so an order of finding cannot pass for the order of sending.
    after.PTime[3][1][4] = 1.0f;
    // The same step as the time set above, so the order of power and time within one step is
    // checked too.
    after.PRate[3][1][4] = 10;
    after.PRate[3][1][2] = 10;
    // The last step of a lower channel: it must come before step 2 of channel 1, so channel
    // outranks step.
    after.PRate[3][0][9] = 10;
    // A time in TYPE 1 must come before the powers of TYPE 3, so sending all powers ahead of all
    // times would fail here.
    after.PTime[1][3][0] = 1.0f;
    after.WarnSet[3] = 1.0f;
    after.WarnSet[0] = 1.0f;
    after.BZ[11] = 1;
    after.BZ[0] = 1;
    after.Output = 0;
    after.Temp = 1;
    after.Type = 1;

    std::vector<std::string> order;
    for (const ParameterChange& change : CompareParameterSets(before, after)) {
        order.push_back(Describe(change));
    }
    using enum SettingKind;
    std::vector<std::string> expected;
    for (const ParameterChange& change : {
             Change(ActiveType, 0, "0", "1"),
             Change(TemperatureUnit, 0, "°C", "°F"),
             Change(OutputMode, 0, "BUSY", "READY"),
             Change(BuzzerOff, 0, "unchecked", "checked"),
             Change(BuzzerOff, 11, "unchecked", "checked"),
             Change(ReplaceTime, 0, "200", "1.00"),
             Change(ReplaceTime, 3, "200", "1.00"),
             StepChange(StepTime, 1, 3, 0, "0.0", "1.0"),
             StepChange(UvPower, 3, 0, 9, "0", "10"),
             StepChange(UvPower, 3, 1, 2, "0", "10"),
             StepChange(UvPower, 3, 1, 4, "0", "10"),
             StepChange(StepTime, 3, 1, 4, "0.0", "1.0"),
         }) {
        expected.push_back(Describe(change));
    }
    // Comparing the whole lists checks order, number and values at once.
    EXPECT_EQ(order, expected);
}

// A small change list: one of each group, a CON and a buzzer by its name.
std::vector<ParameterChange> SmallDiff() {
    ParameterSet before = Defaults();
    // The copy must be taken before the edits of `before` below: `after` then keeps power 0, which
    // gives the change 50 -> 0. Copied later, it would hold 50 as well and that change would
    // vanish.
    ParameterSet after = before;
    after.Type = 3;
    after.BZ[0] = 1;
    after.WarnSet[1] = 12.3f;
    before.PRate[3][1][4] = 50;
    before.PTime[3][1][4] = 2.0f;
    after.PTime[3][1][4] = kContinuous;
    return CompareParameterSets(before, after);
}

// LED, channel and step are printed counting from 1, so WarnSet[1] is LED2, while TYPE keeps its
// own number. Changes of the same TYPE and channel share one heading, and an empty list gives no
// heading or count.
TEST(ParameterDiffReport, TextHasALinePerChangeUnderItsGroup) {
    EXPECT_EQ(ParameterDiffText({}), "no changes\n");
    EXPECT_EQ(ParameterDiffText(SmallDiff()), "active TYPE\n"
                                              "  TYPE: 0 -> 3\n"
                                              "general settings\n"
                                              "  buzzer off, Error display: unchecked -> checked\n"
                                              "LED replacement time\n"
                                              "  LED2: 200 -> 12.3\n"
                                              "TYPE 3 CH2\n"
                                              "  STEP5 UV power: 50 % -> 0 %\n"
                                              "  STEP5 time: 2.0 s -> CON\n"
                                              "5 changes\n");
}

TEST(ParameterDiffReport, JsonHoldsEachChangeWithItsPlace) {
    // Read back through the library, after a trip through text with a name that is not UTF-8.
    const std::string file = "/tmp/\xff.bk7";
    // The byte 0xFF can never occur in UTF-8, so it must come back as the replacement character
    // U+FFFD (EF BF BD). Text that is not valid JSON would make parse throw and fail the test.
    const nlohmann::json json =
        nlohmann::json::parse(JsonLine(ParameterDiffJson(SmallDiff(), "controller", file)));
    EXPECT_EQ(json["from"], "controller");
    EXPECT_EQ(json["to"], "/tmp/\xEF\xBF\xBD.bk7");
    EXPECT_EQ(json["equal"], false);
    const nlohmann::json& changes = json["changes"];
    // Stops here on a wrong count, since the elements are read by position below.
    ASSERT_EQ(changes.size(), 5u);
    // Whole objects are compared, so a surplus key fails as well; the order of keys does not
    // matter.
    EXPECT_EQ(changes[0], nlohmann::json::parse(
                              R"({"group":"type","field":"active-type","old":"0","new":"3"})"));
    EXPECT_EQ(changes[1], nlohmann::json::parse(R"({"group":"general","field":"buzzer-off",
        "switch":1,"name":"Error display","old":"unchecked","new":"checked"})"));
    EXPECT_EQ(changes[2], nlohmann::json::parse(R"({"group":"replace-time",
        "field":"replace-time","led":2,"old":"200","new":"12.3"})"));
    // Old and new stay strings without the unit, which has a key of its own; the text report
    // writes "50 %" instead.
    EXPECT_EQ(changes[3], nlohmann::json::parse(R"({"group":"pattern","field":"power","type":3,
        "channel":2,"step":5,"unit":"%","old":"50","new":"0"})"));
    EXPECT_EQ(changes[4]["field"], "time");
    EXPECT_EQ(changes[4]["unit"], "s");
    EXPECT_EQ(changes[4]["new"], "CON");

    const nlohmann::ordered_json equal = ParameterDiffJson({}, "a.bk7", "b.bk7");
    EXPECT_EQ(equal["equal"], true);
    // Asked separately because empty() is also true for a JSON null: without changes the key must
    // still hold an array.
    EXPECT_TRUE(equal["changes"].is_array());
    EXPECT_TRUE(equal["changes"].empty());
}

} // namespace
} // namespace kt70
