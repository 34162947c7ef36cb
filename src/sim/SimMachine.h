#pragma once

// The running behaviour of the simulated controller: pattern runs on the start lines, the UV
// check and the calibration, stop and reset, channel errors and warnings, LED temperatures and
// accumulated times, and the flags and lamps that show all of it. It works on the register file
// it is given and moves only when Advance is called: the simulator's clock is whatever its
// owner says it is.

#include "SimApplyWords.h"
#include "SimRegisters.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>

namespace kt70 {

/// The seven error conditions of a channel, by the code the console shows for them.
enum class ChannelError { E10, E40, E50, E00, E30, E20, E60 };

/// "E10".."E60" to the condition; nothing for any other text.
std::optional<ChannelError> ChannelErrorFromText(std::string_view text);

/// The warnings of a channel: warning flag i and i + 8.
enum class ChannelWarning { Temperature, Second };

struct SimOptions {
    uint32_t seed = 1;         ///< seeds the measurement noise
    double noisePercent = 1.0; ///< measured intensities vary by up to this much; 0 for none
};

class SimMachine {
public:
    // Choices of the simulation, in the controller's units.
    static constexpr double kAmbientC = 25.0;       ///< an idle LED cools toward this
    static constexpr double kHeatPerPercentC = 0.5; ///< 100 % settles 50 degrees above it
    static constexpr double kThermalTimeConstantS = 20.0;
    static constexpr double kWarnAboveC = 60.0;      ///< temperature warning on above this
    static constexpr double kWarnClearBelowC = 55.0; ///< ... and off again below this
    static constexpr int kAccumCountMs = 100;        ///< accumulated time: one count per 100 ms
    static constexpr int kFullScaleIntensity = 2000; ///< W/cm2 x 100 at 100 %: 20.00 W/cm2
    static constexpr std::chrono::milliseconds kCalibrationTime{5000};
    static constexpr std::chrono::milliseconds kSlice{100}; ///< Advance moves in steps of this

    SimMachine(SimRegisters& registers, const CalibrationTargets& targets, SimOptions options);

    /// Reacts to a write of a command register (start lines, stop, reset, check mode, range).
    /// `before` is what the register held before the write, so start lines see their edges.
    /// The caller settles once the whole request is done.
    void CommandWritten(int address, int16_t before, int16_t after);

    /// Lets `elapsed` of simulated time pass.
    void Advance(std::chrono::milliseconds elapsed);

    /// Brings the read registers that mirror the machine's state up to date; stops channels
    /// that irradiate while the interlock is on and open. Called after every change.
    void Settle();

    // ---- Faults (channel 1..4; other channels are ignored). Each settles the registers. -----
    void RaiseError(int channel, ChannelError error);
    void RaiseWarning(int channel, ChannelWarning warning);
    void SetConnected(int channel, bool connected);
    /// Opens or closes the interlock contact. An open contact stops every irradiating channel
    /// with E00 while the interlock (5025) is on.
    void SetInterlockOpen(bool open);
    /// Every channel connected, interlock contact closed, errors and warnings gone.
    void ClearFaults();

    bool InterlockOpen() const { return interlockOpen_; }
    bool Connected(int channel) const;
    bool Irradiating(int channel) const;
    bool Calibrating() const { return calibrating_; }
    bool Checking() const;
    double TemperatureC(int channel) const;

private:
    enum class Activity { Idle, Pattern, Check, Calibration };

    struct Channel {
        Activity activity = Activity::Idle;
        int type = 0;           ///< TYPE of a pattern run
        int step = 0;           ///< 0-based step of the run, or the step under calibration
        int64_t elapsedMs = 0;  ///< in the current step; since the start for a check
        int power = 0;          ///< percent now
        int accumPendingMs = 0; ///< irradiation not yet counted in the accumulated time
        double temperatureC = kAmbientC;
        bool connected = true;
        bool hot = false; ///< above the warning temperature (with hysteresis)
    };

    // Starting and stopping.
    bool CanStart(int index) const;
    void StartPattern(int index);
    void StartAll();
    void StartCheck();
    void CheckRateWritten(int index, int16_t rate);
    void StartCalibration();
    bool EnterStep(int index);
    void StopChannel(int index);
    void StopAll();
    void ClearErrorsAndWarnings();
    void SetErrorFlag(int index, ChannelError error);
    bool HasError(int index) const;
    bool AnyError() const;

    // Time.
    void AdvanceSlice(int64_t ms);
    void ProgressPattern(int index, int64_t ms);
    void UpdateCheckReading();
    void ProgressCalibration(int64_t ms);
    void EndCalibration();
    int16_t Noisy(double value);

    SimRegisters& registers_;
    const CalibrationTargets& targets_;
    SimOptions options_;
    std::mt19937 random_;
    std::array<Channel, limits::kChannelCount> channels_{};
    uint16_t latchedWarnings_ = 0; ///< warnings raised by command, kept until reset
    bool interlockOpen_ = false;
    bool calibrating_ = false;
    int calibrationType_ = 0;
    int64_t calibrationElapsedMs_ = 0;
};

} // namespace kt70
