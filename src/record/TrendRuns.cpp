#include "TrendRuns.h"

#include <algorithm>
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
        if (low.time != high.time) {
            run.push_back(lowFirst ? high : low);
        }
        index = -1;
    }
};

} // namespace

TemperatureScale TrendScaleAt(const TrendBuffer& buffer, WallClock::time_point to) {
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
    const auto width = std::max<WallClock::duration>(
        (to - from) / static_cast<long long>(std::max<size_t>(buckets, 1)), WallClock::duration(1));
    TrendRun run;
    Bucket bucket;
    std::optional<WallClock::time_point> previous;
    const auto endRun = [&] {
        bucket.FlushTo(run);
        if (!run.empty()) {
            runs.push_back(std::move(run));
            run = TrendRun();
        }
    };
    for (size_t i = buffer.FirstFrom(from); i < buffer.Size() && buffer[i].time <= to; ++i) {
        const TrendSample& sample = buffer[i];
        if (previous && sample.time - *previous > kTrendMaxStep) {
            endRun();
        }
        previous = sample.time;
        const std::optional<double> value = ValueOf(sample, channel, quantity, scale);
        if (!value) {
            endRun();
            continue;
        }
        const long long index = (sample.time - from) / width;
        if (index != bucket.index) {
            bucket.FlushTo(run);
        }
        bucket.Take(index, TrendPoint{sample.time, *value});
    }
    endRun();
    return runs;
}

} // namespace kt70
