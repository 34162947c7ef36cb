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
#include <string>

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

/// A stretch of time the console was offline: from the moment it went offline to the next status
/// read, with the reason it gave.
struct TrendOffline {
    WallClock::time_point from;
    /// The next status read; none while the console is still offline.
    std::optional<WallClock::time_point> to;
    std::string reason; ///< UTF-8
};

/// The samples of the last hour, oldest first, in a bounded buffer: a sample more than kWindow
/// older than the newest goes, and never more than kCapacity are kept, however fast samples come.
/// Beside them the stretches the console was offline, bounded the same way: a stretch that ended
/// more than kWindow before the newest time goes, and never more than kCapacity are kept (each
/// one ends at a status read, so an hour holds no more of them than of samples).
///
/// The samples and stretches stay in the order of their times. A sample or an offline mark
/// stamped earlier than the newest time (the system clock was set back) drops what was stamped
/// later than it: that belongs to a time line the clock has left, and the trend goes on from the
/// new time. A stretch that began before the new time and ended after it ends at the new time.
class TrendBuffer {
public:
    static constexpr std::chrono::minutes kWindow{60};
    static constexpr std::chrono::milliseconds kTick{500};
    /// An hour of monitor ticks and some room for ticks that come early.
    static constexpr size_t kCapacity = 7200 + 480;

    /// Adds a status read; it ends the stretch offline, if one is open.
    void Add(const TrendSample& sample);
    /// Marks that the console went offline at `time` for `reason`. While the console is offline
    /// already (no status read since the last mark) the mark changes nothing.
    void AddOffline(WallClock::time_point time, std::string reason);
    void Clear() {
        samples_.clear();
        offline_.clear();
    }

    size_t Size() const { return samples_.size(); }
    bool Empty() const { return samples_.empty(); }
    /// The i-th sample, 0 the oldest.
    const TrendSample& operator[](size_t i) const { return samples_[i]; }
    const TrendSample& Newest() const { return samples_.back(); }

    /// The index of the first sample at or after `time` (Size() when there is none).
    size_t FirstFrom(WallClock::time_point time) const;

    /// The bytes the samples take.
    size_t Bytes() const { return samples_.size() * sizeof(TrendSample); }

    /// The stretches offline, oldest first; at most the last one is still open.
    const std::deque<TrendOffline>& Offline() const { return offline_; }
    /// Whether the console is offline: a mark has come and no status read since.
    bool IsOffline() const { return !offline_.empty() && !offline_.back().to; }

private:
    /// Drops what was stamped after `time`, and ends there a stretch that reaches past it.
    void CutAfter(WallClock::time_point time);
    /// Drops what is older than the window before `newest`, and what is beyond the capacity.
    void Trim(WallClock::time_point newest);

    std::deque<TrendSample> samples_;
    std::deque<TrendOffline> offline_;
};

} // namespace kt70
