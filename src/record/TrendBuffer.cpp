/*
 * Keeps a sliding window of trend samples and offline stretches in two deques, both ordered by
 * time. Add and AddOffline work alike: CutAfter first drops what lies after the new time, then the
 * entry goes in at the back, then Trim removes old entries from the front. That order keeps the
 * deques sorted, which FirstFrom's binary search relies on.
 */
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
    CutAfter(sample.time);
    // Tested after CutAfter, which may have dropped the open stretch; then there is nothing left
    // to close.
    if (IsOffline()) {
        offline_.back().to = sample.time;
    }
    samples_.push_back(sample);
    Trim(sample.time);
}

void TrendBuffer::AddOffline(WallClock::time_point time, std::string reason) {
    CutAfter(time);
    if (!IsOffline()) {
        offline_.push_back(TrendOffline{time, std::nullopt, std::move(reason)});
    }
    Trim(time);
}

void TrendBuffer::CutAfter(WallClock::time_point time) {
    // The clock went back past these.
    while (!samples_.empty() && samples_.back().time > time) {
        samples_.pop_back();
    }
    // A stretch that began exactly at the new time stays, as does a sample with that time.
    while (!offline_.empty() && offline_.back().from > time) {
        offline_.pop_back();
    }
    // The status read that ended it is gone: the stretch lasted at least until the new time.
    if (!offline_.empty() && offline_.back().to && *offline_.back().to > time) {
        offline_.back().to = time;
    }
}

void TrendBuffer::Trim(WallClock::time_point newest) {
    const WallClock::time_point oldest = newest - kWindow;
    while (!samples_.empty() && (samples_.size() > kCapacity || samples_.front().time < oldest)) {
        samples_.pop_front();
    }
    // A stretch still open has no end to compare, so age does not remove it; the capacity limit
    // still can.
    while (!offline_.empty() && (offline_.size() > kCapacity ||
                                 (offline_.front().to && *offline_.front().to < oldest))) {
        offline_.pop_front();
    }
}

size_t TrendBuffer::FirstFrom(WallClock::time_point time) const {
    const auto first = std::partition_point(samples_.begin(), samples_.end(),
                                            [time](const TrendSample& s) { return s.time < time; });
    return static_cast<size_t>(first - samples_.begin());
}

} // namespace kt70
