#pragma once

// One builder per kind of request the program sends to the controller. Each returns a complete
// frame, or the empty text when an argument is out of range or a list is too short; sending the
// empty text fails the exchange. Builders only know registers and encodings and send nothing.
//
// A `bool on` argument writes 1 when true and 0 when false.

#include <cstdint>
#include <span>
#include <string>

namespace kt70 {

// ---- Reads ----------------------------------------------------------------------------------

std::string BuildReadActiveType();         ///< 05010
std::string BuildReadSettingsBlock();      ///< 06500-06524
std::string BuildReadStatusFlags();        ///< 05060-05064
std::string BuildReadAccumTimes();         ///< 05000-05007
std::string BuildReadStatusBlock();        ///< 05000-05103
std::string BuildReadSettingsCalibBlock(); ///< 06500-06560

/// The pattern registers of TYPE 0..15, channel 1..4: 2 registers for TYPE 0, 20 otherwise.
std::string BuildReadPattern(int type, int channel);

// ---- Single-word writes ---------------------------------------------------------------------

std::string BuildWriteCheckMode(bool on);                 ///< 08726
std::string BuildWriteCheckSelect(bool on);               ///< 07002
std::string BuildWriteTuningSelect(bool on);              ///< 07004
std::string BuildWriteReset(bool on);                     ///< 07005
std::string BuildWriteStartAll(bool on);                  ///< 07018
std::string BuildWriteChannelStart(int channel, bool on); ///< 08500..08503 for channel 1..4
std::string BuildWriteStop(bool on);                      ///< 08510
std::string BuildWriteCheckRange(bool low);               ///< 07023 := 1 low, 2 high
std::string BuildWriteInterlockSwitch(bool on);           ///< 07025
std::string BuildWriteTypeSelect(int type);               ///< 07044 := type + 1, type 0..15
std::string BuildWriteTempUnit(int fahrenheit);           ///< 08703 := 1 when not 0
std::string BuildWriteOutputMode(int busy);               ///< 08700 := 1 when not 0
std::string BuildWriteDisplayMode(int index);             ///< 08702 := index + 1 for 0..2, else 0
std::string BuildWriteTuningTarget0(int16_t value);       ///< 07021 := value

/// 08724 := bit i set for every switch i (0..11) that is not 0. Needs at least 12 switches.
std::string BuildWriteBuzzerMask(std::span<const int16_t> switches);

// ---- Apply words ----------------------------------------------------------------------------

std::string BuildApplyTypeSelect(bool on);      ///< 08601 := 1
std::string BuildApplyChannelSelect(bool on);   ///< 08739 := 16
std::string BuildApplyInterlock(bool on);       ///< 08739 := 128
std::string BuildApplyGeneralSettings(bool on); ///< 08739 := 352
std::string BuildApplyReplaceTimes(bool on);    ///< 08739 := 7680
std::string BuildApplyAccumTimes(bool on);      ///< 08739 := 15
std::string BuildApplyTuningTargets(bool on);   ///< 08739 := 16384
std::string BuildApplyTuningTarget0(bool on);   ///< 08738 := 8192

/// 08620 := bit `type` for TYPE 0..15, every bit (65535) for any other type (99 means all
/// TYPEs); 0 when off.
std::string BuildApplyPattern(int type, bool on);

// ---- Multi-word writes ----------------------------------------------------------------------

/// 07100-07103 := 1 for every value that is not 0, else 0.
std::string BuildWriteChannelSelect(int16_t s1, int16_t s2, int16_t s3, int16_t s4);

/// 08705-08708 := the first four rates, unchanged.
std::string BuildWriteCheckRates(std::span<const int16_t> rates);

/// 08728-08737 := the first ten targets, unchanged.
std::string BuildWriteTuningTargets(std::span<const int16_t> targets);

/// 08740-08747 := the first four times as longs.
std::string BuildWriteReplaceTimes(std::span<const int32_t> times);

/// 08710-08717 := the first four times as longs.
std::string BuildWriteAccumTimes(std::span<const int32_t> times);

/// The pattern of TYPE 0..15, channel 1..4 into the write area: for TYPE 0 power and time of
/// step 0, otherwise power and time of steps 0..9. Powers are limited to 0..100; times below 0
/// become 0 and 9991..9998 become 9990 (9999, continuous, and larger values go unchanged).
/// Needs at least ten powers and ten times.
std::string BuildWritePattern(int type, int channel, std::span<const int16_t> powers,
                              std::span<const int16_t> times);

} // namespace kt70
