#include "TrendBuffer.h"

#include <algorithm>

namespace kt70 {

TrendSample TrendSampleOf(WallClock::time_point time, const MonitorSnapshot& snapshot) {
    TrendSample sample;
    sample.time = time;
    sample.scale =
        snapshot.TemperatureUnit != 0 ? TemperatureScale::Fahrenheit : TemperatureScale::Celsius;
    for (size_t ch = 0; ch < 4; ++ch) {
        sample.rate[ch] = snapshot.Rate[ch];
        if (snapshot.StatusFlags[snapshot_flag::kConnected + ch] != 0) {
            sample.temperature[ch] = snapshot.Temperature[ch];
        }
    }
    return sample;
}

void TrendBuffer::Add(const TrendSample& sample) {
    // Samples from after the new one's time: the clock went back past them.
    while (!samples_.empty() && samples_.back().time > sample.time) {
        samples_.pop_back();
    }
    samples_.push_back(sample);
    const WallClock::time_point oldest = sample.time - kWindow;
    while (samples_.size() > kCapacity || samples_.front().time < oldest) {
        samples_.pop_front();
    }
}

size_t TrendBuffer::FirstFrom(WallClock::time_point time) const {
    const auto first = std::partition_point(samples_.begin(), samples_.end(),
                                            [time](const TrendSample& s) { return s.time < time; });
    return static_cast<size_t>(first - samples_.begin());
}

} // namespace kt70
