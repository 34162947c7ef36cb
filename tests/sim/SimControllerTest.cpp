/*
 * Drives the simulated controller through the request frames the console sends and checks its
 * replies, its registers and the light it reports. The builders make a frame, HandleRequest
 * answers it as text, and the test reads the result through a read request or straight from the
 * registers. Settings go into a write area first and take effect when their apply word is sent;
 * starting needs a line to go from 0 to 1. Simulated time moves when a test calls Advance, so
 * results do not depend on the speed of the machine. The last tests cover the reply faults and the
 * text commands that set them.
 */
#include "sim/SimController.h"
#include "sim/SimCommand.h"
#include "sim/SimFaults.h"
#include "sim/SimReplies.h"

#include "comm/FrameCodec.h"
#include "comm/RegisterMap.h"
#include "comm/RequestBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kt70 {
namespace {

using namespace std::chrono_literals;

// The first value seeds the noise and the second sets its size: the noise test uses 1.0 and
// expects readings within 1 %.
constexpr SimOptions kQuiet{1, 0.0}; // no measurement noise: exact intensities

// A frame with its check code and CR, whatever its body holds.
std::string Framed(const std::string& body) {
    // The check code is computed over the body as given, so a deliberately wrong body still gets
    // past the check and is refused for the fault under test.
    return body + CheckCode(body) + "\r";
}

// Writes consecutive registers from start on. The end address is inclusive: ten values from 9990
// cover 9990 to 9999. The list must not be empty, or the end would lie before the start.
std::string WriteWords(int start, const std::vector<int16_t>& values) {
    std::string data;
    for (int16_t value : values) {
        data += EncodeWord(value);
    }
    return BuildWriteRequest(RegisterText(start),
                             RegisterText(start + static_cast<int>(values.size()) - 1), data);
}

class SimControllerTest : public ::testing::Test {
protected:
    // Sends a write request and insists that it is accepted.
    void Send(const std::string& frame) {
        // An ASSERT in a helper leaves the helper, not the test: the failure is recorded and the
        // test goes on with its next line.
        ASSERT_FALSE(frame.empty());
        ASSERT_EQ(sim.HandleRequest(frame), "<02$WD09\r") << frame;
    }
    // Sends the frames in the order given, which matters where a value must be written before it
    // is applied or a line must fall before it rises.
    void Send(std::initializer_list<std::string> frames) {
        for (const std::string& frame : frames) {
            Send(frame);
        }
    }

    // Reads registers through the request and the decoders the console uses.
    std::vector<int16_t> ReadWords(int start, int end) {
        const std::string reply =
            sim.HandleRequest(BuildReadRequest(RegisterText(start), RegisterText(end)));
        const int marker = FindReplyMarker(reply);
        // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_GT(marker, 0) << reply;
        std::vector<int16_t> words;
        // Both ends of the range count, so end - start + 1 words are decoded, each from four hex
        // digits.
        for (int k = 0; k <= end - start; ++k) {
            words.push_back(DecodeWord(ReplyField(reply, marker, k, 4)));
        }
        return words;
    }

    bool Flag(int address, int n) {
        // Flags run on across registers, 16 to each. Flag 26 is bit 10 of the register after the
        // address. The cast to unsigned keeps a set top bit from being extended as a sign before
        // the shift.
        return (static_cast<uint16_t>(sim.Register(address + n / 16)) >> (n % 16) & 1u) != 0;
    }
    // Channels 1 to 4 have flags 4 to 7; flags 0 to 3 before them tell which channels are
    // connected.
    bool Irradiating(int channel) { return Flag(reg::kStatusFlags, 3 + channel); }
    bool Ready() { return Flag(reg::kStatusFlags, 26); }

    // TYPE `type` with the given steps on every channel, applied and made the active TYPE.
    void UsePattern(int type, const std::vector<std::pair<int16_t, int16_t>>& steps) {
        // Steps not given keep a time of 0, which ends the run, so a pattern is as long as its
        // list. The list may hold at most ten steps, the size of the arrays.
        std::array<int16_t, 10> powers{};
        std::array<int16_t, 10> times{};
        for (size_t i = 0; i < steps.size(); ++i) {
            powers[i] = steps[i].first;
            times[i] = steps[i].second;
        }
        for (int channel = 1; channel <= 4; ++channel) {
            Send(BuildWritePattern(type, channel, powers, times));
        }
        // The pattern is applied before its TYPE becomes active. The selection itself takes two
        // frames, since writing it changes nothing until its apply word arrives.
        Send({BuildApplyPattern(type, true), BuildWriteTypeSelect(type),
              BuildApplyTypeSelect(true)});
    }

    void StartChannel(int channel) {
        // A channel starts on a change from 0 to 1. Writing 0 first makes the 1 an edge even if
        // the line still holds 1 from an earlier start; on a running channel the 0 also stops it.
        Send({BuildWriteChannelStart(channel, false), BuildWriteChannelStart(channel, true)});
    }
    void SelectChannels(int16_t s1, int16_t s2, int16_t s3, int16_t s4) {
        Send({BuildWriteChannelSelect(s1, s2, s3, s4), BuildApplyChannelSelect(true)});
    }

