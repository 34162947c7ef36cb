/*
 * Checks the request builders against exact wire text, with a table of calls for each group of
 * builders. A table goes to ExpectFrames, which compares the built text with body, check code and
 * carriage return, or to ExpectEmpty for arguments that must be refused. A body is <02#, then RDD
 * or WDD, the first and last register in five digits each, and for writes the data words in four
 * hex digits, low byte first. The last two tests leave the frames aside and check the register
 * arithmetic of the patterns directly.
 */
#include "comm/RequestBuilders.h"

#include "comm/FrameCodec.h"
#include "comm/RegisterMap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kt70 {
namespace {

// One builder call and the exact frame it must produce. The frame is written as its body and
// its check code (worked out by hand, not by the code under test); the carriage return follows.
struct FrameCase {
    // Label printed when the case fails, since the std::function beside it has no readable form.
    const char* call;
    std::function<std::string()> build;
    // A std::string, so that ExpectFrames can join the parts with + and the pattern cases can
    // append a prepared tail.
    std::string body;
    // Two hex digits, the XOR of the body's characters from '<' to the last one. In
    // <02#RDD0501005010 the part up to RDD gives 4F and the ten digits cancel out, so the code is
    // 4F. In a write of one word the start and end register are equal and cancel too, which leaves
    // 4A from <02#WDD combined with the data digits: 0000 gives 4A, 0100 gives 4B.
    const char* checkCode;
};

// Uses EXPECT, so a failing case does not stop the rest of the table.
void ExpectFrames(const std::vector<FrameCase>& cases) {
    for (const FrameCase& c : cases) {
        EXPECT_EQ(c.build(), c.body + c.checkCode + "\r") << c.call;
    }
}

// A builder call that must give the empty text.
struct EmptyCase {
    const char* call;
    std::function<std::string()> build;
};

// The empty text stands for a refused call: no start of a frame, check code or carriage return may
// be left in it.
void ExpectEmpty(const std::vector<EmptyCase>& cases) {
    for (const EmptyCase& c : cases) {
        EXPECT_EQ(c.build(), "") << c.call;
    }
}

// Both registers are inclusive, so 06500 to 06524 reads 25 of them. The status block 05000 to
// 05103 takes in the registers of the accumulated times, the active type and the status flags. The
// two settings reads have the same check code, 49, so only the body tells them apart.
TEST(ReadBuilders, ReadTheirRegisterRanges) {
    ExpectFrames({
        {"ActiveType", [] { return BuildReadActiveType(); }, "<02#RDD0501005010", "4F"},
        {"SettingsBlock", [] { return BuildReadSettingsBlock(); }, "<02#RDD0650006524", "49"},
        {"StatusFlags", [] { return BuildReadStatusFlags(); }, "<02#RDD0506005064", "4B"},
        {"AccumTimes", [] { return BuildReadAccumTimes(); }, "<02#RDD0500005007", "48"},
        {"StatusBlock", [] { return BuildReadStatusBlock(); }, "<02#RDD0500005103", "4D"},
        {"SettingsCalibBlock", [] { return BuildReadSettingsCalibBlock(); }, "<02#RDD0650006560",
         "49"},
    });
}

// From TYPE 1 on, the start is 5124 + (type - 1) * 90 + (channel - 1) * 20 and 20 registers are
// read: (7,4) gives 5124 + 540 + 60 = 5724, ending at 5743. TYPE 0 has two registers per channel
// from 5104 on. Four channels fill 80 of a type's 90 registers, which is why (2,1) starts at 5214
// and not right after 5203.
TEST(ReadBuilders, ReadOnePatternOfATypeAndChannel) {
    ExpectFrames({
        {"Pattern(0,1)", [] { return BuildReadPattern(0, 1); }, "<02#RDD0510405105", "4E"},
        {"Pattern(0,4)", [] { return BuildReadPattern(0, 4); }, "<02#RDD0511005111", "4E"},
        {"Pattern(1,1)", [] { return BuildReadPattern(1, 1); }, "<02#RDD0512405143", "4E"},
        {"Pattern(1,4)", [] { return BuildReadPattern(1, 4); }, "<02#RDD0518405203", "43"},
        {"Pattern(2,1)", [] { return BuildReadPattern(2, 1); }, "<02#RDD0521405233", "4A"},
        {"Pattern(7,4)", [] { return BuildReadPattern(7, 4); }, "<02#RDD0572405743", "4E"},
        {"Pattern(15,1)", [] { return BuildReadPattern(15, 1); }, "<02#RDD0638406403", "47"},
        {"Pattern(15,4)", [] { return BuildReadPattern(15, 4); }, "<02#RDD0644406463", "4A"},
    });
    // Types count from 0 and channels from 1, so 16, -1, 0 and 5 are the nearest bad values. The
    // INT_MIN and INT_MAX pair needs the range check ahead of the address arithmetic, which would
    // overflow an int.
    ExpectEmpty({
        {"Pattern(16,1)", [] { return BuildReadPattern(16, 1); }},
        {"Pattern(-1,1)", [] { return BuildReadPattern(-1, 1); }},
        {"Pattern(99,1)", [] { return BuildReadPattern(99, 1); }},
        {"Pattern(1,5)", [] { return BuildReadPattern(1, 5); }},
        {"Pattern(1,0)", [] { return BuildReadPattern(1, 0); }},
        {"Pattern(0,0)", [] { return BuildReadPattern(0, 0); }},
        {"Pattern(0,5)", [] { return BuildReadPattern(0, 5); }},
        {"Pattern(INT_MIN,INT_MAX)", [] { return BuildReadPattern(INT_MIN, INT_MAX); }},
    });
}

// The switches send 1 or 0 to a single register, named as both start and end. Two builders differ:
// CheckRange sends low as 1 and high as 2, and TuningTarget0 sends its number as it is. 300 is
// 0x012C and goes out low byte first as 2C01; -1 goes out as FFFF, with no limit applied.
TEST(WordBuilders, WriteOneOrZeroToTheirRegister) {
    ExpectFrames({
        {"CheckMode on", [] { return BuildWriteCheckMode(true); }, "<02#WDD08726087260100", "4B"},
        {"CheckMode off", [] { return BuildWriteCheckMode(false); }, "<02#WDD08726087260000", "4A"},
        {"CheckSelect on", [] { return BuildWriteCheckSelect(true); }, "<02#WDD07002070020100",
         "4B"},
        {"CheckSelect off", [] { return BuildWriteCheckSelect(false); }, "<02#WDD07002070020000",
         "4A"},
        {"TuningSelect on", [] { return BuildWriteTuningSelect(true); }, "<02#WDD07004070040100",
         "4B"},
        {"TuningSelect off", [] { return BuildWriteTuningSelect(false); }, "<02#WDD07004070040000",
         "4A"},
        {"Reset on", [] { return BuildWriteReset(true); }, "<02#WDD07005070050100", "4B"},
        {"Reset off", [] { return BuildWriteReset(false); }, "<02#WDD07005070050000", "4A"},
        {"StartAll on", [] { return BuildWriteStartAll(true); }, "<02#WDD07018070180100", "4B"},
        {"StartAll off", [] { return BuildWriteStartAll(false); }, "<02#WDD07018070180000", "4A"},
        {"Stop on", [] { return BuildWriteStop(true); }, "<02#WDD08510085100100", "4B"},
        {"Stop off", [] { return BuildWriteStop(false); }, "<02#WDD08510085100000", "4A"},
        {"InterlockSwitch on", [] { return BuildWriteInterlockSwitch(true); },
         "<02#WDD07025070250100", "4B"},
        {"InterlockSwitch off", [] { return BuildWriteInterlockSwitch(false); },
         "<02#WDD07025070250000", "4A"},
        {"CheckRange low", [] { return BuildWriteCheckRange(true); }, "<02#WDD07023070230100",
         "4B"},
        {"CheckRange high", [] { return BuildWriteCheckRange(false); }, "<02#WDD07023070230200",
         "48"},
        {"TuningTarget0 300", [] { return BuildWriteTuningTarget0(300); }, "<02#WDD07021070212C01",
         "3A"},
        {"TuningTarget0 -1", [] { return BuildWriteTuningTarget0(-1); }, "<02#WDD0702107021FFFF",
         "4A"},
    });
}

// The register is 8500 + channel - 1, so channel 4 writes 08503. The check code stays 4B for the
// four channels because the register occurs twice and cancels; a wrong register would show in the
// body alone.
TEST(WordBuilders, DeriveTheChannelStartRegisterFromTheChannel) {
    ExpectFrames({
        {"ChannelStart(1)", [] { return BuildWriteChannelStart(1, true); }, "<02#WDD08500085000100",
         "4B"},
        {"ChannelStart(2)", [] { return BuildWriteChannelStart(2, true); }, "<02#WDD08501085010100",
         "4B"},
        {"ChannelStart(3)", [] { return BuildWriteChannelStart(3, true); }, "<02#WDD08502085020100",
         "4B"},
        {"ChannelStart(4)", [] { return BuildWriteChannelStart(4, true); }, "<02#WDD08503085030100",
         "4B"},
        {"ChannelStart(2) off", [] { return BuildWriteChannelStart(2, false); },
         "<02#WDD08501085010000", "4A"},
    });
    // By the same sum channel 0 would land on 08499 and channel 5 on 08504, outside the four start
    // registers, so no frame may be built.
    ExpectEmpty({
        {"ChannelStart(0)", [] { return BuildWriteChannelStart(0, true); }},
        {"ChannelStart(5)", [] { return BuildWriteChannelStart(5, true); }},
        {"ChannelStart(-1)", [] { return BuildWriteChannelStart(-1, false); }},
    });
}

// Each selection has its own mapping. The type is sent plus one, so 15 becomes 16, or 1000 low
// byte first. Unit and output mode reduce a non-zero number to 1, as -3 and 2 show. The display
// mode sends 0, 1 and 2 as 1, 2 and 3 and falls back to 0 for other values such as 3 and -1.
TEST(WordBuilders, EncodeTypeUnitOutputAndDisplaySelections) {
    ExpectFrames({
        {"TypeSelect(0)", [] { return BuildWriteTypeSelect(0); }, "<02#WDD07044070440100", "4B"},
        {"TypeSelect(7)", [] { return BuildWriteTypeSelect(7); }, "<02#WDD07044070440800", "42"},
        {"TypeSelect(15)", [] { return BuildWriteTypeSelect(15); }, "<02#WDD07044070441000", "4B"},
        {"TempUnit(1)", [] { return BuildWriteTempUnit(1); }, "<02#WDD08703087030100", "4B"},
        {"TempUnit(-3)", [] { return BuildWriteTempUnit(-3); }, "<02#WDD08703087030100", "4B"},
        {"TempUnit(0)", [] { return BuildWriteTempUnit(0); }, "<02#WDD08703087030000", "4A"},
        {"OutputMode(1)", [] { return BuildWriteOutputMode(1); }, "<02#WDD08700087000100", "4B"},
        {"OutputMode(2)", [] { return BuildWriteOutputMode(2); }, "<02#WDD08700087000100", "4B"},
        {"OutputMode(0)", [] { return BuildWriteOutputMode(0); }, "<02#WDD08700087000000", "4A"},
        {"DisplayMode(0)", [] { return BuildWriteDisplayMode(0); }, "<02#WDD08702087020100", "4B"},
        {"DisplayMode(1)", [] { return BuildWriteDisplayMode(1); }, "<02#WDD08702087020200", "48"},
        {"DisplayMode(2)", [] { return BuildWriteDisplayMode(2); }, "<02#WDD08702087020300", "49"},
        {"DisplayMode(3)", [] { return BuildWriteDisplayMode(3); }, "<02#WDD08702087020000", "4A"},
        {"DisplayMode(-1)", [] { return BuildWriteDisplayMode(-1); }, "<02#WDD08702087020000",
         "4A"},
    });
    // An unknown type gives no frame, where an unknown display mode falls back to 0. INT_MAX
    // matters because of the plus one, which would overflow if it came before the range check.
    ExpectEmpty({
        {"TypeSelect(16)", [] { return BuildWriteTypeSelect(16); }},
        {"TypeSelect(-1)", [] { return BuildWriteTypeSelect(-1); }},
        {"TypeSelect(INT_MAX)", [] { return BuildWriteTypeSelect(INT_MAX); }},
    });
}

// Switch i sets bit i of one word: switches 0 and 11 give 1 + 2048, which is 0x0801 and is sent as
// 0108. Twelve switches on give 0x0FFF, sent as FF0F, with the top four bits clear.
TEST(WordBuilders, BuzzerMaskSetsTheBitOfEverySwitchThatIsOn) {
    const int16_t firstAndLast[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}; // 2049
    const int16_t allOn[12] = {1, 2, -1, 1, 1, 1, 1, 1, 1, 1, 1, 7};       // any non-zero is on
    const int16_t allOff[13] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};    // a 13th is not read
    // One short of the twelve that are needed. A longer list is cut, but a shorter one is refused
    // rather than filled up with zeros, which would read as switches turned off.
    const int16_t tooFew[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    ExpectFrames({
        {"switches 0 and 11", [&] { return BuildWriteBuzzerMask(firstAndLast); },
         "<02#WDD08724087240108", "43"},
        {"all on", [&] { return BuildWriteBuzzerMask(allOn); }, "<02#WDD0872408724FF0F", "3C"},
        {"all off", [&] { return BuildWriteBuzzerMask(allOff); }, "<02#WDD08724087240000", "4A"},
    });
    ExpectEmpty({
        {"eleven switches", [&] { return BuildWriteBuzzerMask(tooFew); }},
        {"no switches", [] { return BuildWriteBuzzerMask({}); }},
    });
}

// Six of these builders share register 08739 and differ in their bits. As words the masks are
// 0x0010, 0x0080, 0x0160, 0x1E00, 0x000F and 0x4000, from ChannelSelect down to TuningTargets, and
// no bit belongs to two of them; a changed mask has to keep that. TypeSelect and TuningTarget0
// have registers of their own, 08601 and 08738.
TEST(ApplyBuilders, WriteTheGroupMasksOrZero) {
    ExpectFrames({
        {"TypeSelect", [] { return BuildApplyTypeSelect(true); }, "<02#WDD08601086010100", "4B"},
        {"ChannelSelect", [] { return BuildApplyChannelSelect(true); }, "<02#WDD08739087391000",
         "4B"},
        {"Interlock", [] { return BuildApplyInterlock(true); }, "<02#WDD08739087398000", "42"},
        {"GeneralSettings", [] { return BuildApplyGeneralSettings(true); }, "<02#WDD08739087396001",
         "4D"},
        {"ReplaceTimes", [] { return BuildApplyReplaceTimes(true); }, "<02#WDD0873908739001E",
         "3E"},
        {"AccumTimes", [] { return BuildApplyAccumTimes(true); }, "<02#WDD08739087390F00", "3C"},
        {"TuningTargets", [] { return BuildApplyTuningTargets(true); }, "<02#WDD08739087390040",
         "4E"},
        {"TuningTarget0", [] { return BuildApplyTuningTarget0(true); }, "<02#WDD08738087380020",
         "48"},
    });
    ExpectFrames({
        {"TypeSelect off", [] { return BuildApplyTypeSelect(false); }, "<02#WDD08601086010000",
         "4A"},
        {"TuningTarget0 off", [] { return BuildApplyTuningTarget0(false); },
         "<02#WDD08738087380000", "4A"},
    });
    // The six that share 08739. Their off frames are one and the same text, because off writes
    // zero to the whole word and not just to the group's own bits.
    const std::function<std::string(bool)> applyWordBuilders[] = {
        BuildApplyChannelSelect, BuildApplyInterlock,  BuildApplyGeneralSettings,
        BuildApplyReplaceTimes,  BuildApplyAccumTimes, BuildApplyTuningTargets,
    };
    for (const auto& build : applyWordBuilders) {
        EXPECT_EQ(build(false), "<02#WDD08739087390000"
                                "4A\r");
    }
}

// The word is 1 << type, low byte first: type 7 is 0x0080 and goes out as 8000, type 8 is 0x0100
// and goes out as 0001. A type outside 0 to 15 is not refused here but selects all sixteen bits,
// FFFF.
TEST(ApplyBuilders, PatternApplySetsTheBitOfTheTypeOrAllBits) {
    struct Case {
        int type;
        const char* body;
        const char* checkCode;
    };
    // The check codes repeat every four types. The one digit that is set runs through 1, 2, 4 and
    // 8 and then moves to another place, and XOR does not depend on the place.
    const Case cases[] = {
        {0, "<02#WDD08620086200100", "4B"},  {1, "<02#WDD08620086200200", "48"},
        {2, "<02#WDD08620086200400", "4E"},  {3, "<02#WDD08620086200800", "42"},
        {4, "<02#WDD08620086201000", "4B"},  {5, "<02#WDD08620086202000", "48"},
        {6, "<02#WDD08620086204000", "4E"},  {7, "<02#WDD08620086208000", "42"},
        {8, "<02#WDD08620086200001", "4B"},  {9, "<02#WDD08620086200002", "48"},
        {10, "<02#WDD08620086200004", "4E"}, {11, "<02#WDD08620086200008", "42"},
        {12, "<02#WDD08620086200010", "4B"}, {13, "<02#WDD08620086200020", "48"},
        {14, "<02#WDD08620086200040", "4E"}, {15, "<02#WDD08620086200080", "42"},
        {99, "<02#WDD0862008620FFFF", "4A"}, {16, "<02#WDD0862008620FFFF", "4A"},
        {-1, "<02#WDD0862008620FFFF", "4A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildApplyPattern(c.type, true), std::string(c.body) + c.checkCode + "\r")
            << "type " << c.type;
        // With false the type plays no part: 99 and -1 give the same zero word as the valid types.
        EXPECT_EQ(BuildApplyPattern(c.type, false), "<02#WDD08620086200000"
                                                    "4A\r")
            << "type " << c.type << " off";
    }
}

// The end register follows from the number of words: four rates fill 08705 to 08708, ten targets
// fill 08728 to 08737. A channel selection is reduced to 0 or 1, so 1, 0, 5, -1 goes out as 1, 0,
// 1, 1.
TEST(ListBuilders, WriteTheirValuesBackToBack) {
    const int16_t rates[5] = {100, 0, 50, -1, 77}; // only the first four are written
    const int16_t targets[10] = {100, 200, 300, 400, 500, 600, 700, 800, 900, -1};
    // A time takes two registers, high word first, while each word is still sent low byte first.
    // 65535 becomes 0000 FFFF, 65536 becomes 0100 0000 and -2 becomes FFFF FEFF. The two values on
    // either side of the word border would expose swapped halves.
    const int32_t times[4] = {1, 65535, 65536, -2};
    ExpectFrames({
        {"ChannelSelect(1,0,5,-1)", [] { return BuildWriteChannelSelect(1, 0, 5, -1); },
         "<02#WDD07100071030100000001000100", "48"},
        {"CheckRates", [&] { return BuildWriteCheckRates(rates); },
         "<02#WDD0870508708640000003200FFFF", "44"},
        {"TuningTargets", [&] { return BuildWriteTuningTargets(targets); },
         "<02#WDD08728087376400C8002C019001F4015802BC0220038403FFFF", "34"},
        {"ReplaceTimes", [&] { return BuildWriteReplaceTimes(times); },
         "<02#WDD0874008747000001000000FFFF01000000FFFFFEFF", "4E"},
        {"AccumTimes", [&] { return BuildWriteAccumTimes(times); },
         "<02#WDD0871008717000001000000FFFF01000000FFFFFEFF", "4E"},
    });
}

// A short list is refused as a whole: the frame names a fixed end register, and its data has to
// fill the range up to there.
TEST(ListBuilders, GiveTheEmptyTextForAShortList) {
    const int16_t three[3] = {1, 2, 3};
    const int16_t nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const int32_t threeLongs[3] = {1, 2, 3};
    ExpectEmpty({
        {"CheckRates(3)", [&] { return BuildWriteCheckRates(three); }},
        {"CheckRates(0)", [] { return BuildWriteCheckRates({}); }},
        {"TuningTargets(9)", [&] { return BuildWriteTuningTargets(nine); }},
        {"ReplaceTimes(3)", [&] { return BuildWriteReplaceTimes(threeLongs); }},
        {"AccumTimes(3)", [&] { return BuildWriteAccumTimes(threeLongs); }},
        {"AccumTimes(0)", [] { return BuildWriteAccumTimes({}); }},
    });
}

// Powers and times that exercise the limits, and the words they must be sent as.
const int16_t kPowers[10] = {150, -1, 100, 0, 50, 101, 1, 99, 32767, -32768};
// Paired with kPowers by index. Powers are held between 0 and 100. A negative time becomes 0, and
// 9991, 9995 and 9998 drop to 9990, while 9999, 10000 and 32767 pass unchanged.
const int16_t kTimes[10] = {9995, 9999, 10000, -5, 9990, 9991, 9998, 0, 32767, -32768};
// 100/9990, 0/9999, 100/10000, 0/0, 50/9990, 100/9990, 1/9990, 99/0, 100/32767, 0/0
constexpr const char* kLimitedSteps = "64000627"
                                      "00000F27"
                                      "64001027"
                                      "00000000"
                                      "32000627"
                                      "64000627"
                                      "01000627"
                                      "63000000"
                                      "6400FF7F"
                                      "00000000";

// A step is sent as power, then time, so ten steps fill the 20 registers. The first one, 150 and
// 9995, is limited to 100 and 9990, which are 0x0064 and 0x2706 and go out as 6400 0627. The write
// area lies 2000 above the read area, so (1,1) starts at 07124. A full frame has 7 + 10 + 80 + 2 +
// 1 = 100 characters.
TEST(PatternWrite, LimitsPowersAndTimesAndWritesTheWriteArea) {
    const std::string steps = kLimitedSteps;
    ExpectFrames({
        {"Pattern(1,1)", [] { return BuildWritePattern(1, 1, kPowers, kTimes); },
         ("<02#WDD0712407143" + steps), "48"},
        {"Pattern(7,1)", [] { return BuildWritePattern(7, 1, kPowers, kTimes); },
         ("<02#WDD0766407683" + steps), "40"},
        {"Pattern(15,4)", [] { return BuildWritePattern(15, 4, kPowers, kTimes); },
         ("<02#WDD0844408463" + steps), "4C"},
        // TYPE 0 holds step 0 only: 150 -> 100, 9995 -> 9990.
        {"Pattern(0,2)", [] { return BuildWritePattern(0, 2, kPowers, kTimes); },
         "<02#WDD071060710764000627", "4A"},
    });
    // The longest request of the program.
    EXPECT_EQ(BuildWritePattern(1, 1, kPowers, kTimes).size(), 100u);
}

// Ten entries are required in both lists even for TYPE 0, which sends just the first step. Each
// list is tested short beside a full one, so checking the length of one of them would not be
// enough.
TEST(PatternWrite, GivesTheEmptyTextForBadTypeChannelOrShortLists) {
    const int16_t nine[9] = {};
    ExpectEmpty({
        {"type 16", [] { return BuildWritePattern(16, 1, kPowers, kTimes); }},
        {"type -1", [] { return BuildWritePattern(-1, 1, kPowers, kTimes); }},
        {"type 99", [] { return BuildWritePattern(99, 1, kPowers, kTimes); }},
        {"channel 0", [] { return BuildWritePattern(1, 0, kPowers, kTimes); }},
        {"channel 5", [] { return BuildWritePattern(1, 5, kPowers, kTimes); }},
        {"TYPE 0 channel 5", [] { return BuildWritePattern(0, 5, kPowers, kTimes); }},
        {"nine powers", [&] { return BuildWritePattern(1, 1, nine, kTimes); }},
        {"nine times", [&] { return BuildWritePattern(1, 1, kPowers, nine); }},
        {"TYPE 0, nine times", [&] { return BuildWritePattern(0, 1, kPowers, nine); }},
        {"no lists", [] { return BuildWritePattern(1, 1, {}, {}); }},
    });
}

// The addresses are written out as numbers, so they do not move along with a change in the
// formula. The count is 20 for ten steps of two words and 2 for the single step of TYPE 0.
TEST(PatternArea, StartsAndSizesFollowTypeAndChannel) {
    struct Case {
        int type;
        int channel;
        int readStart;
        int count;
    };
    const Case cases[] = {
        {0, 1, 5104, 2},   {0, 2, 5106, 2},   {0, 3, 5108, 2},   {0, 4, 5110, 2},
        {1, 1, 5124, 20},  {1, 2, 5144, 20},  {1, 3, 5164, 20},  {1, 4, 5184, 20},
        {7, 1, 5664, 20},  {7, 2, 5684, 20},  {7, 3, 5704, 20},  {7, 4, 5724, 20},
        {15, 1, 6384, 20}, {15, 2, 6404, 20}, {15, 3, 6424, 20}, {15, 4, 6444, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reg::ReadPatternStart(c.type, c.channel), c.readStart)
            << c.type << '/' << c.channel;
        EXPECT_EQ(reg::WritePatternStart(c.type, c.channel), c.readStart + 2000)
            << c.type << '/' << c.channel;
        EXPECT_EQ(reg::PatternRegisterCount(c.type), c.count) << c.type;
    }
    // The write start is tested for -1 as well, because adding 2000 to a read start of -1 would
    // give 1999, which looks like a register.
    const int badPairs[][2] = {{16, 1}, {-1, 1}, {99, 1}, {0, 0}, {0, 5}, {1, 0}, {15, 5}};
    for (const auto& bad : badPairs) {
        EXPECT_EQ(reg::ReadPatternStart(bad[0], bad[1]), -1) << bad[0] << '/' << bad[1];
        EXPECT_EQ(reg::WritePatternStart(bad[0], bad[1]), -1) << bad[0] << '/' << bad[1];
    }
    EXPECT_EQ(reg::PatternRegisterCount(16), 0);
    EXPECT_EQ(reg::PatternRegisterCount(-1), 0);
}

// Puts the registers of each type and channel into one set. The set finds two patterns on one
// register, the bounds find one that leaves the area or starts at -1, and the total finds one that
// has shrunk or vanished, which the other two checks would not notice.
TEST(PatternArea, PatternsNeverOverlapAndStayInsideTheArea) {
    std::set<int> used;
    for (int type = 0; type < limits::kTypeCount; ++type) {
        for (int channel = 1; channel <= limits::kChannelCount; ++channel) {
            const int first = reg::ReadPatternStart(type, channel);
            for (int r = first; r < first + reg::PatternRegisterCount(type); ++r) {
                EXPECT_GE(r, reg::kPatternRead);
                EXPECT_LE(r, reg::kPatternReadLast);
                EXPECT_TRUE(used.insert(r).second) << "register " << r << " used twice";
            }
        }
    }
    // 4 x 2 for TYPE 0 and 15 x 4 x 20 for the others.
    EXPECT_EQ(used.size(), 8u + 1200u);
}

} // namespace
} // namespace kt70
