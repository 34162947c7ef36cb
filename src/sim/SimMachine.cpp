/*
 * Runs the channels of the simulated controller as small state machines that are idle or busy with
 * a pattern, a check or a calibration. Register writes arrive in CommandWritten and change a
 * channel's activity; Advance moves temperatures, accumulated times and steps on in slices. Settle
 * then derives the status, lamp, warning and reading registers from the channels, so whatever
 * changes a channel must be followed by Settle before the registers are read. The public fault
 * methods do this themselves, while after CommandWritten it is left to the caller.
 */
#include "SimMachine.h"

#include "comm/MonitorSnapshot.h"
#include "comm/RegisterMap.h"

#include <algorithm>
#include <cmath>

namespace kt70 {
namespace {

using limits::kChannelCount;

// The flags of 5060-5064 are the flags the console reads into its snapshot.
using namespace snapshot_flag;
// Output lamps (6526).
constexpr int kReadyLamp = 0;
// The channel index is added to the first bit: index 2 is ready on bit 2 and busy on bit 6.
constexpr int kBusyLamp = 4;

// ChannelError lists the conditions in the order of kErrorCodes.
int ErrorFlag(ChannelError error, int index) {
    return kErrorCodes[static_cast<size_t>(error)].offset + index;
}

} // namespace

// The position in kErrorCodes is the enum value, so table and enum must keep the same order. The
// text must match exactly, upper case included.
std::optional<ChannelError> ChannelErrorFromText(std::string_view text) {
    for (size_t i = 0; i < kErrorCodes.size(); ++i) {
        if (text == kErrorCodes[i].code) {
            return static_cast<ChannelError>(i);
        }
    }
    return std::nullopt;
}

SimMachine::SimMachine(SimRegisters& registers, const CalibrationTargets& targets,
                       SimOptions options)
    : registers_(registers), targets_(targets), options_(options), random_(options.seed) {}

// ---- Commands ----------------------------------------------------------------------------

void SimMachine::CommandWritten(int address, int16_t before, int16_t after) {
    // Starts need a change from 0, stops do not: 0 to 1 starts, 1 to 1 does nothing, and writing 0
    // stops even if the word was 0 already.
    const bool risingEdge = before == 0 && after != 0;
    if (address >= reg::kCheckRate && address < reg::kCheckRate + kChannelCount) {
        // The console writes the intensities after the start command, so a running check
        // follows them as they come.
        CheckRateWritten(address - reg::kCheckRate, after);
        return;
    }
    if (address >= reg::kChannelStart && address < reg::kChannelStart + kChannelCount) {
        const int index = address - reg::kChannelStart;
        if (risingEdge) {
            StartPattern(index);
        } else if (after == 0) {
            StopChannel(index);
        }
        return;
    }
    switch (address) {
    case reg::kStartAll:
        // With both selections set, the check wins over the calibration.
        if (risingEdge) {
            // The selections decide what the common start line starts.
            if (registers_.Word(reg::kCheckSelect) != 0) {
                StartCheck();
            } else if (registers_.Word(reg::kTuningSelect) != 0) {
                StartCalibration();
            } else {
                StartAll();
            }
        } else if (after == 0) {
            StopAll();
        }
        break;
    // Acts on the value and not on a change, so a repeated 1 stops again. A start word still at 1
    // must go back to 0 before it can start anything anew.
    case reg::kStopCommand:
        if (after == 1) {
            StopAll();
        }
        break;
    case reg::kResetCommand:
        if (after == 1) {
            ClearErrorsAndWarnings();
        }
        break;
    case reg::kCheckMode:
        // Leaving UV check work ends a check or calibration that is still running.
        if (after == 0) {
            for (int index = 0; index < kChannelCount; ++index) {
                const Activity activity = channels_[static_cast<size_t>(index)].activity;
                if (activity == Activity::Check || activity == Activity::Calibration) {
                    StopChannel(index);
                }
            }
        }
        break;
    // The written range counts from 1 and the shown one from 0: 2 is shown as 1, 1 as 0. Other
    // values leave the shown range as it was.
    case reg::kCheckRangeWrite:
        if (after == 1 || after == 2) {
            registers_.SetWord(reg::kCheckRangeRead, after == 2 ? 1 : 0);
        }
        break;
    default:
        break;
    }
}

// A busy channel cannot start, so a common start leaves running channels undisturbed.
bool SimMachine::CanStart(int index) const {
    const Channel& channel = channels_[static_cast<size_t>(index)];
    return channel.connected && channel.activity == Activity::Idle && !HasError(index);
}

void SimMachine::StartPattern(int index) {
    if (!CanStart(index)) {
        return;
    }
    Channel& channel = channels_[static_cast<size_t>(index)];
    channel.activity = Activity::Pattern;
    // The TYPE is fixed for the whole run here; selecting another one later affects only the next
    // start. The clamp keeps a stray register value from leading to a pattern area that does not
    // exist.
    channel.type = std::clamp<int>(registers_.Word(reg::kActiveType), 0, limits::kTypeCount - 1);
    channel.step = 0;
    // A pattern whose first step has no time ends at once, and the channel is idle again before
    // anything is shown.
    if (!EnterStep(index)) {
        StopChannel(index);
    }
}

void SimMachine::StartAll() {
    for (int index = 0; index < kChannelCount; ++index) {
        StartPattern(index);
    }
}

// Sets the channel up for its current step; false when the run is over (past the last step of
// its TYPE, or a step whose time is 0).
bool SimMachine::EnterStep(int index) {
    Channel& channel = channels_[static_cast<size_t>(index)];
    // The step count comes from the size of the TYPE's area, so a pattern that fills it ends
    // without a closing step of time 0.
    const int steps = reg::PatternRegisterCount(channel.type) / reg::kRegistersPerStep;
    if (channel.step >= steps) {
        return false;
    }
    const int first =
        reg::ReadPatternStart(channel.type, index + 1) + reg::kRegistersPerStep * channel.step;
    if (registers_.Word(first + 1) <= 0) {
        return false;
    }
    // Power is taken over once, on entering the step, whereas ProgressPattern reads the time again
    // in each slice. A pattern applied during a step therefore changes its length at once but its
    // power only from the next step.
    channel.power = std::clamp<int>(registers_.Word(first), 0, limits::kMaxPatternPower);
    channel.elapsedMs = 0;
    return true;
}

// Works for any activity and does no harm on an idle channel. The temperature stays, so the LED
// cools down gradually, and so does the unfinished accumulated time, so that short runs add up.
void SimMachine::StopChannel(int index) {
    Channel& channel = channels_[static_cast<size_t>(index)];
    channel.activity = Activity::Idle;
    channel.step = 0;
    channel.elapsedMs = 0;
    channel.power = 0;
    // The calibration as a whole ends with its last channel, whichever way that channel stopped.
    if (calibrating_ && std::none_of(channels_.begin(), channels_.end(), [](const Channel& other) {
            return other.activity == Activity::Calibration;
        })) {
        calibrating_ = false;
    }
}

void SimMachine::StopAll() {
    for (int index = 0; index < kChannelCount; ++index) {
        StopChannel(index);
    }
}

// Channels stopped by an error stay idle; clearing only lets them start again.
void SimMachine::ClearErrorsAndWarnings() {
    registers_.SetWord(reg::kErrorFlags, 0);
    registers_.SetWord(reg::kErrorFlags + 1, 0);
    latchedWarnings_ = 0;
    for (Channel& channel : channels_) {
        // Still hot means warned again at the next step of the clock.
        channel.hot = false;
    }
}

bool SimMachine::HasError(int index) const {
    return std::any_of(kErrorCodes.begin(), kErrorCodes.end(), [&](const ErrorCode& error) {
        return registers_.Flag(reg::kErrorFlags, error.offset + index);
    });
}

bool SimMachine::AnyError() const {
    return registers_.Word(reg::kErrorFlags) != 0 || registers_.Word(reg::kErrorFlags + 1) != 0;
}

// ---- Time --------------------------------------------------------------------------------

void SimMachine::Advance(std::chrono::milliseconds elapsed) {
    // Short slices let heating, steps and accumulated time follow each other closely even when a
    // test advances by minutes. The last slice takes the rest; zero or negative time only settles.
    for (int64_t left = elapsed.count(); left > 0; left -= kSlice.count()) {
        AdvanceSlice(std::min<int64_t>(left, kSlice.count()));
    }
    Settle();
}

// The share of the gap to the target temperature that closes in this slice. A slice as long as the
// time constant would close 1 - 1/e, about 63 %. Being exponential, it gives the same curve for
// any slice length while the power is constant.
void SimMachine::AdvanceSlice(int64_t ms) {
    const double approach =
        1.0 - std::exp(-static_cast<double>(ms) / 1000.0 / kThermalTimeConstantS);
    for (int index = 0; index < kChannelCount; ++index) {
        Channel& channel = channels_[static_cast<size_t>(index)];
        const bool irradiating = channel.activity != Activity::Idle;
        const double target = kAmbientC + (irradiating ? kHeatPerPercentC * channel.power : 0.0);
        channel.temperatureC += (target - channel.temperatureC) * approach;
        // Two thresholds keep the warning from flickering: between them the channel keeps the
        // state it had.
        if (channel.temperatureC > kWarnAboveC) {
            channel.hot = true;
        } else if (channel.temperatureC < kWarnClearBelowC) {
            channel.hot = false;
        }
        if (!irradiating) {
            continue;
        }
        // The remainder is carried over, so no time is lost to rounding: if a count were 1000 ms,
        // 1050 pending ms would add one count and leave 50.
        channel.accumPendingMs += static_cast<int>(ms);
        const int counts = channel.accumPendingMs / kAccumCountMs;
        channel.accumPendingMs %= kAccumCountMs;
        const int address = reg::kAccumTimeRead + 2 * index;
        // Added in 64 bits so that the total stops at the largest long instead of overflowing.
        const int64_t total = static_cast<int64_t>(registers_.Long(address)) + counts;
        registers_.SetLong(address, static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));

        if (channel.activity == Activity::Pattern) {
            ProgressPattern(index, ms);
        } else {
            channel.elapsedMs += ms;
        }
    }
    UpdateCheckReading();
    // Once per slice for all channels together, after each has been moved on.
    if (calibrating_) {
        ProgressCalibration(ms);
    }
}