    SimController sim{kQuiet};
};

// ---- Frames --------------------------------------------------------------------------------

TEST_F(SimControllerTest, RefusesWhatIsNotAWellFormedRequest) {
    // Reads the single register 05010. The XOR of these characters is 4F, so the cases below miss
    // it by one digit (4E) and by letter case (4f).
    const std::string read = "<02#RDD0501005010";
    struct Case {
        const char* what;
        std::string frame;
        Refusal why;
    };
    // Each frame is meant to break one rule, so the expected refusal also pins down which check
    // answers. For the lengths: registers 07100 to 07101 need eight hex digits and get four, while
    // 07100 alone needs four and gets six.
    const Case cases[] = {
        {"empty", "", Refusal::Malformed},
        {"lone CR", "\r", Refusal::Malformed},
        {"no CR", read + CheckCode(read), Refusal::Malformed},
        {"too short", Framed("<02#RDD0501"), Refusal::Malformed},
        {"wrong check code", read + "4E\r", Refusal::BadCheckCode},
        {"lower-case check code", read + "4f\r", Refusal::BadCheckCode},
        {"unknown prefix", Framed("<02#XDD0501005010"), Refusal::Malformed},
        {"other station", Framed("<01#RDD0501005010"), Refusal::Malformed},
        {"address not digits", Framed("<02#RDD05O1005010"), Refusal::Malformed},
        {"start above end", Framed("<02#RDD0501105010"), Refusal::ReversedRange},
        {"beyond 9999", Framed("<02#RDD0999910000"), Refusal::NoSuchRegister},
        {"read with data", Framed(read + "0100"), Refusal::Malformed},
        {"data too short", Framed("<02#WDD0710007101" + std::string("0100")), Refusal::DataLength},
        {"data too long", Framed("<02#WDD0710007100" + std::string("010000")), Refusal::DataLength},
        {"data not hex", Framed("<02#WDD0710007100" + std::string("01G0")), Refusal::BadData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reply = sim.HandleRequest(c.frame);
        EXPECT_EQ(reply, RefusalReply(c.why));
        // A refusal has "!" where an accepted reply has "$", so the marker search returns 0. That
        // is how the console's side tells the two apart.
        EXPECT_EQ(FindReplyMarker(reply), 0);
    }
    // Nothing refused was stored.
    EXPECT_EQ(sim.Register(7100), 0);
    // Both registers are checked because the frame with too little data names 7100 and 7101:
    // storing the part that did arrive would be a fault too.
    EXPECT_EQ(sim.Register(7101), 0);
}

TEST_F(SimControllerTest, RepliesInTheProtocolsTexts) {
    // Written out in full, because the refusal test compares with RefusalReply itself and would
    // not notice if that function's text changed.
    EXPECT_EQ(RefusalReply(Refusal::BadCheckCode), "<02!011E\r");
    EXPECT_EQ(RefusalReply(Refusal::Injected), "<02!0916\r");
    EXPECT_EQ(sim.HandleRequest(BuildReadActiveType()), "<02$RD00000C\r");
    EXPECT_EQ(sim.HandleRequest(BuildWriteReset(true)), "<02$WD09\r");
}

TEST_F(SimControllerTest, ReadsEveryRegisterOfTheRangeInOrder) {
    // Ends at 9999, the last register there is, and includes negative values to show that the sign
    // survives the way through four hex digits and back.
    Send(WriteWords(9990, {1, -1, 300, -32768, 0, 7, 8, 9, 10, 11}));
    EXPECT_EQ(ReadWords(9990, 9999),
              (std::vector<int16_t>{1, -1, 300, -32768, 0, 7, 8, 9, 10, 11}));

    // The replacement times start at 200000, longs high half first.
    const std::string reply = sim.HandleRequest(BuildReadSettingsBlock());
    const int marker = FindReplyMarker(reply);
    for (int led = 0; led < 4; ++led) {
        // The field index counts words and the width counts hex digits: a long takes two words, so
        // LED4's time starts at word 16 and is eight digits wide.
        EXPECT_EQ(DecodeLong(ReplyField(reply, marker, 10 + 2 * led, 8)), 200000);
    }
    // The longest block the console reads comes back whole.
    EXPECT_EQ(sim.HandleRequest(BuildReadStatusBlock()).size(), 6u + 4u * 104u + 3u);
}

// ---- Apply words ---------------------------------------------------------------------------

TEST_F(SimControllerTest, ApplyWordsTakeOverTheirGroupOnly) {
    const std::array<int16_t, 12> buzzer{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const std::array<int32_t, 4> replace{1000, 2000, 3000, 4000};
    // 70000 does not fit into 16 bits, so LED4's time comes out right only if both halves of the
    // long are taken over.
    const std::array<int32_t, 4> accum{11, 22, 33, 70000};
    const std::array<int16_t, 10> targets{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    // All groups are written before the first apply word, so each apply below could wrongly take
    // over another group's waiting values, and the checks would show it.
    Send({BuildWriteChannelSelect(1, 0, 1, 0), BuildWriteTempUnit(1), BuildWriteOutputMode(0),
          BuildWriteBuzzerMask(buzzer), BuildWriteReplaceTimes(replace),
          BuildWriteAccumTimes(accum), BuildWriteTuningTargets(targets),
          BuildWriteTuningTarget0(1234)});

    // Written, not yet applied: the controller still shows its own values.
    EXPECT_EQ(ReadWords(5100, 5103), (std::vector<int16_t>{0, 0, 0, 0}));
    EXPECT_EQ(sim.Register(6500), 1);
    EXPECT_EQ(sim.Long(6510), 200000);

    Send(BuildApplyChannelSelect(true));
    EXPECT_EQ(ReadWords(5100, 5103), (std::vector<int16_t>{1, 0, 1, 0}));
    // The temperature unit was written as well and must still wait, since just the channel
    // selection was applied.
    EXPECT_EQ(sim.Register(6502), 0);

    Send(BuildApplyGeneralSettings(true));
    // Output mode, buzzer mask and temperature unit share one apply word. The mask has its first
    // and twelfth entries set: 1 + 2048 = 2049.
    EXPECT_EQ(ReadWords(6500, 6502), (std::vector<int16_t>{0, 2049, 1}));
    EXPECT_EQ(sim.Long(6510), 200000);

    Send(BuildApplyReplaceTimes(true));
    Send(BuildApplyAccumTimes(true));
    for (int led = 0; led < 4; ++led) {
        EXPECT_EQ(sim.Long(6510 + 2 * led), replace[static_cast<size_t>(led)]);
        EXPECT_EQ(sim.Long(5000 + 2 * led), accum[static_cast<size_t>(led)]);
    }

    EXPECT_EQ(sim.Targets().steps[0], 0);
    Send(BuildApplyTuningTargets(true));
    EXPECT_EQ(sim.Targets().steps, targets);
    // TYPE 0 has a target of its own with its own apply word, so applying the ten step targets
    // leaves it at 0.
    EXPECT_EQ(sim.Targets().type0, 0);
    Send(BuildApplyTuningTarget0(true));
    EXPECT_EQ(sim.Targets().type0, 1234);

    // The written registers keep what was written.
    EXPECT_EQ(sim.Register(7100), 1);
    EXPECT_EQ(sim.Long(8746), 4000);
}

TEST_F(SimControllerTest, AnApplyValueTakesEffectBitByBit) {
    const std::array<int32_t, 4> replace{1000, 2000, 3000, 4000};
    const std::array<int32_t, 4> accum{11, 22, 33, 44};
    Send({BuildWriteReplaceTimes(replace), BuildWriteAccumTimes(accum),
          BuildWriteChannelSelect(0, 1, 0, 0), BuildWriteOutputMode(0), BuildWriteTempUnit(1)});

    // LED2's replacement time, LED4's accumulated time and the channel selection at once.
    Send(WriteWords(reg::kApplyWord, {static_cast<int16_t>((1 << 10) | (1 << 3) | 16)}));
    // The word just sent is 1024 + 8 + 16 = 1048. Groups whose bits are clear keep their values
    // although new ones are waiting: LED1's replacement time stays 200000, its accumulated time 0
    // and the output mode 1.
    EXPECT_EQ(sim.Long(6510), 200000);
    EXPECT_EQ(sim.Long(6512), 2000);
    EXPECT_EQ(sim.Long(5000), 0);
    EXPECT_EQ(sim.Long(5006), 44);
    EXPECT_EQ(sim.Register(5101), 1);
    EXPECT_EQ(sim.Register(6500), 1);

    // The temperature unit's bit alone.
    Send(WriteWords(reg::kApplyWord, {1 << 6}));
    EXPECT_EQ(sim.Register(6502), 1);
    // The output mode written earlier is still waiting. BuildApplyGeneralSettings would have taken
    // it over together with the unit; the single bit does not.
    EXPECT_EQ(sim.Register(6500), 1);

    // A zero apply word does nothing.
    Send(BuildApplyReplaceTimes(false));
    EXPECT_EQ(sim.Long(6514), 200000);
}

TEST_F(SimControllerTest, TheTypeSelectionIsTakenOnlyInRange) {
    Send(BuildWriteTypeSelect(5));
    EXPECT_EQ(sim.Register(5010), 0);
    Send(BuildApplyTypeSelect(true));
    EXPECT_EQ(sim.Register(5010), 5);

    for (int16_t outOfRange : {int16_t{0}, int16_t{17}, int16_t{-1}}) {
        // These values go in raw, past the builder. The raw 0 is out of range although TYPE 0 can
        // be selected through BuildWriteTypeSelect, so the number in the register is not the TYPE
        // number itself.
        Send({WriteWords(reg::kTypeSelect, {outOfRange}), BuildApplyTypeSelect(true)});
        EXPECT_EQ(sim.Register(5010), 5) << outOfRange;
    }
    Send({BuildWriteTypeSelect(15), BuildApplyTypeSelect(true)});
    EXPECT_EQ(sim.Register(5010), 15);
}

TEST_F(SimControllerTest, PatternsReachTheReadAreaByTheirTypesBit) {
    std::array<int16_t, 10> powers{};
    std::array<int16_t, 10> times{};
    for (int16_t i = 0; i < 10; ++i) {
        powers[static_cast<size_t>(i)] = static_cast<int16_t>(10 + i);
        times[static_cast<size_t>(i)] = static_cast<int16_t>(100 + i);
    }
    // Written to three TYPEs at once, so that applying TYPE 3 alone can be seen to leave the other
    // two as they were.
    Send({BuildWritePattern(3, 2, powers, times), BuildWritePattern(7, 4, powers, times),
          BuildWritePattern(0, 3, powers, times)});
    const auto shown = [&](int type, int channel) {
        const int first = reg::ReadPatternStart(type, channel);
        // TYPE 0 has fewer registers than the others, so the length must come from
        // PatternRegisterCount: its area holds one power and one time.
        return ReadWords(first, first + reg::PatternRegisterCount(type) - 1);
    };
    std::vector<int16_t> expected;
    for (size_t i = 0; i < 10; ++i) {
        // Power and time alternate in the read area: 10, 100, 11, 101 and so on up to 19, 109.
        expected.push_back(powers[i]);
        expected.push_back(times[i]);
    }

    Send(BuildApplyPattern(3, true));
    EXPECT_EQ(shown(3, 2), expected);
    EXPECT_NE(shown(7, 4), expected);
    // TYPE 0 still shows the pattern the controller starts with: 100 % without a time limit.
    EXPECT_EQ(shown(0, 3), (std::vector<int16_t>{100, limits::kContinuousTime}));

    Send(BuildApplyPattern(99, true)); // every TYPE
    EXPECT_EQ(shown(7, 4), expected);
    EXPECT_EQ(shown(0, 3), (std::vector<int16_t>{10, 100}));
    // The demo pattern of TYPE 1 was in the write area too, so applying all keeps it.
    EXPECT_EQ(shown(1, 1)[0], 20);
}

TEST_F(SimControllerTest, TheInterlockSwitchTogglesOnlyWhenRequested) {
    // A written true asks for a change, not for "on": the first apply takes the interlock from 0
    // to 1 and the same frames again take it back to 0. With false the apply leaves it alone.
    Send({BuildWriteInterlockSwitch(true), BuildApplyInterlock(true)});
    EXPECT_EQ(sim.Register(5025), 1);
    Send({BuildWriteInterlockSwitch(true), BuildApplyInterlock(true)});
    EXPECT_EQ(sim.Register(5025), 0);
    Send({BuildWriteInterlockSwitch(false), BuildApplyInterlock(true)});
    EXPECT_EQ(sim.Register(5025), 0);
}

// ---- Running -------------------------------------------------------------------------------

TEST_F(SimControllerTest, StartsIdleAndReadyWithEveryChannelConnected) {
    // The low four bits are the connected channels. The irradiating flags, from bit 4 on, are
    // clear.
    EXPECT_EQ(static_cast<uint16_t>(sim.Register(5060)), 0x000Fu);
    EXPECT_TRUE(Ready());
    // Temperatures are in tenths of a degree, so 250 means 25.0 degrees C.
    EXPECT_EQ(ReadWords(5070, 5073), (std::vector<int16_t>{250, 250, 250, 250}));
    EXPECT_EQ(sim.Register(6526), 0x0F); // READY lamps, no BUSY lamp
    EXPECT_EQ(sim.Register(5019), 0);
}

TEST_F(SimControllerTest, AStartedChannelRunsItsPatternStepByStep) {
    // Times are in tenths of a second: STEP1 lasts 1.0 s and STEP2 0.5 s. STEP4 is there to show
    // that a step without time ends the run and is not skipped.
    UsePattern(4, {{50, 10}, {80, 5}, {30, 0}, {90, 10}});
    StartChannel(2);
    EXPECT_TRUE(Irradiating(2));
    EXPECT_TRUE(Flag(reg::kStatusFlags, 9)); // operating
    EXPECT_FALSE(Irradiating(1));
    EXPECT_FALSE(Ready());
    EXPECT_EQ(sim.Register(6526), 0x20 | 0x0D); // CH2 BUSY, the others READY
    // Each channel has its own register for the current step, for the time within it and for its
    // intensity. CH2's are 5076, 5081 and 5093.
    EXPECT_EQ(sim.Register(5076), 1);
    EXPECT_EQ(sim.Register(5093), 50);

    sim.Advance(600ms);
    EXPECT_EQ(sim.Register(5076), 1);
    EXPECT_EQ(sim.Register(5081), 6);
    sim.Advance(450ms);
    // After 600 + 450 = 1050 ms STEP1 is over, and the 50 ms left are carried into STEP2.
    EXPECT_EQ(sim.Register(5076), 2);
    EXPECT_EQ(sim.Register(5093), 80);
    EXPECT_EQ(sim.Register(5081), 0); // 50 ms into the step
    // STEP3 has no time: the run ends after STEP2, STEP4 is never reached.
    sim.Advance(450ms);
    // The clock now stands at exactly 1500 ms, the end of STEP2: a step is over once its time is
    // reached, not after it is passed.
    EXPECT_FALSE(Irradiating(2));
    EXPECT_EQ(ReadWords(5076, 5076)[0], 0);
    EXPECT_EQ(sim.Register(5093), 0);
    EXPECT_TRUE(Ready());

    // A start line that still holds 1 starts nothing; only a new rising edge does.
    Send(BuildWriteChannelStart(2, true));
    EXPECT_FALSE(Irradiating(2));
    StartChannel(2);
    EXPECT_TRUE(Irradiating(2));
    // One long step of the clock passes several steps at once.
    sim.Advance(5s);
    // The whole run takes 1.5 s, so this single advance has to go through both steps and the stop.
    EXPECT_FALSE(Irradiating(2));
}

TEST_F(SimControllerTest, TypeZeroHasOneStepAndContinuousRunsUntilStopped) {
    // 9999 means continuous. Taken as a plain time it would still be running after 120 s, so the
    // point here is that the step stays at STEP1 until the line is written 0.
    UsePattern(1, {{40, 9999}, {90, 10}});
    StartChannel(1);
    sim.Advance(120s);
    EXPECT_TRUE(Irradiating(1));
    EXPECT_EQ(sim.Register(5075), 1);
    EXPECT_EQ(sim.Register(5080), 1200);
    Send(BuildWriteChannelStart(1, false));
    EXPECT_FALSE(Irradiating(1));

    // TYPE 0 holds STEP1 only, whatever the write area held after it.
    UsePattern(0, {{60, 20}, {90, 50}});
    StartChannel(3);
    EXPECT_EQ(sim.Register(5094), 60);
    // STEP1 lasts 2.0 s. The channel is on at 1.9 s and off at 2.1 s; had the second step of 5.0 s
    // been kept, it would still be on.
    sim.Advance(1900ms);
    EXPECT_TRUE(Irradiating(3));
    sim.Advance(200ms);
    EXPECT_FALSE(Irradiating(3));

    // A pattern whose STEP1 has no time does not start.
    UsePattern(2, {{60, 0}});
    StartChannel(4);
    EXPECT_FALSE(Irradiating(4));
}

TEST_F(SimControllerTest, TheCommonStartLineAndTheStopCommandActOnAllChannels) {
    const auto irradiating = [&] {
        return std::vector<bool>{Irradiating(1), Irradiating(2), Irradiating(3), Irradiating(4)};
    };
    const std::vector<bool> all(4, true);
    const std::vector<bool> none(4, false);

    Send({BuildWriteStartAll(false), BuildWriteStartAll(true)});
    EXPECT_EQ(irradiating(), all);
    // The common line works by level when it falls: writing 0 stops all channels without a stop
    // command.
    Send(BuildWriteStartAll(false));
    EXPECT_EQ(irradiating(), none);

    Send(BuildWriteStartAll(true)); // the line holds 0 after the stop: 1 alone is an edge
    EXPECT_EQ(irradiating(), all);
    Send(BuildWriteStop(true));
    EXPECT_EQ(irradiating(), none);
    EXPECT_TRUE(Ready());

    // The common line still holds 1 from before the stop command, but CH3 has a start line of its
    // own and can start all the same.
    StartChannel(3);
    Send(BuildWriteStop(true)); // the stop command needs no edge
    EXPECT_EQ(irradiating(), none);
}

TEST_F(SimControllerTest, IrradiationWarmsTheLedAndCountsItsTime) {
    StartChannel(1); // TYPE 0: 100 % until stopped
    sim.Advance(60s);
    EXPECT_GT(sim.Register(5070), 600);
    // CH2 did not irradiate, so it stays at 25.0 degrees: the warming belongs to the channel and
    // not to the unit as a whole.
    EXPECT_EQ(sim.Register(5071), 250);
    EXPECT_TRUE(Flag(reg::kWarningFlags, 0));
    EXPECT_EQ(sim.Long(5000), 600); // one count per 100 ms
    EXPECT_EQ(sim.Long(5002), 0);

    Send(BuildWriteStop(true));
    sim.Advance(150s);
    EXPECT_LT(sim.Register(5070), 300);
    // The warning goes out by itself once the LED has cooled, without a reset, while the
    // accumulated time keeps its 600 counts.
    EXPECT_FALSE(Flag(reg::kWarningFlags, 0));
    EXPECT_EQ(sim.Long(5000), 600);

    // In degrees F once the unit is applied.
    Send({BuildWriteTempUnit(1), BuildApplyGeneralSettings(true)});
    // 25.0 degrees C is 25 x 1.8 + 32 = 77.0 degrees F, again in tenths.
    EXPECT_EQ(sim.Register(5071), 770);
}

// ---- UV check and calibration ---------------------------------------------------------------

TEST_F(SimControllerTest, ACheckIrradiatesTheSelectedChannelsAndMeasures) {
    Send(BuildWriteCheckMode(true));
    EXPECT_TRUE(Flag(reg::kStatusFlags, 24));
    SelectChannels(1, 0, 1, 0);
    // The channels not selected get 99, so a rate that wrongly reached them would stand out in
    // both the intensities and the measured mean.
    const std::array<int16_t, 4> rates{40, 99, 60, 99};
    Send(BuildWriteCheckRates(rates));
    Send({BuildWriteTuningSelect(false), BuildWriteCheckSelect(true), BuildWriteStartAll(false),
          BuildWriteStartAll(true)});

    EXPECT_TRUE(Irradiating(1));
    EXPECT_FALSE(Irradiating(2));
    EXPECT_TRUE(Irradiating(3));
    EXPECT_EQ(ReadWords(5092, 5095), (std::vector<int16_t>{40, 0, 60, 0}));
    // The mean is taken over the selected channels: (40 + 60) / 2 = 50 %, and 50 % of 2000 is
    // 1000. Counting all four would give a different reading.
    EXPECT_EQ(sim.Register(5020), 1000); // a mean of 50 % of 20.00 W/cm2

    Send(BuildWriteCheckRange(false));
    EXPECT_EQ(sim.Register(5024), 1);
    Send(BuildWriteCheckRange(true));
    EXPECT_EQ(sim.Register(5024), 0);

    Send(BuildWriteStartAll(false));
    EXPECT_FALSE(Irradiating(1));
    EXPECT_EQ(sim.Register(5020), 1000); // the last reading stays

    // Leaving UV check work ends a running check.
    Send({BuildWriteStartAll(true)});
    // The start line was written 0 above, so the single 1 was an edge and the check is running
    // again, ready to be ended by leaving the mode.
    EXPECT_TRUE(Irradiating(3));
    Send(BuildWriteCheckMode(false));
    EXPECT_FALSE(Irradiating(3));
    EXPECT_FALSE(Flag(reg::kStatusFlags, 24));
}

// The console starts the check first and writes the intensities after it.
TEST_F(SimControllerTest, IntensitiesWrittenWhileACheckRunsTakeEffect) {
    Send(BuildWriteCheckMode(true));
    SelectChannels(1, 0, 1, 0);
    Send({BuildWriteTuningSelect(false), BuildWriteCheckSelect(true), BuildWriteStartAll(false),
          BuildWriteStartAll(true)});
    ASSERT_TRUE(Irradiating(1));
    // The check runs but no intensities have been written yet, so there is no light to measure.
    EXPECT_EQ(sim.Register(5020), 0);

    const std::array<int16_t, 4> rates{40, 99, 60, 99};
    Send(BuildWriteCheckRates(rates));
    EXPECT_EQ(ReadWords(5092, 5095), (std::vector<int16_t>{40, 0, 60, 0}))
        << "an unselected channel stays dark";
    EXPECT_EQ(sim.Register(5020), 1000);
    // A further stretch of time must not bring back the intensities the check was started with.
    sim.Advance(500ms);
    EXPECT_EQ(sim.Register(5020), 1000);

    // Outside a check the intensities only wait for the next one.
    Send(BuildWriteStartAll(false));
    // These differ from the earlier rates, so if they were applied outside a check the intensities
    // would not read 0.
    const std::array<int16_t, 4> later{100, 100, 100, 100};
    Send(BuildWriteCheckRates(later));
    EXPECT_FALSE(Irradiating(1));
    EXPECT_EQ(ReadWords(5092, 5095), (std::vector<int16_t>{0, 0, 0, 0}));
}

TEST(SimControllerNoise, ReadingsVaryALittleAndRepeatWithTheSeed) {
    const std::array<int16_t, 4> rates{100, 0, 0, 0};
    const auto readings = [&](uint32_t seed) {
        // Each call builds a new controller, so the readings depend on the seed alone and not on
        // what an earlier call has used up.
        SimController sim({seed, 1.0});
        for (const std::string& frame :
             {BuildWriteChannelSelect(1, 0, 0, 0), BuildApplyChannelSelect(true),
              BuildWriteCheckRates(rates), BuildWriteCheckSelect(true), BuildWriteStartAll(true)}) {
            // The start line is 0 in a new controller, so the single 1 at the end of the list is
            // already an edge.
            sim.HandleRequest(frame);
        }
        std::vector<int16_t> values;
        for (int i = 0; i < 20; ++i) {
            sim.Advance(100ms);
            values.push_back(sim.Register(5020));
        }
        return values;
    };
    const std::vector<int16_t> first = readings(7);
    EXPECT_EQ(readings(7), first);
    EXPECT_NE(readings(8), first);
    // 100 % gives 20.00 W/cm2, give or take 1 %.
    for (int16_t value : first) {
        // 1 % of 2000 is 20, hence 1980 to 2020.
        EXPECT_GE(value, 1980);
        EXPECT_LE(value, 2020);
    }
    // A constant reading would pass the range check above, so the smallest and the largest must
    // differ.
    EXPECT_NE(*std::min_element(first.begin(), first.end()),
              *std::max_element(first.begin(), first.end()));
}

TEST_F(SimControllerTest, CalibrationApproachesTheTakenTargetsStepByStep) {
    // A TYPE other than 0 makes the calibration use the ten step targets instead of TYPE 0's
    // single one.
    UsePattern(3, {{50, 10}});
    // The third target is more than full intensity can give, and the last one differs from the
    // zeros before it, so it shows when the final step has been reached.
    const std::array<int16_t, 10> targets{500, 1000, 3000, 0, 0, 0, 0, 0, 0, 2000};
    Send({BuildWriteTuningTargets(targets), BuildApplyTuningTargets(true)});
    SelectChannels(0, 1, 0, 0);
    // Calibration and UV check share the start line. Which of them runs depends on the selection,
    // so the check is deselected and the calibration selected before the line rises.
    Send({BuildWriteCheckMode(true), BuildWriteCheckSelect(false), BuildWriteTuningSelect(true),
          BuildWriteStartAll(false), BuildWriteStartAll(true)});
    EXPECT_EQ(sim.Register(5021), 1);
    EXPECT_TRUE(Irradiating(2));
    EXPECT_FALSE(Irradiating(1));

    // Half-way: the first steps are done, the last is not reached.
    sim.Advance(2600ms);
    EXPECT_EQ(sim.Register(5021), 1);
    EXPECT_EQ(ReadWords(6530, 6532), (std::vector<int16_t>{500, 1000, 2000}));
    EXPECT_EQ(sim.Register(6539), 0);

    // This brings the time to 5.0 s, when the calibration ends by itself and switches the light
    // off, although the start line still holds 1.
    sim.Advance(2400ms);
    EXPECT_EQ(sim.Register(5021), 0);
    EXPECT_FALSE(Irradiating(2));
    // The first two intensities follow from the targets: 500 of 2000 is 25 % and 1000 is 50 %. The
    // target of 3000 would need 150 %, so its reading stays at 2000.
    EXPECT_EQ(ReadWords(6530, 6539),
              (std::vector<int16_t>{500, 1000, 2000, 0, 0, 0, 0, 0, 0, 2000}));
    // A target beyond 20.00 W/cm2 needs more than 100 %: it stops at 100.
    EXPECT_EQ(ReadWords(6540, 6549), (std::vector<int16_t>{25, 50, 100, 0, 0, 0, 0, 0, 0, 100}));
}

TEST_F(SimControllerTest, CalibrationOfTypeZeroUsesItsOwnTargetAndCanBeStopped) {
    SelectChannels(1, 0, 0, 1);
    Send({BuildWriteTuningTarget0(1234), BuildApplyTuningTarget0(true)});
    // No TYPE has been selected, so TYPE 0 is active and the single target is used.
    Send({BuildWriteTuningSelect(true), BuildWriteStartAll(true)});
    sim.Advance(5s);
    EXPECT_EQ(sim.Register(5021), 0);
    EXPECT_EQ(sim.Register(5020), 1234);
    // 1234 of 2000 is 61.7 %, shown rounded as 62. The reading above is still the exact target and
    // not the 1240 that 62 % would give.
    EXPECT_EQ(sim.Register(5023), 62);

    // The finished calibration left the line at 1, so it has to fall before it can start another.
    Send({BuildWriteStartAll(false), BuildWriteStartAll(true)});
    sim.Advance(1s);
    EXPECT_EQ(sim.Register(5021), 1);
    Send(BuildWriteStartAll(false));
    EXPECT_EQ(sim.Register(5021), 0);
    EXPECT_FALSE(Irradiating(1));
    EXPECT_FALSE(Irradiating(4));

    // The stop command ends it as well.
    Send(BuildWriteStartAll(true));
    EXPECT_EQ(sim.Register(5021), 1);
    Send(BuildWriteStop(true));
    EXPECT_EQ(sim.Register(5021), 0);
}

// ---- Errors and faults -----------------------------------------------------------------------

TEST_F(SimControllerTest, EachErrorCodeSetsItsFlagForTheChannel) {
    struct Case {
        const char* code;
        int flag; // for CH3
    };
    // The flags are for CH3, so each is its code's first flag plus 2: E10 starts at 0, E00 at 16,
    // E60 at 28.
    const Case cases[] = {{"E10", 2},  {"E40", 6},  {"E50", 10}, {"E00", 18},
                          {"E30", 22}, {"E20", 26}, {"E60", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A new controller for each code, because the comparison covers all 32 flags and an error
        // left from the case before would break it.
        SimController fresh(kQuiet);
        fresh.Machine().RaiseError(3, *ChannelErrorFromText(c.code));
        // Joins the two error registers, the lower address holding flags 0 to 15. The registers
        // are signed, so each goes through uint16_t first; a set top bit would otherwise fill the
        // upper half with ones.
        const uint32_t flags = static_cast<uint16_t>(fresh.Register(5063)) |
                               static_cast<uint32_t>(static_cast<uint16_t>(fresh.Register(5064)))
                                   << 16;
        EXPECT_EQ(flags, 1u << c.flag);
    }
    EXPECT_FALSE(ChannelErrorFromText("E01"));
}

TEST_F(SimControllerTest, AnErrorStopsTheChannelUntilReset) {
    Send({BuildWriteStartAll(false), BuildWriteStartAll(true)});
    sim.Machine().RaiseError(2, ChannelError::E40);
    EXPECT_FALSE(Irradiating(2));
    EXPECT_TRUE(Irradiating(1));
    EXPECT_EQ(sim.Register(5019), 1);
    Send(BuildWriteStop(true));
    // The stop command ends the light but does not clear the error, so the controller stays not
    // ready until the reset.
    EXPECT_FALSE(Ready());
    EXPECT_EQ(sim.Register(6526), 0x0D); // no READY lamp for CH2

    StartChannel(2);
    EXPECT_FALSE(Irradiating(2));

    sim.Machine().RaiseWarning(1, ChannelWarning::Second);
    // The second warning's flags start at 8, so flag 8 is CH1.
    EXPECT_TRUE(Flag(reg::kWarningFlags, 8));
    Send(BuildWriteReset(true));
    EXPECT_EQ(sim.Register(5063), 0);
    EXPECT_EQ(sim.Register(5062), 0);
    EXPECT_EQ(sim.Register(5019), 0);
    EXPECT_TRUE(Ready());
    // The refused attempt above left CH2's line at 1. StartChannel writes 0 first, so this is a
    // new edge; the reset alone does not start the channel.
    StartChannel(2);
    EXPECT_TRUE(Irradiating(2));
}

TEST_F(SimControllerTest, AnOpenInterlockStopsIrradiationWhileTheInterlockIsOn) {
    StartChannel(1);
    sim.Machine().SetInterlockOpen(true); // interlock off: nothing happens
    EXPECT_TRUE(Irradiating(1));
    // Closed again before the interlock is switched on, so that CH3 can start and the opening
    // below happens while both channels are running.
    sim.Machine().SetInterlockOpen(false);

    Send({BuildWriteInterlockSwitch(true), BuildApplyInterlock(true)});
    StartChannel(3);
    sim.Machine().SetInterlockOpen(true);
    EXPECT_FALSE(Irradiating(1));
    EXPECT_FALSE(Irradiating(3));
    // Just the channels that were running get E00: bits 0 and 2 for CH1 and CH3, while CH2 and CH4
    // stay without an error.
    EXPECT_EQ(static_cast<uint16_t>(sim.Register(5064)), (1u << 0) | (1u << 2)); // E00: 16 + i
    EXPECT_EQ(sim.Register(5019), 1);

    // Starting against the open contact fails at once, as E00.
    StartChannel(2);
    EXPECT_FALSE(Irradiating(2));
    // E00 starts at flag 16, so 17 is CH2, the channel that was just refused.
    EXPECT_TRUE(Flag(reg::kErrorFlags, 17));
}

TEST_F(SimControllerTest, ADisconnectedChannelNeitherRunsNorShowsReady) {
    StartChannel(3);
    sim.Machine().SetConnected(3, false);
    EXPECT_FALSE(Irradiating(3));
    EXPECT_FALSE(Flag(reg::kStatusFlags, 2));
    // 0x0B is 1011 in binary: READY for CH1, CH2 and CH4, with CH3's lamp dark.
    EXPECT_EQ(sim.Register(6526), 0x0B);
    StartChannel(3);
    EXPECT_FALSE(Irradiating(3));
    EXPECT_TRUE(Ready()); // not an error

    // Clearing the faults also connects the channel again, which is why it can start without a
    // call to SetConnected.
    sim.Machine().ClearFaults();
    StartChannel(3);
    EXPECT_TRUE(Irradiating(3));
}

TEST(ReplyFaults, ShapeTheReplyAsChosen) {
    const std::string reply = "<02$RD0100020003000400E7\r";
    // Puts the pieces back together, so a test can tell a reply that was merely cut up from one
    // whose text was changed.
    const auto joined = [](const ShapedReply& pieces) {
        std::string all;
        for (const ReplyPiece& piece : pieces) {
            all += piece.bytes;
        }
        return all;
    };
    ReplyFaults faults(3);

    EXPECT_EQ(joined(faults.Shape(reply)), reply);

    faults.Set(ReplyFault::Silence);
    EXPECT_TRUE(faults.Shape(reply).empty());

    faults.Set(ReplyFault::NoDollar);
    EXPECT_EQ(joined(faults.Shape(reply)), RefusalReply(Refusal::Injected));

    faults.Set(ReplyFault::Pieces, 7);
    ShapedReply pieces = faults.Shape(reply);
    // The reply has 25 characters: three pieces of 7 and a last one of 4.
    EXPECT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0].bytes, "<02$RD0");
    EXPECT_EQ(pieces[3].bytes, "0E7\r");
    EXPECT_EQ(joined(pieces), reply);

    faults.Set(ReplyFault::LateCr);
    pieces = faults.Shape(reply);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].bytes, reply.substr(0, reply.size() - 1));
    EXPECT_FALSE(pieces[0].late);
    EXPECT_EQ(pieces[1].bytes, "\r");
    // The flag marks the CR to be held back. Shape only cuts and marks; the waiting is up to
    // whoever delivers the pieces.
    EXPECT_TRUE(pieces[1].late);

    faults.Set(ReplyFault::Garbage);
    // Repeated many times, since a single spoiled reply could meet the limits on length and
    // characters by luck.
    for (int i = 0; i < 50; ++i) {
        const std::string spoiled = joined(faults.Shape(reply));
        ASSERT_GT(spoiled.size(), reply.size());
        ASSERT_LE(spoiled.size(), reply.size() + ReplyFaults::kMaxGarbage);
        EXPECT_EQ(spoiled.substr(spoiled.size() - reply.size()), reply);
        const std::string noise = spoiled.substr(0, spoiled.size() - reply.size());
        // A "$" in the noise could be taken for the reply's marker and a CR would end the reply
        // early. Without them the reply can still be found behind the noise.
        EXPECT_EQ(noise.find_first_of("$\r"), std::string::npos) << noise;
    }
}

TEST(ReplyFaults, FailAfterCountsNormalRepliesFirst) {
    const std::string reply = "<02$WD09\r";
    ReplyFaults faults;
    // The count is set before the fault and must survive the Set that follows: two replies go out
    // unchanged, then the silence begins and stays until it is cleared.
    faults.FailAfter(2);
    faults.Set(ReplyFault::Silence);
    EXPECT_EQ(faults.Describe(), "silence after 2");
    EXPECT_EQ(faults.Shape(reply).size(), 1u);
    EXPECT_EQ(faults.Shape(reply).size(), 1u);
    EXPECT_TRUE(faults.Shape(reply).empty());
    EXPECT_TRUE(faults.Shape(reply).empty());
    faults.Clear();
    EXPECT_EQ(faults.Shape(reply).size(), 1u);
}

TEST(SimCommands, ParseTheControlLines) {
    struct Case {
        const char* line;
        bool valid;
    };
    // The cases sit on the limits: pieces from 1, a delay from 0 to 60000, a count from 0,
    // channels 1 to 4. Spaces around a command are accepted, but extra words after it are not.
    const Case cases[] = {
        {"silence", true},         {"pieces 1", true},      {"pieces 0", false},
        {"pieces x", false},       {"pieces", false},       {"late 0", true},
        {"late 60000", true},      {"late 60001", false},   {"late -5", false},
        {"late", false},           {"fail-after 0", true},  {"fail-after -1", false},
        {"error 4 E60", true},     {"error 5 E60", false},  {"error 1 E01", false},
        {"error 1", false},        {"warn 2 temp", true},   {"warn 2 hot", false},
        {"disconnect 0", false},   {"  connect 4  ", true}, {"interlock open", true},
        {"interlock ajar", false}, {"silence now", false},  {"", false},
        {"reboot", false},         {"status", true},
    };
    for (const Case& c : cases) {
        const ParsedCommand parsed = ParseSimCommand(c.line);
        EXPECT_EQ(parsed.command.has_value(), c.valid) << '"' << c.line << '"';
        // Exactly one of command and error text must be given, so a refused line comes with an
        // explanation and an accepted one does not.
        EXPECT_EQ(parsed.error.empty(), c.valid) << '"' << c.line << '"';
    }
}

TEST(SimCommands, FaultCommandsReachTheControllerAndTheReplies) {
    SimController sim(kQuiet);
    ReplyFaults faults;
    const auto run = [&](const char* line) {
        const ParsedCommand parsed = ParseSimCommand(line);
        // False has two meanings here: the line did not parse, or it parsed but is not a command
        // that ApplyFaultCommand handles.
        return parsed.command && ApplyFaultCommand(*parsed.command, sim, faults);
    };
    EXPECT_TRUE(run("error 2 E20"));
    // E20 starts at flag 24 and CH2 adds 1. The second register starts at flag 16, so the bit is
    // 25 - 16 = 9.
    EXPECT_NE(sim.Register(5064) & (1 << (24 - 16 + 1)), 0);
    EXPECT_TRUE(run("warn 4 temp"));
    EXPECT_NE(sim.Register(5062) & (1 << 3), 0);
    EXPECT_TRUE(run("disconnect 1"));
    EXPECT_FALSE(sim.Machine().Connected(1));
    EXPECT_TRUE(run("interlock open"));
    EXPECT_TRUE(sim.Machine().InterlockOpen());
    EXPECT_TRUE(run("pieces 9"));
    EXPECT_EQ(faults.Describe(), "pieces 9");
    // A late reply is one reply: the one after it comes as it is.
    EXPECT_TRUE(run("late 450"));
    EXPECT_EQ(faults.Describe(), "late 450");
    const ShapedReply late = faults.Shape("<02$WD7A\r");
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].delayMs, 450);
    // The delay is used up by one reply, unlike the other faults, which last until cleared or
    // replaced.
    EXPECT_EQ(faults.Shape("<02$WD7A\r")[0].delayMs, 0);
    EXPECT_EQ(faults.Describe(), "none");

    // One command undoes all that was set above: the error, the warning, the disconnected channel,
    // the open interlock and the reply fault.
    EXPECT_TRUE(run("clear"));
    EXPECT_EQ(sim.Register(5064), 0);
    EXPECT_EQ(sim.Register(5062), 0);
    EXPECT_TRUE(sim.Machine().Connected(1));
    EXPECT_FALSE(sim.Machine().InterlockOpen());
    EXPECT_EQ(faults.Describe(), "none");

    // The transport's own commands are left to it.
    EXPECT_FALSE(run("hangup"));
    EXPECT_FALSE(run("quit"));
}

} // namespace
} // namespace kt70
