// The controller's operations against the in-process simulator: the exact frames each one sends,
// the stop at the first refused reply, and the decoding of replies into values and the snapshot.

#include "comm/Controller.h"
#include "OracleFrames.h"
#include "ScriptedPort.h"
#include "comm/FailureText.h"
#include "comm/RegisterMap.h"
#include "sim/LoopbackPort.h"
#include "sim/SimController.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kt70 {
namespace {

// Frames written out independently of the codec. Blanks in data only group the words for
// reading.
std::string W(const std::string& start, const std::string& end, std::string data) {
    // The data string is taken by value because the blanks are stripped from it here. The groups
    // in the tables may therefore be split anywhere, even in the middle of a word.
    std::erase(data, ' ');
    return test::WriteRequest(start, end, data);
}
// A write to a single register names that register as both start and end, so "07018" with "0100"
// becomes the range 07018 to 07018 holding one word.
std::string W(const std::string& reg, const std::string& data) {
    return W(reg, reg, data);
}
std::string R(const std::string& start, const std::string& end) {
    return test::ReadRequest(start, end);
}

// Drives the controller through a real link into the simulator, while the port in between records
// the outgoing frames. The members are built in declaration order and each one takes the one
// before it, so sim, port, link and controller must stay in this order.
class ControllerTest : public ::testing::Test {
protected:
    ControllerTest() : port(sim, {.anyDevice = true}), link(port), controller(link) {
        link.OpenLink();
        // Tests compare the complete frame list, so the record starts empty whatever opening the
        // link may have added to it.
        port.ClearFrames();
    }