void SimMachine::ProgressPattern(int index, int64_t ms) {
    Channel& channel = channels_[static_cast<size_t>(index)];
    // One slice can span several steps. With time 5 (500 ms) and 450 ms elapsed, a slice of 100 ms
    // spends 50 on this step and carries 50 into the next. StopChannel makes the channel idle,
    // which ends the loop.
    while (ms > 0 && channel.activity == Activity::Pattern) {
        const int first =
            reg::ReadPatternStart(channel.type, index + 1) + reg::kRegistersPerStep * channel.step;
        const int time = registers_.Word(first + 1);
        // Must be tested before the time is converted to milliseconds: such a step has no end and
        // runs until something stops the channel.
        if (time == limits::kContinuousTime) {
            channel.elapsedMs += ms;
            return;
        }
        // The pattern may have been applied anew during the step; a step that is already over
        // simply ends now.
        const int64_t remaining = std::max<int64_t>(0, int64_t{time} * 100 - channel.elapsedMs);
        // A slice that exactly fills the step ends it, and the next step is entered with 0 ms
        // left.
        if (ms < remaining) {
            channel.elapsedMs += ms;
            return;
        }
        ms -= remaining;
        ++channel.step;
        if (!EnterStep(index)) {
            StopChannel(index);
        }
    }
}

