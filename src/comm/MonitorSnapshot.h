#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kt70 {

/// Where the flags stand in the snapshot's flag sets (and in the controller's flag registers):
/// per channel, the position plus the channel index 0..3.
namespace snapshot_flag {
inline constexpr int kConnected = 0;          ///< StatusFlags, per channel
inline constexpr int kIrradiating = 4;        ///< StatusFlags, per channel
inline constexpr int kOperating = 8;          ///< StatusFlags, per channel
inline constexpr int kUvCheckMode = 24;       ///< StatusFlags
inline constexpr int kReady = 26;             ///< StatusFlags
inline constexpr int kTemperatureWarning = 0; ///< WarnFlags, per channel
inline constexpr int kSecondWarning = 8;      ///< WarnFlags, per channel
} // namespace snapshot_flag

/// A channel's error conditions in the order they are looked up: ErrorFlags entry
/// channel index + offset set means the code.
struct ErrorCode {
    int offset;
    std::string_view code;
};
inline constexpr std::array<ErrorCode, 7> kErrorCodes{{
    {0, "E10"},
    {4, "E40"},
    {8, "E50"},
    {16, "E00"},
    {20, "E30"},
    {24, "E20"},
    {28, "E60"},
}};

/// The program's copy of the controller's live state, refreshed on every monitor tick. All
/// fields are zero at start and keep their last values between reads, also offline. Flags hold
/// 0 or 1; channel-indexed fields run CH1..CH4 (LED1..LED4).
struct MonitorSnapshot {
    std::array<int32_t, 4> AccumTime{};    ///< accumulated irradiation time, raw count
    int16_t ActiveType = 0;                ///< TYPE active in the controller
    int16_t ReleaseResetFlag = 0;          ///< 1: the release sequence ends with a reset
    int16_t CheckPower = 0;                ///< measured UV intensity, W/cm2 x 100
    int16_t CalibState = 0;                ///< 1: calibration running
    int16_t TuningRate = 0;                ///< calibration intensity of TYPE 0, percent
    int16_t CheckRange = 0;                ///< not 0: intensities shown with one decimal
    int16_t Interlock = 0;                 ///< not 0: interlock on
    std::array<int16_t, 32> StatusFlags{}; ///< 0..3 connected, 4..7 irradiating, 8..11 operating,
                                           ///< 24 UV check mode, 26 READY
    std::array<int16_t, 16> WarnFlags{};   ///< 0..3 temperature warning, 8..11 second warning
    std::array<int16_t, 32> ErrorFlags{};  ///< seven error conditions per channel
    std::array<int16_t, 4> Temperature{};  ///< LED temperature x 10, in the unit of TemperatureUnit
    std::array<int16_t, 4> Step{};         ///< current STEP
    std::array<int16_t, 4> StepTime{};     ///< time of the current step, tenths of a second
    std::array<int16_t, 4> Rate{};         ///< current UV power, percent
    std::array<int16_t, 4> ChannelSelect{}; ///< not 0: channel selected
    int16_t OutputMode = 0;                 ///< not 0: per-channel lamps are BUSY lamps
    int16_t TemperatureUnit = 0;            ///< not 0: degrees F
    std::array<int32_t, 4> ReplaceTime{};   ///< LED replacement time, raw count
    std::array<int32_t, 4> RemainTime{};    ///< ReplaceTime - AccumTime, never below 0
    std::array<int16_t, 4> ChannelReady{};  ///< per-channel READY output
    std::array<int16_t, 4> ChannelBusy{};   ///< per-channel BUSY output
    std::array<int16_t, 10> TuningPowers{}; ///< measured intensity per STEP, W/cm2 x 100
    std::array<int16_t, 10> TuningRates{};  ///< calibration intensity per STEP, percent
};

/// The controller's run mode and readiness, as the last status read saw them.
inline bool IsUvCheckMode(const MonitorSnapshot& s) {
    return s.StatusFlags[snapshot_flag::kUvCheckMode] != 0;
}
inline bool IsCalibrating(const MonitorSnapshot& s) {
    return s.CalibState == 1;
}
inline bool IsReady(const MonitorSnapshot& s) {
    return s.StatusFlags[snapshot_flag::kReady] != 0;
}

} // namespace kt70
