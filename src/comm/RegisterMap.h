#pragma once

// The controller's registers: every register number the program reads or writes, the values
// written to the apply words, and the arithmetic of the pattern area. Shared by the request
// builders and by the register-level controller simulator, so both sides agree on one map.
//
// Registers are 16-bit words. A "long" is two consecutive registers, the lower one holding the
// high half. Four-register ranges run CH1..CH4 (or LED1..LED4) in order.

#include <cstdint>

namespace kt70 {

/// Channel, TYPE, step and switch counts of the controller.
namespace limits {
inline constexpr int kChannelCount = 4;        ///< CH1..CH4
inline constexpr int kTypeCount = 16;          ///< TYPE 0..15
inline constexpr int kStepCount = 10;          ///< STEP1..STEP10 of a pattern
inline constexpr int kBuzzerSwitchCount = 12;  ///< buzzer-off switches 0..11
inline constexpr int kTuningStepCount = 10;    ///< calibration targets STEP1..STEP10
inline constexpr int kHighestRegister = 99999; ///< five decimal digits in a frame

inline constexpr int16_t kMaxPatternPower = 100; ///< percent
inline constexpr int16_t kMaxPatternTime = 9990; ///< tenths of a second
inline constexpr int16_t kContinuousTime = 9999; ///< step time meaning "irradiate until stopped"
} // namespace limits

namespace reg {

// ---- Registers the program reads (never written by it) -------------------------------------

inline constexpr int kAccumTimeRead = 5000;     ///< 4 longs, 5000-5007: accumulated time, raw count
inline constexpr int kActiveType = 5010;        ///< TYPE active in the controller, 0..15
inline constexpr int kReleaseResetFlag = 5019;  ///< 1: the release sequence ends with a reset
inline constexpr int kMeasuredIntensity = 5020; ///< W/cm2 x 100
inline constexpr int kCalibrationState = 5021;  ///< 1: calibration running
inline constexpr int kCalibrationIntensity0 = 5023; ///< calibration intensity of TYPE 0, percent
inline constexpr int kCheckRangeRead = 5024;        ///< not 0: intensities with one decimal
inline constexpr int kInterlockState = 5025;        ///< not 0: interlock on
inline constexpr int kStatusFlags = 5060;           ///< 2 flag words, 5060-5061: status flags 0..31
inline constexpr int kWarningFlags = 5062;          ///< flag word: warning flags 0..15
inline constexpr int kErrorFlags = 5063;            ///< 2 flag words, 5063-5064: error flags 0..31
inline constexpr int kLedTemperature = 5070;        ///< 4 words: degrees x 10
inline constexpr int kCurrentStep = 5075;           ///< 4 words: step number
inline constexpr int kStepTime = 5080;              ///< 4 words: tenths of a second
inline constexpr int kCurrentPower = 5092;          ///< 4 words: percent
inline constexpr int kChannelSelectRead = 5100;     ///< 4 words: not 0 = selected
inline constexpr int kPatternRead = 5104;           ///< start of the pattern read area (TYPE 0 CH1)
inline constexpr int kPatternReadLast = 6463;       ///< end of the pattern read area (TYPE 15 CH4)
inline constexpr int kOutputModeRead = 6500;        ///< 0: READY output, not 0: BUSY output
inline constexpr int kBuzzerRead = 6501;            ///< flag word: bit i = buzzer-off switch i
inline constexpr int kTempUnitRead = 6502;          ///< 0: degrees C, not 0: degrees F
inline constexpr int kReplaceTimeRead = 6510;       ///< 4 longs, 6510-6517: replacement time, raw
inline constexpr int kOutputLamps = 6526;           ///< flag word: bits 0..3 READY, 4..7 BUSY
inline constexpr int kStepIntensity = 6530;         ///< 10 words: measured intensity per step
inline constexpr int kStepCalibIntensity = 6540;    ///< 10 words: calibration intensity per step

// Blocks read in one request (first and last register, inclusive).
inline constexpr int kStatusBlockFirst = 5000;
inline constexpr int kStatusBlockLast = 5103;
inline constexpr int kSettingsBlockFirst = 6500;
inline constexpr int kSettingsBlockLast = 6524;
inline constexpr int kSettingsCalibBlockLast = 6560; ///< the long form of the settings block
inline constexpr int kStatusFlagsFirst = 5060;       ///< status, warning and error flags
inline constexpr int kStatusFlagsLast = 5064;
inline constexpr int kAccumTimeReadLast = 5007;

// ---- Registers the program writes (never read by it) ---------------------------------------

inline constexpr int kCheckSelect = 7002;        ///< UV check selection: 1 / 0
inline constexpr int kTuningSelect = 7004;       ///< calibration selection: 1 / 0
inline constexpr int kResetCommand = 7005;       ///< 1: reset errors
inline constexpr int kStartAll = 7018;           ///< start line of all channels
inline constexpr int kTuningTarget0 = 7021;      ///< calibration target of TYPE 0, W/cm2 x 100
inline constexpr int kCheckRangeWrite = 7023;    ///< 1 low range, 2 high range
inline constexpr int kInterlockSwitch = 7025;    ///< 1: switch the interlock
inline constexpr int kTypeSelect = 7044;         ///< TYPE + 1
inline constexpr int kChannelSelectWrite = 7100; ///< 4 words: 1 selected, 0 not
inline constexpr int kPatternWrite = 7104;       ///< start of the pattern write area
inline constexpr int kChannelStart = 8500;       ///< 4 words, 8500-8503: start line per channel
inline constexpr int kStopCommand = 8510;        ///< 1: stop
inline constexpr int kApplyTypeSelect = 8601;    ///< apply word of the TYPE selection
inline constexpr int kApplyPattern = 8620;       ///< apply word of the patterns: bit t = TYPE t
inline constexpr int kOutputModeWrite = 8700;    ///< 1 BUSY, 0 READY
inline constexpr int kDisplayMode = 8702;        ///< display index + 1, so 1..3
inline constexpr int kTempUnitWrite = 8703;      ///< 1 degrees F, 0 degrees C
inline constexpr int kCheckRate = 8705;          ///< 4 words, 8705-8708: UV check intensity, %
inline constexpr int kAccumTimeWrite = 8710;     ///< 4 longs, 8710-8717
inline constexpr int kBuzzerWrite = 8724;        ///< bit i = buzzer-off switch i
inline constexpr int kCheckMode = 8726;          ///< 1 in UV check work, 0 on release
inline constexpr int kTuningTargets = 8728;      ///< 10 words, 8728-8737: targets of TYPE 1..15
inline constexpr int kApplyTuningTarget0 = 8738; ///< second apply word (mask::kTuningTarget0)
inline constexpr int kApplyWord = 8739;          ///< apply word of several groups (mask::...)
inline constexpr int kReplaceTimeWrite = 8740;   ///< 4 longs, 8740-8747

/// Written pattern registers lie this far above the read registers of the same pattern.
inline constexpr int kPatternWriteOffset = kPatternWrite - kPatternRead;
static_assert(kPatternWriteOffset == 2000);

/// A range of written registers whose values the controller shows in a range of read registers.
struct MirroredRange {
    int written; ///< first written register
    int read;    ///< first read register
    int count;   ///< registers in the range
};

/// The read/write pairs of the same setting. The TYPE selection is paired too (kTypeSelect /
/// kActiveType) but the written value is the TYPE + 1, so it is not a plain copy.
inline constexpr MirroredRange kMirroredRanges[] = {
    {kChannelSelectWrite, kChannelSelectRead, limits::kChannelCount},
    {kPatternWrite, kPatternRead, kPatternReadLast - kPatternRead + 1},
    {kOutputModeWrite, kOutputModeRead, 1},
    {kBuzzerWrite, kBuzzerRead, 1},
    {kTempUnitWrite, kTempUnitRead, 1},
    {kReplaceTimeWrite, kReplaceTimeRead, 2 * limits::kChannelCount},
    {kAccumTimeWrite, kAccumTimeRead, 2 * limits::kChannelCount},
};

// ---- Pattern area ---------------------------------------------------------------------------

inline constexpr int kPatternType1Read = 5124; ///< TYPE 1 CH1, read area
inline constexpr int kRegistersPerType = 90;   ///< distance between TYPEs 1..15
inline constexpr int kRegistersPerStep = 2;    ///< UV power, then step time

constexpr bool IsPatternType(int type) {
    return type >= 0 && type < limits::kTypeCount;
}
constexpr bool IsChannel(int channel) {
    return channel >= 1 && channel <= limits::kChannelCount;
}

/// Registers per pattern of one TYPE and channel: TYPE 0 holds STEP1 only. 0 for another TYPE.
constexpr int PatternRegisterCount(int type) {
    if (!IsPatternType(type)) {
        return 0;
    }
    return type == 0 ? kRegistersPerStep : kRegistersPerStep * limits::kStepCount;
}

/// First register of the pattern of TYPE type, channel 1..4, in the read area; -1 when either
/// argument is out of range.
constexpr int ReadPatternStart(int type, int channel) {
    if (!IsPatternType(type) || !IsChannel(channel)) {
        return -1;
    }
    if (type == 0) {
        return kPatternRead + kRegistersPerStep * (channel - 1);
    }
    return kPatternType1Read + kRegistersPerType * (type - 1) +
           PatternRegisterCount(type) * (channel - 1);
}

/// First register of the same pattern in the write area; -1 when out of range.
constexpr int WritePatternStart(int type, int channel) {
    int read = ReadPatternStart(type, channel);
    return read < 0 ? -1 : read + kPatternWriteOffset;
}

static_assert(ReadPatternStart(1, 4) + PatternRegisterCount(1) - 1 == 5203);
static_assert(ReadPatternStart(15, 4) + PatternRegisterCount(15) - 1 == kPatternReadLast);

} // namespace reg

/// Values written to the apply words after a group's data registers were accepted.
namespace mask {
inline constexpr uint16_t kChannelSelect = 16;    ///< 8739, bit 4
inline constexpr uint16_t kInterlock = 128;       ///< 8739, bit 7
inline constexpr uint16_t kGeneralSettings = 352; ///< 8739, bits 5, 6, 8: output, unit, buzzer
inline constexpr uint16_t kReplaceTimes = 7680;   ///< 8739, bits 9..12
inline constexpr uint16_t kAccumTimes = 15;       ///< 8739, bits 0..3
inline constexpr uint16_t kTuningTargets = 16384; ///< 8739, bit 14: targets of TYPE 1..15
inline constexpr uint16_t kTuningTarget0 = 8192;  ///< 8738, bit 13: target of TYPE 0
inline constexpr uint16_t kTypeSelect = 1;        ///< 8601
inline constexpr uint16_t kAllPatterns = 0xFFFF;  ///< 8620: every TYPE

/// 8620 mask of one TYPE 0..15 (bit t); every TYPE for any other number.
constexpr uint16_t PatternOf(int type) {
    return reg::IsPatternType(type) ? static_cast<uint16_t>(1u << type) : kAllPatterns;
}
} // namespace mask

} // namespace kt70