    SimController sim{SimOptions{.noisePercent = 0}};
    LoopbackPort port;
    SerialLink link;
    Controller controller;
};

TEST_F(ControllerTest, EveryWriteOperationSendsItsFrames) {
    // The first and last switch become bits 0 and 11 of one word: 0x0801, which goes out low byte
    // first as "0108".
    const std::array<int16_t, 12> switches{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // A 32-bit value takes two registers, high word first, with the low byte first inside each
    // word. 200000 is 0x00030D40, so it goes out as "0300" and then "400D". 65536 shows that the
    // high word comes first, and -2 that the sign bits fill both words.
    const std::array<int32_t, 4> times{200000, 1, 65536, -2};
    const std::array<int16_t, 4> rates{10, 20, 30, 100};
    // 1234 is 0x04D2 and goes out as "D204"; 9990 is 0x2706 and goes out as "0627". For TYPE 0
    // just the first of the ten is sent, to a register of its own.
    const std::array<int16_t, 10> targets{1234, 2, 3, 4, 5, 6, 7, 8, 9, 9990};
    // One call and the complete list of frames it must produce, in sending order.
    struct Case {
        const char* name;
        std::function<int16_t(Controller&)> operation;
        std::vector<std::string> frames;
    };
    // Several encodings are fixed here. Starting writes 0 and then 1 to the same register, while
    // stopping writes a single 0. TYPE, display mode and pattern numbers go out one higher than
    // the argument: WriteTypeSelect(3) sends 4. ApplyPattern(99) is the exception and sends -1.
    // Channel selection sends 1 for the non-zero arguments, so 5 and -1 both become 1. Many apply
    // operations share register 08739 and differ in the bits they set: "001E" is 0x1E00 and "0F00"
    // is 0x000F.
    const Case cases[] = {
        {"StartChannel(2)",
         [](Controller& c) { return c.StartChannel(2); },
         {W("08501", "0000"), W("08501", "0100")}},
        {"StopChannel(4)", [](Controller& c) { return c.StopChannel(4); }, {W("08503", "0000")}},
        {"SendStop", [](Controller& c) { return c.SendStop(); }, {W("08510", "0100")}},
        {"StartAll",
         [](Controller& c) { return c.StartAll(); },
         {W("07018", "0000"), W("07018", "0100")}},
        {"StopAll", [](Controller& c) { return c.StopAll(); }, {W("07018", "0000")}},
        {"ResetErrors", [](Controller& c) { return c.ResetErrors(); }, {W("07005", "0100")}},
        {"EnterCheckMode", [](Controller& c) { return c.EnterCheckMode(); }, {W("08726", "0100")}},
        {"SelectCheck",
         [](Controller& c) { return c.SelectCheck(); },
         {W("07004", "0000"), W("07002", "0100")}},
        {"SelectTuning",
         [](Controller& c) { return c.SelectTuning(); },
         {W("07002", "0000"), W("07004", "0100")}},
        {"WriteCheckRange(low)",
         [](Controller& c) { return c.WriteCheckRange(true); },
         {W("07023", "0100")}},
        {"WriteCheckRange(high)",
         [](Controller& c) { return c.WriteCheckRange(false); },
         {W("07023", "0200")}},
        {"WriteCheckRates",
         [&](Controller& c) { return c.WriteCheckRates(rates); },
         {W("08705", "08708", "0A00140 01E006400")}},
        {"WriteTuningTargets(TYPE 3)",
         [&](Controller& c) { return c.WriteTuningTargets(targets, 3); },
         {W("08728", "08737", "D2040200030004000500060007000800090006 27")}},
        {"WriteTuningTargets(TYPE 0)",
         [&](Controller& c) { return c.WriteTuningTargets(targets, 0); },
         {W("07021", "D204")}},
        {"ApplyTuningTargets(TYPE 3)",
         [](Controller& c) { return c.ApplyTuningTargets(3); },
         {W("08739", "0040")}},
        {"ApplyTuningTargets(TYPE 0)",
         [](Controller& c) { return c.ApplyTuningTargets(0); },
         {W("08738", "0020")}},
        {"WriteChannelSelect(5,0,-1,0)",
         [](Controller& c) { return c.WriteChannelSelect(5, 0, -1, 0); },
         {W("07100", "07103", "0100000001000000")}},
        {"ApplyChannelSelect",
         [](Controller& c) { return c.ApplyChannelSelect(); },
         {W("08739", "1000")}},
        {"WriteInterlockSwitch",
         [](Controller& c) { return c.WriteInterlockSwitch(true); },
         {W("07025", "0100")}},
        {"ApplyInterlock", [](Controller& c) { return c.ApplyInterlock(); }, {W("08739", "8000")}},
        {"WriteTypeSelect(3)",
         [](Controller& c) { return c.WriteTypeSelect(3); },
         {W("07044", "0400")}},
        {"ApplyTypeSelect",
         [](Controller& c) { return c.ApplyTypeSelect(); },
         {W("08601", "0100")}},
        {"WriteGeneralSettings",
         [&](Controller& c) { return c.WriteGeneralSettings(1, 0, switches); },
         {W("08703", "0100"), W("08700", "0000"), W("08724", "0108")}},
        {"ApplyGeneralSettings",
         [](Controller& c) { return c.ApplyGeneralSettings(); },
         {W("08739", "6001")}},
        {"WriteReplaceTimes",
         [&](Controller& c) { return c.WriteReplaceTimes(times); },
         {W("08740", "08747",
            "0300400D"
            "00000100"
            "01000000"
            "FFFFFEFF")}},
        {"ApplyReplaceTimes",
         [](Controller& c) { return c.ApplyReplaceTimes(); },
         {W("08739", "001E")}},
        {"WriteAccumTimes",
         [&](Controller& c) { return c.WriteAccumTimes(times); },
         {W("08710", "08717",
            "0300400D"
            "00000100"
            "01000000"
            "FFFFFEFF")}},
        {"ApplyAccumTimes",
         [](Controller& c) { return c.ApplyAccumTimes(); },
         {W("08739", "0F00")}},
        {"WriteDisplayMode(2)",
         [](Controller& c) { return c.WriteDisplayMode(2); },
         {W("08702", "0300")}},
        {"ApplyPattern(99)",
         [](Controller& c) { return c.ApplyPattern(99); },
         {W("08620", "FFFF")}},
        {"ApplyPattern(0)", [](Controller& c) { return c.ApplyPattern(0); }, {W("08620", "0100")}},
    };
    for (const Case& c : cases) {
        // The cases share one controller and port, so the record is emptied before each call.
        port.ClearFrames();
        EXPECT_EQ(c.operation(controller), 0) << c.name;
        // Comparing whole vectors also catches an extra frame, a missing one or a changed order.
        EXPECT_EQ(port.Frames(), c.frames) << c.name;
    }
}

TEST_F(ControllerTest, PatternWritesCoverOneStepForType0AndTenOtherwise) {
    // Powers are limited to 0..100 on the way out: 150 is sent as 100 ("6400") and -5 as 0.
    std::array<int16_t, 10> powers{50, 150, -5, 3, 4, 5, 6, 7, 8, 9};
    // Times have a rule of their own: 9995 is sent as 9990 ("0627"), while 9999 ("0F27") and 10000
    // ("1027") pass unchanged, and -5 becomes 0.
    std::array<int16_t, 10> times{9999, 9995, 10000, -5, 1, 2, 3, 4, 5, 6};
    ASSERT_EQ(controller.WritePattern(0, 2, powers, times), 0);
    ASSERT_EQ(controller.WritePattern(1, 1, powers, times), 0);
    ASSERT_EQ(port.Frames().size(), 2u);
    // TYPE 0 holds a single step, so one power and one time fill two registers and the other nine
    // entries of both lists are ignored.
    EXPECT_EQ(port.Frames()[0], W("07106", "07107", "32000F27"));
    // Ten steps take twenty registers, power and time alternating: step 1 is "3200" (50) followed
    // by "0F27" (9999).
    EXPECT_EQ(port.Frames()[1], W("07124", "07143",
                                  "32000F27"
                                  "64000627"
                                  "00001027"
                                  "03000000"
                                  "04000100"
                                  "05000200"
                                  "06000300"
                                  "07000400"
                                  "08000500"
                                  "09000600"));
}

TEST_F(ControllerTest, ReleaseSendsTheResetOnlyWhenTheFlagIsExactlyOne) {
    // Releasing clears these three registers in this order. The list is the part that does not
    // depend on the flag.
    const std::vector<std::string> release = {W("08726", "0000"), W("07004", "0000"),
                                              W("07002", "0000")};
    // The values 2 and -1 tell a test for exactly 1 from a test for non-zero.
    for (int16_t flag : std::initializer_list<int16_t>{0, 1, 2, -1}) {
        // The flag is set directly in the controller's snapshot, which ReleaseControl consults, so
        // no monitor read is needed first.
        controller.Snapshot().ReleaseResetFlag = flag;
        port.ClearFrames();
        ASSERT_EQ(controller.ReleaseControl(), 0);
        std::vector<std::string> expected = release;
        if (flag == 1) {
            // The reset is the same frame that ResetErrors sends, and it must come after the three
            // clearing writes.
            expected.push_back(W("07005", "0100"));
        }
        EXPECT_EQ(port.Frames(), expected) << "flag " << flag;
    }
}

TEST_F(ControllerTest, AnOperationStopsAtTheFirstRefusedReply) {
    // framesSent counts the refused frame too, so it is normalReplies + 1. A larger number would
    // mean that the operation went on after the refusal or sent the refused frame again.
    struct Case {
        const char* name;
        int normalReplies; // before the refusal
        std::function<int16_t(Controller&)> operation;
        size_t framesSent;
    };
    const std::array<int16_t, 12> switches{};
    const Case cases[] = {
        {"WriteGeneralSettings, first refused", 0,
         [&](Controller& c) { return c.WriteGeneralSettings(0, 1, switches); }, 1},
        {"WriteGeneralSettings, second refused", 1,
         [&](Controller& c) { return c.WriteGeneralSettings(0, 1, switches); }, 2},
        {"ReleaseControl, first refused", 0, [](Controller& c) { return c.ReleaseControl(); }, 1},
        {"StartAll, second refused", 1, [](Controller& c) { return c.StartAll(); }, 2},
        {"ReadMonitor, first refused", 0, [](Controller& c) { return c.ReadMonitor(); }, 1},
    };
    for (const Case& c : cases) {
        port.Faults().Set(ReplyFault::NoDollar);
        // The fault takes effect after this many normal replies: with 1, StartAll gets its first
        // write accepted and its second refused.
        port.Faults().FailAfter(c.normalReplies);
        port.ClearFrames();
        EXPECT_EQ(c.operation(controller), -1) << c.name;
        EXPECT_EQ(controller.LastError(), ControllerError::Refused) << c.name;
        EXPECT_EQ(port.Frames().size(), c.framesSent) << c.name;
        // The fault would otherwise stay armed; each case sets its own kind and count.
        port.Faults().Clear();
    }
}

// Runs through the failure kinds on one controller. The order matters: silence can be cleared
// again, but the hang-up and the closed link at the end leave nothing to carry on with.
TEST_F(ControllerTest, FailuresSayWhy) {
    port.Faults().Set(ReplyFault::Silence);
    // Silence is the failure that is retried; a refusal, as the test above shows, is reported
    // after a single send.
    EXPECT_EQ(controller.SendStop(), -1);
    EXPECT_EQ(controller.LastError(), ControllerError::NoReply);
    EXPECT_EQ(port.Frames().size(), 3u) << "silence: the frame is sent three times";
    port.Faults().Clear();

    // An argument out of range makes an empty frame: nothing goes out, the exchange fails.
    port.ClearFrames();
    // Channels are numbered 1 to 4, so 5 is the first number past the end.
    EXPECT_EQ(controller.StartChannel(5), -1);
    EXPECT_EQ(controller.LastError(), ControllerError::BadRequest);
    EXPECT_TRUE(port.Frames().empty());
    EXPECT_EQ(controller.WriteTypeSelect(16), -1);
    // TYPE 1 has ten steps, so a list of nine cannot hold them. The call must fail before a frame
    // goes out, not after the reply has come.
    std::array<int16_t, 9> shortList{};
    std::array<int16_t, 10> times{};
    EXPECT_EQ(controller.ReadPattern(1, 1, shortList, times), -1);
    EXPECT_TRUE(port.Frames().empty());

    // The hang-up is tested while the link is still open, since a closed link reports NotOpen
    // instead of PortFailed.
    port.HangUp();
    EXPECT_EQ(controller.SendStop(), -1);
    EXPECT_EQ(controller.LastError(), ControllerError::PortFailed);

    link.CloseLink();
    EXPECT_EQ(controller.SendStop(), -1);
    EXPECT_EQ(controller.LastError(), ControllerError::NotOpen);
}

// Values are written to one group of registers and read from another: TYPE goes to 07044 and is
// read at 05010. The round trip therefore covers the apply operations as well as both encodings.
TEST_F(ControllerTest, SettingsWrittenAndAppliedReadBack) {
    const std::array<int16_t, 12> switches{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    // These are the raw integers of the registers, without the conversion that the bulk functions
    // make.
    const std::array<int32_t, 4> replace{12300, 50, 999000, 0};
    std::array<int16_t, 10> powers{10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    std::array<int16_t, 10> tenths{5, 15, 25, 35, 45, 55, 65, 75, 85, 9999};
    ASSERT_EQ(controller.WriteTypeSelect(7), 0);
    ASSERT_EQ(controller.ApplyTypeSelect(), 0);
    ASSERT_EQ(controller.WriteGeneralSettings(1, 0, switches), 0);
    ASSERT_EQ(controller.ApplyGeneralSettings(), 0);
    ASSERT_EQ(controller.WriteReplaceTimes(replace), 0);
    ASSERT_EQ(controller.ApplyReplaceTimes(), 0);
    ASSERT_EQ(controller.WritePattern(3, 2, powers, tenths), 0);
    ASSERT_EQ(controller.ApplyPattern(3), 0);

    port.ClearFrames();
    // The results start at -1, which none of the expected values equals, so a read that stores
    // nothing is noticed.
    int16_t type = -1, temp = -1, output = -1;
    std::array<int16_t, 12> readSwitches{};
    std::array<int32_t, 4> readTimes{};
    std::array<int16_t, 10> readPowers{}, readTenths{};
    ASSERT_EQ(controller.ReadActiveType(type), 0);
    ASSERT_EQ(controller.ReadGeneralSettings(temp, output, readSwitches), 0);
    ASSERT_EQ(controller.ReadReplaceTimes(readTimes), 0);
    ASSERT_EQ(controller.ReadPattern(3, 2, readPowers, readTenths), 0);
    // General settings and replacement times both lie in the block 06500 to 06524. Each call reads
    // the complete block and picks its own part, hence the same frame twice.
    EXPECT_EQ(port.Frames(), (std::vector<std::string>{R("05010", "05010"), R("06500", "06524"),
                                                       R("06500", "06524"), R("05324", "05343")}));
    EXPECT_EQ(type, 7);
    EXPECT_EQ(temp, 1);
    EXPECT_EQ(output, 0);
    EXPECT_EQ(readSwitches, switches);
    EXPECT_EQ(readTimes, replace);
    EXPECT_EQ(readPowers, powers);
    EXPECT_EQ(readTenths, tenths);
}

TEST_F(ControllerTest, Type0PatternReadFillsOnlyTheFirstStep) {
    std::array<int16_t, 10> powers, tenths;
    // -7 marks the entries, so one that the read leaves alone can be told from one that was set to
    // 0.
    powers.fill(-7);
    tenths.fill(-7);
    ASSERT_EQ(controller.ReadPattern(0, 3, powers, tenths), 0);
    // The request covers two registers, CH3's one power and one time. Steps 2 to 10 have no source
    // and must keep the caller's values.
    EXPECT_EQ(port.Frames(), (std::vector<std::string>{R("05108", "05109")}));
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(powers[i], -7);
        EXPECT_EQ(tenths[i], -7);
    }
    EXPECT_EQ(powers[0], sim.Register(5108));
    EXPECT_EQ(tenths[0], sim.Register(5109));
}

// A monitor read makes two block reads, 05000 to 05103 for the status and 06500 to 06560 for the
// settings, and fills one snapshot from both.
TEST_F(ControllerTest, MonitorReadFollowsTheRunningController) {
    ASSERT_EQ(controller.StartChannel(1), 0);
    // Moves the simulator's clock forward by a second, so the channel is read in mid-run and not
    // at the moment of its start.
    sim.Advance(std::chrono::milliseconds(1000));
    port.ClearFrames();
    ASSERT_EQ(controller.ReadMonitor(), 0);
    EXPECT_EQ(port.Frames(), (std::vector<std::string>{R("05000", "05103"), R("06500", "06560")}));
    const MonitorSnapshot& s = controller.Snapshot();
    EXPECT_EQ(s.StatusFlags[0], 1) << "CH1 connected";
    EXPECT_EQ(s.StatusFlags[4], 1) << "CH1 irradiating";
    EXPECT_EQ(s.StatusFlags[5], 0) << "CH2 idle";
    // The expected values come from the simulator's own registers, so the test checks where a
    // field is read from and not how the simulator computes it.
    EXPECT_EQ(s.Rate[0], sim.Register(5092));
    EXPECT_EQ(s.StepTime[0], sim.Register(5080));
    EXPECT_EQ(s.AccumTime[0], sim.Long(5000));
    EXPECT_EQ(s.ReplaceTime[0], sim.Long(6510));
    // The remaining time is not read from the controller. It is the difference of two longs, one
    // from each block.
    EXPECT_EQ(s.RemainTime[0], sim.Long(6510) - sim.Long(5000));
    EXPECT_EQ(s.ChannelBusy[0], 1);
}

// Replies written by hand, for the decoding rules the simulator would never produce.
class ControllerDecodeTest : public ::testing::Test {
protected:
    // The link talks to a scripted port here, so a test must queue its replies with Chunk before
    // it calls the controller.
    ControllerDecodeTest() : link(port), controller(link) { link.OpenLink(); }

    // A read reply with the given data words (four characters each); the check code is not
    // examined by the program, so it is left as "00".
    static std::string Reply(const std::vector<std::string>& words) {
        // Builds the frame as station 02 sends it: start, marker, kind, data words, two check
        // characters and the closing CR.
        std::string text = "<02$RD";
        for (const std::string& word : words) {
            text += word;
        }
        return text + "00\r";
    }
    // A block of zero words, in which a test sets just the ones it is about. The index is the
    // register's offset from the start of the block.
    static std::vector<std::string> Words(int count) {
        return std::vector<std::string>(count, "0000");
    }

    test::ScriptedPort port;
    SerialLink link;
    Controller controller;
};

TEST_F(ControllerDecodeTest, StatusFlagsAreBitsOfTheLowByteFirstWord) {
    // 104 words answer the status request, 05000 to 05103. The 61 words of the second reply answer
    // 06500 to 06560.
    std::vector<std::string> status = Words(104);
    status[60] = "00F0"; // value 0xF000: flags 12..15
    status[61] = "0004"; // value 0x0400: flag 16 + 10 = 26, READY
    status[10] = "1400"; // ActiveType 20: stored as read
    status[80] = "FBFF"; // StepTime -5
    port.Chunk(Reply(status)).Chunk(Reply(Words(61)));
    ASSERT_EQ(controller.ReadMonitor(), 0);
    // This is a reference into the controller, so after the second ReadMonitor below it shows the
    // new values.
    const MonitorSnapshot& s = controller.Snapshot();
    for (int n = 0; n < 32; ++n) {
        EXPECT_EQ(s.StatusFlags[n], (n >= 12 && n <= 15) || n == 26 ? 1 : 0) << n;
    }
    EXPECT_EQ(s.ActiveType, 20);
    EXPECT_EQ(s.StepTime[0], -5);

    // The digits of the first reply with the bytes swapped. Together the two replies pin the byte
    // order: read the wrong way round, they would trade their results.
    status[60] = "F000"; // value 0x00F0: flags 4..7, every channel irradiating
    port.Chunk(Reply(status)).Chunk(Reply(Words(61)));
    ASSERT_EQ(controller.ReadMonitor(), 0);
    // Stops at 16 because word 61 is unchanged and flag 26 is still set. Flags 12 to 15 must have
    // gone back to 0.
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(s.StatusFlags[n], n >= 4 && n <= 7 ? 1 : 0) << n;
    }
}

TEST_F(ControllerDecodeTest, RemainingTimeIsNeverNegativeAndOverflowFails) {
    std::vector<std::string> status = Words(104);
    std::vector<std::string> settings = Words(61);
    status[0] = "0000";
    // "B004" is 0x04B0, the low word of the long, which makes 1200. Against a replacement time of
    // 1000 the difference is -200, and it is stored as 0.
    status[1] = "B004"; // AccumTime LED1 = 1200
    settings[10] = "0000";
    settings[11] = "E803"; // ReplaceTime LED1 = 1000
    settings[26] = "1000"; // bit 4: CH1 BUSY
    port.Chunk(Reply(status)).Chunk(Reply(settings));
    ASSERT_EQ(controller.ReadMonitor(), 0);
    EXPECT_EQ(controller.Snapshot().RemainTime[0], 0);
    EXPECT_EQ(controller.Snapshot().ChannelBusy[0], 1);
    EXPECT_EQ(controller.Snapshot().ChannelReady[0], 0);

    // 0x7FFFFFFF minus -2 does not fit in 32 bits.
    status[0] = "FFFF";
    // With "FFFF" before it this word makes 0xFFFFFFFE, which is -2. The replacement time set next
    // is 2147483647, and the difference of 2147483649 is too large for int32_t.
    status[1] = "FEFF";
    settings[10] = "FF7F";
    settings[11] = "FFFF";
    // Both this word and word 30 differ from what the first read delivered. Had decoding gone on
    // past the overflow, ChannelBusy would drop to 0 and TuningPowers[0] would become 1.
    settings[26] = "0000";
    settings[30] = "0100";
    port.Chunk(Reply(status)).Chunk(Reply(settings));
    EXPECT_EQ(controller.ReadMonitor(), -1);
    EXPECT_EQ(controller.LastError(), ControllerError::Overflow);
    // The replacement time is stored before the subtraction fails, so a failed read can leave the
    // snapshot partly updated.
    EXPECT_EQ(controller.Snapshot().ReplaceTime[0], 0x7FFFFFFF);
    EXPECT_EQ(controller.Snapshot().ChannelBusy[0], 1) << "fields after the overflow untouched";
    EXPECT_EQ(controller.Snapshot().TuningPowers[0], 0);
}

// The two blocks are stored one after the other and not as a unit: after a refused second read the
// snapshot holds new status fields beside old settings fields.
TEST_F(ControllerDecodeTest, AFailedSecondReadKeepsTheSettingsFields) {
    std::vector<std::string> status = Words(104);
    std::vector<std::string> settings = Words(61);
    settings[0] = "0100"; // OutputMode 1
    port.Chunk(Reply(status)).Chunk(Reply(settings));
    ASSERT_EQ(controller.ReadMonitor(), 0);

    status[10] = "0300"; // ActiveType 3
    // OutputMode would become 0 if this block arrived. The refusal queued below takes its place,
    // so the 1 from the first read must remain.
    settings[0] = "0000";
    port.Chunk(Reply(status)).Chunk("<02!0200\r");
    EXPECT_EQ(controller.ReadMonitor(), -1);
    EXPECT_EQ(controller.Snapshot().ActiveType, 3) << "the status block was stored first";
    EXPECT_EQ(controller.Snapshot().OutputMode, 1) << "the settings block was not";
}

TEST_F(ControllerDecodeTest, GeneralSettingsBitsAndLongs) {
    // Word 1 on the wire 0110 is 0x1001: switch 0 on, bit 12 ignored.
    std::vector<std::string> settings =
        Words(reg::kSettingsBlockLast - reg::kSettingsBlockFirst + 1);
    settings[1] = "0110";
    // Word 2 carries Temp. The output setting comes from word 0, which stays zero, so all three
    // results come from one reply.
    settings[2] = "0100";
    port.Chunk(Reply(settings));
    int16_t temp = -1, output = -1;
    std::array<int16_t, 12> switches{};
    // Starting from 7 shows that the switches that are off are really written as 0 and not
    // skipped.
    switches.fill(7);
    ASSERT_EQ(controller.ReadGeneralSettings(temp, output, switches), 0);
    EXPECT_EQ(temp, 1);
    EXPECT_EQ(output, 0);
    EXPECT_EQ(switches[0], 1);
    for (int i = 1; i < 12; ++i) {
        EXPECT_EQ(switches[i], 0) << i;
    }

    // 0000FFFF in the first long is 65535, not -1.
    std::vector<std::string> accum = Words(8);
    // This is the low word of the first long. It must be joined to the high word as an unsigned
    // value; sign extension would turn 65535 into -1.
    accum[1] = "FFFF";
    port.Chunk(Reply(accum));
    std::array<int32_t, 4> times{};
    ASSERT_EQ(controller.ReadAccumTimes(times), 0);
    EXPECT_EQ(times[0], 65535);
}

TEST_F(ControllerDecodeTest, RepliesThatCannotAnswerTheRequestAreRefused) {
    // The accumulated times are eight registers; a stale reply to another request, one cut
    // short, or one that cannot be read must not be decoded into them.
    const std::string eight = Reply(Words(8));
    // Eight words of four digits without frame or check code, so the cases below can damage one
    // part at a time.
    const std::string zeros(32, '0');
    // The cases separate two failures. WrongReply is a readable reply of the wrong kind or length;
    // Garbled is one with no usable start, a different station or bad digits. Noise before a
    // reply, a broken start and bytes after the CR do no harm as long as one complete reply is
    // there.
    const struct {
        const char* name;
        std::string reply;
        ControllerError error;
    } cases[] = {
        {"eight words", eight, ControllerError::None},
        {"eight words, noise before, bytes after the CR", "\x05<" + eight + "<0",
         ControllerError::None},
        {"lower-case check code is not examined", "<02$RD" + zeros + "zz\r", ControllerError::None},
        {"a broken reply, then a whole one", "<02$RD0000" + eight, ControllerError::None},
        {"one word short", Reply(Words(7)), ControllerError::WrongReply},
        {"one word too many", Reply(Words(9)), ControllerError::WrongReply},
        {"the reply to a write", "<02$WD7A\r", ControllerError::WrongReply},
        {"no check code", "<02$RD" + zeros + "\r", ControllerError::WrongReply},
        {"a lone $: no reply begins", "$\r", ControllerError::Garbled},
        {"another station", "<03$RD" + zeros + "7A\r", ControllerError::Garbled},
        {"a damaged station address", "<0\x7f$RD" + zeros + "7A\r", ControllerError::Garbled},
        {"a data word that is not hex", "<02$RD" + zeros.substr(4) + "00G07A\r",
         ControllerError::Garbled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool accepted = c.error == ControllerError::None;
        port.Chunk(c.reply);
        // The accepted replies carry zeros, so a 9 that is still there proves that nothing was
        // decoded.
        std::array<int32_t, 4> times{9, 9, 9, 9};
        EXPECT_EQ(controller.ReadAccumTimes(times), accepted ? 0 : -1);
        EXPECT_EQ(controller.LastError(), c.error);
        // Holds in both directions: an accepted reply changes the values, a rejected one leaves
        // the caller's array as it was.
        EXPECT_EQ(times == (std::array<int32_t, 4>{9, 9, 9, 9}), !accepted);
    }

    // A write is answered by "$WD" and a check code alone.
    for (const std::string& reply : {std::string("<02$RD7A\r"), Reply(Words(1))}) {
        port.Chunk(reply);
        // The first reply has the length of a good answer but the kind RD, the second also carries
        // a data word. Neither may pass as the confirmation of a write.
        EXPECT_EQ(controller.SendStop(), -1) << reply;
        EXPECT_EQ(controller.LastError(), ControllerError::WrongReply);
    }
    // The same controller accepts a proper answer straight after the failures.
    port.Chunk("<02$WD7A\r");
    EXPECT_EQ(controller.SendStop(), 0);
}

TEST_F(ControllerDecodeTest, OnlyARefusalIsCalledOne) {
    // The refusal code is the two digits after the "!": in "0535" it is 05, and 35 is the check
    // code. A bare "!" is still a refusal, but without a code, which is reported as -1.
    const struct {
        const char* reply;
        ControllerError error;
        int code;
        const char* reason;
    } cases[] = {
        {"<02!0535\r", ControllerError::Refused, 5, "the controller refused the request (code 05)"},
        {"<02!9937\r", ControllerError::Refused, 99,
         "the controller refused the request (code 99)"},
        {"<02!\r", ControllerError::Refused, -1, "the controller refused the request"},
        {"<02WD7A\r", ControllerError::NoMarker, -1,
         "the reply carries neither \"$\" nor a refusal"},
        {"<03!0535\r", ControllerError::Garbled, -1,
         "the reply could not be read (noise, another station or damaged data)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        port.Chunk(c.reply);
        EXPECT_EQ(controller.SendStop(), -1);
        EXPECT_EQ(controller.LastError(), c.error);
        // A refusal from station 03 leaves the code at -1, because it is not an answer from
        // station 02.
        EXPECT_EQ(controller.LastRefusalCode(), c.code);
        // The text pads the code to two digits, so 5 reads "05", and leaves the bracket out when
        // the code is -1.
        EXPECT_EQ(FailureReason(controller.LastError(), controller.LastRefusalCode()), c.reason);
    }
    // A later success forgets the code.
    port.Chunk("<02$WD7A\r");
    // The last case in the table left no code behind either, so this checks that success reports
    // -1 and not what the earlier refusals had set.
    EXPECT_EQ(controller.SendStop(), 0);
    EXPECT_EQ(controller.LastRefusalCode(), -1);
}

} // namespace
} // namespace kt70
