#pragma once

#include "comm/MonitorSnapshot.h"
#include "model/DeviceUnits.h"
#include "record/RecordTime.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace kt70 {

/// What the trend keeps of one status read: per channel the UV power and the LED temperature.
struct TrendSample {
    WallClock::time_point time;
    std::array<int16_t, 4> rate{}; ///< UV power, percent
    /// LED temperature x 10 in the sample's scale; none while the channel's LED is unplugged.
    std::array<std::optional<int16_t>, 4> temperature{};
    /// What the controller counted the temperatures in when it was read; the trend converts
    /// them to the scale it shows.
    TemperatureScale scale = TemperatureScale::Celsius;
};

/// The trend's part of a snapshot read at `time`.
TrendSample TrendSampleOf(WallClock::time_point time, const MonitorSnapshot& snapshot);

/// The samples of the last hour, oldest first, in a bounded buffer: a sample more than kWindow
/// older than the newest goes, and never more than kCapacity are kept, however fast samples come.
///
/// The samples stay in the order of their times. A sample stamped earlier than the newest one
/// (the system clock was set back) drops the samples stamped later than it: they belong to a
/// time line the clock has left, and the trend goes on from the new sample.
class TrendBuffer {
public:
    static constexpr std::chrono::minutes kWindow{60};
    static constexpr std::chrono::milliseconds kTick{500};
    /// An hour of monitor ticks and some room for ticks that come early.
    static constexpr size_t kCapacity = 7200 + 480;

    void Add(const TrendSample& sample);
    void Clear() { samples_.clear(); }

    size_t Size() const { return samples_.size(); }
    bool Empty() const { return samples_.empty(); }
    /// The i-th sample, 0 the oldest.
    const TrendSample& operator[](size_t i) const { return samples_[i]; }
    const TrendSample& Newest() const { return samples_.back(); }

    /// The index of the first sample at or after `time` (Size() when there is none).
    size_t FirstFrom(WallClock::time_point time) const;

    /// The bytes the samples take.
    size_t Bytes() const { return samples_.size() * sizeof(TrendSample); }

private:
    std::deque<TrendSample> samples_;
};

} // namespace kt70