// ---- Shown state -------------------------------------------------------------------------

void SimMachine::Settle() {
    // Comes before the status is built, because the error stops the channel and the registers must
    // already show it idle. An open interlock matters only while its state register is not 0.
    if (interlockOpen_ && registers_.Word(reg::kInterlockState) != 0) {
        for (int index = 0; index < kChannelCount; ++index) {
            if (channels_[static_cast<size_t>(index)].activity != Activity::Idle) {
                SetErrorFlag(index, ChannelError::E00);
            }
        }
    }

    // Built from nothing each time, so bits of a state that has passed disappear by themselves.
    uint16_t status = 0;
    uint16_t lamps = 0;
    // Warnings raised on command stay until cleared; those from heat come and go with channel.hot.
    uint16_t warnings = latchedWarnings_;
    bool anyIrradiating = false;
    const bool fahrenheit = registers_.Word(reg::kTempUnitRead) != 0;
    for (int index = 0; index < kChannelCount; ++index) {
        const Channel& channel = channels_[static_cast<size_t>(index)];
        const bool irradiating = channel.activity != Activity::Idle;
        anyIrradiating = anyIrradiating || irradiating;
        const auto bit = [index](int first) {
            return static_cast<uint16_t>(1u << (first + index));
        };
        if (channel.connected) {
            status |= bit(kConnected);
        }
        if (irradiating) {
            status |= bit(kIrradiating);
            status |= bit(kOperating);
            lamps |= bit(kBusyLamp);
        } else if (channel.connected && !HasError(index)) {
            lamps |= bit(kReadyLamp);
        }
        if (channel.hot) {
            warnings |= bit(kTemperatureWarning);
        }

        const double degrees =
            fahrenheit ? channel.temperatureC * 9.0 / 5.0 + 32.0 : channel.temperatureC;
        // Tenths of a degree: 25.0 °C is stored as 250, or as 770 (77.0 °F) with the other unit.
        registers_.SetWord(reg::kLedTemperature + index, ClampWord(std::lround(degrees * 10.0)));
        const bool showsStep =
            channel.activity == Activity::Pattern || channel.activity == Activity::Calibration;
        // Steps count from 0 inside and from 1 in the register, where 0 means that no step is
        // running.
        registers_.SetWord(reg::kCurrentStep + index, showsStep ? ClampWord(channel.step + 1) : 0);
        // Whole tenths of a second, cut off: 1250 ms shows 12.
        registers_.SetWord(reg::kStepTime + index, ClampWord(channel.elapsedMs / 100));
        registers_.SetWord(reg::kCurrentPower + index, ClampWord(channel.power));
    }
    // The whole words go first; written after the two flags below, they would wipe them out.
    registers_.SetWord(reg::kStatusFlags, static_cast<int16_t>(status));
    registers_.SetWord(reg::kStatusFlags + 1, 0);
    registers_.SetFlag(reg::kStatusFlags, kUvCheckMode, registers_.Word(reg::kCheckMode) != 0);
    registers_.SetFlag(reg::kStatusFlags, kReady, !AnyError() && !anyIrradiating);
    registers_.SetWord(reg::kWarningFlags, static_cast<int16_t>(warnings));
    registers_.SetWord(reg::kOutputLamps, static_cast<int16_t>(lamps));
    registers_.SetWord(reg::kReleaseResetFlag, AnyError() ? 1 : 0);
    registers_.SetWord(reg::kCalibrationState, calibrating_ ? 1 : 0);
}

