// The UV check and the calibration: the two procedures that irradiate the selected channels
// and report what the sensor measures.

#include "SimMachine.h"

#include "comm/RegisterMap.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace kt70 {

// Selected channels that cannot start are skipped without affecting the others. Each joining
// channel takes its power from its own check rate register, limited to 0..kMaxPatternPower.
void SimMachine::StartCheck() {
    bool any = false;
    for (int index = 0; index < limits::kChannelCount; ++index) {
        if (registers_.Word(reg::kChannelSelectRead + index) == 0 || !CanStart(index)) {
            continue;
        }
        Channel& channel = channels_[static_cast<size_t>(index)];
        channel.activity = Activity::Check;
        channel.step = 0;
        channel.elapsedMs = 0;
        channel.power =
            std::clamp<int>(registers_.Word(reg::kCheckRate + index), 0, limits::kMaxPatternPower);
        any = true;
    }
    // The reading is a mean over all channels under check, so it is taken once, after every new
    // channel has its power.
    if (any) {
        UpdateCheckReading();
    }
}

// A rate written while the channel is not under check changes nothing here; StartCheck reads the
// register itself when a check begins.
void SimMachine::CheckRateWritten(int index, int16_t rate) {
    Channel& channel = channels_[static_cast<size_t>(index)];
    if (channel.activity != Activity::Check) {
        return;
    }
    channel.power = std::clamp<int>(rate, 0, limits::kMaxPatternPower);
    UpdateCheckReading();
}

// All selected channels share one calibration clock. A second start during a run returns at once,
// since it would set that clock back to zero.
void SimMachine::StartCalibration() {
    if (calibrating_) {
        return;
    }
    bool any = false;
    for (int index = 0; index < limits::kChannelCount; ++index) {
        if (registers_.Word(reg::kChannelSelectRead + index) == 0 || !CanStart(index)) {
            continue;
        }
        Channel& channel = channels_[static_cast<size_t>(index)];
        channel.activity = Activity::Calibration;
        channel.step = 0;
        channel.elapsedMs = 0;
        channel.power = 0;
        any = true;
    }
    if (!any) {
        return;
    }
    calibrating_ = true;
    calibrationElapsedMs_ = 0;
    // The type is fixed for the whole run. ProgressCalibration chooses its step count and result
    // registers by it, so a later write to the active type cannot split the results over both
    // sets.
    calibrationType_ =
        std::clamp<int>(registers_.Word(reg::kActiveType), 0, limits::kTypeCount - 1);
    // ProgressCalibration writes just the steps reached so far; without this, later steps would
    // show the previous run's results until their turn came.
    if (calibrationType_ == 0) {
        registers_.SetWord(reg::kMeasuredIntensity, 0);
        registers_.SetWord(reg::kCalibrationIntensity0, 0);
    } else {
        for (int step = 0; step < limits::kTuningStepCount; ++step) {
            registers_.SetWord(reg::kStepIntensity + step, 0);
            registers_.SetWord(reg::kStepCalibIntensity + step, 0);
        }
    }
    // Passing no time puts the channels at the first step with 0 % output, and cannot end the run.
    ProgressCalibration(0);
}

// The sensor sees the mean output of the channels under check.
void SimMachine::UpdateCheckReading() {
    int sum = 0;
    int count = 0;
    for (const Channel& channel : channels_) {
        if (channel.activity == Activity::Check) {
            sum += channel.power;
            ++count;
        }
    }
    // Channels at 40 and 60 % have a mean of 50 and read 1000 before noise. With no channel under
    // check the register keeps its last reading.
    if (count > 0) {
        const double mean = static_cast<double>(sum) / count;
        registers_.SetWord(reg::kMeasuredIntensity, Noisy(mean * kFullScaleIntensity / 100.0));
    }
}

// The steps are calibrated one after the other in equal shares of the calibration time; the
// output of the step under calibration ramps up to the percent that gives its target (or to
// 100 % for a target beyond reach) and the sensor follows.
void SimMachine::ProgressCalibration(int64_t ms) {
    calibrationElapsedMs_ += ms;
    const bool single = calibrationType_ == 0;
    const int steps = single ? 1 : limits::kTuningStepCount;
    const int64_t share = kCalibrationTime.count() / steps;
    const int64_t elapsed = std::min<int64_t>(calibrationElapsedMs_, kCalibrationTime.count());
    // At the end of the time elapsed / share reaches the number of steps, one past the last, hence
    // the limit.
    const int current = static_cast<int>(std::min<int64_t>(elapsed / share, steps - 1));
    int currentPercent = 0;
    // Finished steps are written again at their full value, so a slice that crosses a step
    // boundary cannot leave one short of its target. Their measured values get new noise each
    // time.
    for (int step = 0; step <= current; ++step) {
        const double fraction = step < current
                                    ? 1.0
                                    : std::min(1.0, static_cast<double>(elapsed - share * step) /
                                                        static_cast<double>(share));
        const int target = single ? targets_.type0 : targets_.steps[static_cast<size_t>(step)];
        const int reachable = std::clamp(target, 0, kFullScaleIntensity);
        // For type 0 with a target of 1200, halfway at 2500 ms: 100 x 1200 / 2000 x 0.5 shows 30
        // %, and the sensor reads about 600.
        const double percent = 100.0 * reachable / kFullScaleIntensity * fraction;
        const int16_t shownPercent = ClampWord(std::lround(percent));
        const int16_t measured = Noisy(reachable * fraction);
        if (single) {
            registers_.SetWord(reg::kMeasuredIntensity, measured);
            registers_.SetWord(reg::kCalibrationIntensity0, shownPercent);
        } else {
            registers_.SetWord(reg::kStepIntensity + step, measured);
            registers_.SetWord(reg::kStepCalibIntensity + step, shownPercent);
        }
        currentPercent = shownPercent;
    }
    for (Channel& channel : channels_) {
        if (channel.activity == Activity::Calibration) {
            channel.step = current;
            channel.power = currentPercent;
        }
    }
    // The end is tested after the registers are written, so the last step has reached its full
    // value before the channels stop.
    if (calibrationElapsedMs_ >= kCalibrationTime.count()) {
        EndCalibration();
    }
}

void SimMachine::EndCalibration() {
    for (int index = 0; index < limits::kChannelCount; ++index) {
        if (channels_[static_cast<size_t>(index)].activity == Activity::Calibration) {
            StopChannel(index);
        }
    }
    calibrating_ = false;
}

// With 1 % noise a value of 1000 comes out between 990 and 1010. Zero stays exactly zero and uses
// no random number; the result is never negative, even with noise above 100 %.
int16_t SimMachine::Noisy(double value) {
    if (options_.noisePercent > 0.0 && value > 0.0) {
        std::uniform_real_distribution<double> spread(-options_.noisePercent,
                                                      options_.noisePercent);
        value *= 1.0 + spread(random_) / 100.0;
    }
    return ClampWord(std::max<int64_t>(0, std::llround(value)));
}

} // namespace kt70
