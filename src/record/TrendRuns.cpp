/*
 * Turns the buffer's samples into what a chart draws: thinned line runs, offline bands and a
 * temperature axis. TrendRuns walks the samples once, collecting them in a Bucket that keeps the
 * lowest and highest point, and moves that into the current run whenever the time bucket changes
 * or the line breaks. TrendScaleAt picks the scale a caller can pass to TrendRuns and
 * TrendTemperatureRange so that line and axis agree.
 */
#include "TrendRuns.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kt70 {
namespace {

std::optional<double> ValueOf(const TrendSample& sample, size_t channel, TrendQuantity quantity,
                              TemperatureScale scale) {
    if (quantity == TrendQuantity::Rate) {
        return sample.rate[channel];
    }
    if (const auto& t = sample.temperature[channel]) {
        return ConvertTemperature(*t / 10.0, sample.scale, scale);
    }
    return std::nullopt;
}

// The lowest and highest point of one bucket of a run.
struct Bucket {
    long long index = -1;
    TrendPoint low;
    TrendPoint high;

    void Take(long long bucket, const TrendPoint& point) {
        if (bucket != index) {
            index = bucket;
            low = high = point;
        } else if (point.value < low.value) {
            low = point;
        } else if (point.value > high.value) {
            high = point;
        }
    }
    void FlushTo(TrendRun& run) {
        if (index < 0) {
            return;
        }
        const bool lowFirst = low.time <= high.time;
        run.push_back(lowFirst ? low : high);
        // A bucket holding a single sample has the same point at both ends and writes it once.
        if (low.time != high.time) {
            run.push_back(lowFirst ? high : low);
        }
        index = -1;
    }
};

} // namespace

TemperatureScale TrendScaleAt(const TrendBuffer& buffer, WallClock::time_point to) {
    // FirstFrom finds the first sample at or after a time, so asking one clock tick later gives
    // the first one past `to`. The one before it is the newest that counts.
    const size_t after = buffer.FirstFrom(to + WallClock::duration(1));
    return after > 0 ? buffer[after - 1].scale : TemperatureScale::Celsius;
}

std::vector<TrendRun> TrendRuns(const TrendBuffer& buffer, size_t channel, TrendQuantity quantity,
                                WallClock::time_point from, WallClock::time_point to,
                                size_t buckets, TemperatureScale scale) {
    std::vector<TrendRun> runs;
    if (channel >= 4 || to < from) {
        return runs;
    }
    // The width is at least one clock tick, because the index below divides by it; `from` equal to
    // `to` would otherwise give zero. The division rounds down, so one bucket more than asked can
    // appear: 10 ticks in 3 buckets gives width 3, and a sample at tick 10 gets index 3, the
    // fourth.
    const auto width = std::max<WallClock::duration>(
        (to - from) / static_cast<long long>(std::max<size_t>(buckets, 1)), WallClock::duration(1));
    TrendRun run;
    Bucket bucket;
    std::optional<WallClock::time_point> previous;
    // The next stretch offline that could fall between two samples of the span.
    const std::deque<TrendOffline>& offline = buffer.Offline();
    const size_t first = buffer.FirstFrom(from);
    // Skips stretches that began before the first sample of the span, since they cannot lie
    // between two of its samples.
    auto wentOffline =
        std::partition_point(offline.begin(), offline.end(), [&](const TrendOffline& o) {
            return first < buffer.Size() && o.from < buffer[first].time;
        });
    const auto endRun = [&] {
        bucket.FlushTo(run);
        if (!run.empty()) {
            runs.push_back(std::move(run));
            run = TrendRun();
        }
    };
    for (size_t i = first; i < buffer.Size() && buffer[i].time <= to; ++i) {
        const TrendSample& sample = buffer[i];
        bool offlineBetween = false;
        // Moves past each stretch that began up to this sample, even if the channel has no value
        // here, so a stretch breaks the line once at most.
        while (wentOffline != offline.end() && wentOffline->from <= sample.time) {
            offlineBetween = true;
            ++wentOffline;
        }
        if (previous && (offlineBetween || sample.time - *previous > kTrendMaxStep)) {
            endRun();
        }
        previous = sample.time;
        const std::optional<double> value = ValueOf(sample, channel, quantity, scale);
        if (!value) {
            endRun();
            continue;
        }
        // Not negative, since the walk starts at the first sample at or after `from`; that keeps
        // it apart from the empty mark -1.
        const long long index = (sample.time - from) / width;
        if (index != bucket.index) {
            bucket.FlushTo(run);
        }
        bucket.Take(index, TrendPoint{sample.time, *value});
    }
    endRun();
    return runs;
}

std::vector<TrendBand> TrendOfflineBands(const TrendBuffer& buffer, WallClock::time_point from,
                                         WallClock::time_point to) {
    std::vector<TrendBand> bands;
    for (const TrendOffline& o : buffer.Offline()) {
        const WallClock::time_point end = o.to.value_or(to);
        // A stretch that only touches an edge of the span is kept and gives a band of zero length.
        if (o.from > to || end < from) {
            continue;
        }
        bands.push_back(TrendBand{std::max(o.from, from), std::min(end, to), o.reason});
    }
    return bands;
}

int TrendAxisRange::Ticks() const {
    // Counts both end lines: 0..100 with step 20 gives 5 + 1 = 6. Rounding absorbs small floating
    // point errors in the quotient.
    return step > 0 ? static_cast<int>(std::lround((highest - lowest) / step)) + 1 : 2;
}

TrendAxisRange TrendTemperatureRange(TemperatureScale scale, double lowest, double highest) {
    const bool fahrenheit = scale == TemperatureScale::Fahrenheit;
    const double fixedLowest = fahrenheit ? 32 : 0;
    const double fixedHighest = fahrenheit ? 212 : 100;
    const double fixedStep = fahrenheit ? 36 : 20;
    if (lowest > highest || !std::isfinite(lowest) || !std::isfinite(highest)) {
        lowest = fixedLowest;
        highest = fixedHighest;
    }
    lowest = std::min(lowest, fixedLowest);
    highest = std::max(highest, fixedHighest);
    // Whole steps from the fixed low end, so the fixed range's lines stay where they are.
    TrendAxisRange range;
    // Temperatures are tenths in 16 bits: a few thousand degrees at most, far below the bound.
    for (double factor = 1; factor <= 1e6; factor *= 10) {
        // Celsius values -5..130 at step 20 widen to -20..140, which is 9 lines and fits. For
        // 0..300, step 20 needs 16 lines, so step 40 is tried next and gives 0..320 with 9.
        for (double grow : {1.0, 2.0, 5.0}) {
            range.step = fixedStep * factor * grow;
            range.lowest =
                fixedLowest - std::ceil((fixedLowest - lowest) / range.step) * range.step;
            range.highest =
                fixedLowest + std::ceil((highest - fixedLowest) / range.step) * range.step;
            if (range.Ticks() <= kTrendMaxTicks) {
                return range;
            }
        }
    }
    // Reached when no step tried was large enough: the bare range with a line at each end.
    return TrendAxisRange{lowest, highest, highest - lowest};
}

} // namespace kt70