// ---- Faults ------------------------------------------------------------------------------

// An error stops the channel whatever it was doing.
void SimMachine::SetErrorFlag(int index, ChannelError error) {
    // Does not settle, since Settle itself calls this for the interlock; RaiseError settles
    // afterwards.
    registers_.SetFlag(reg::kErrorFlags, ErrorFlag(error, index), true);
    StopChannel(index);
}

void SimMachine::RaiseError(int channel, ChannelError error) {
    if (reg::IsChannel(channel)) {
        SetErrorFlag(channel - 1, error);
        Settle();
    }
}

void SimMachine::RaiseWarning(int channel, ChannelWarning warning) {
    if (!reg::IsChannel(channel)) {
        return;
    }
    const int first = warning == ChannelWarning::Temperature ? kTemperatureWarning : kSecondWarning;
    // Channels count from 1 here, so channel 3 sets bit first + 2.
    latchedWarnings_ |= static_cast<uint16_t>(1u << (first + channel - 1));
    Settle();
}

void SimMachine::SetConnected(int channel, bool connected) {
    if (!reg::IsChannel(channel)) {
        return;
    }
    // Reconnecting leaves the channel idle, and its error flags are not touched either way.
    channels_[static_cast<size_t>(channel - 1)].connected = connected;
    if (!connected) {
        StopChannel(channel - 1);
    }
    Settle();
}

void SimMachine::SetInterlockOpen(bool open) {
    // Opening can stop running channels at once through Settle. Closing does not take back an E00
    // already raised; that needs a reset.
    interlockOpen_ = open;
    Settle();
}

// Stops nothing: a running channel goes on, and one that was disconnected returns idle.
void SimMachine::ClearFaults() {
    for (Channel& channel : channels_) {
        channel.connected = true;
    }
    interlockOpen_ = false;
    ClearErrorsAndWarnings();
    Settle();
}

bool SimMachine::Connected(int channel) const {
    return reg::IsChannel(channel) && channels_[static_cast<size_t>(channel - 1)].connected;
}

bool SimMachine::Irradiating(int channel) const {
    return reg::IsChannel(channel) &&
           channels_[static_cast<size_t>(channel - 1)].activity != Activity::Idle;
}

bool SimMachine::Checking() const {
    return std::any_of(channels_.begin(), channels_.end(),
                       [](const Channel& channel) { return channel.activity == Activity::Check; });
}

// An unknown channel reads as ambient, like an LED that has never been on.
double SimMachine::TemperatureC(int channel) const {
    return reg::IsChannel(channel) ? channels_[static_cast<size_t>(channel - 1)].temperatureC
                                   : kAmbientC;
}

} // namespace kt70
