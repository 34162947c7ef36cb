#pragma once

#include "record/TrendBuffer.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace kt70 {

/// One point of a trend line: a time and a value in the unit shown (percent, degrees of the
/// scale shown).
struct TrendPoint {
    WallClock::time_point time;
    double value = 0;
};
/// An unbroken stretch of a trend line.
using TrendRun = std::vector<TrendPoint>;

enum class TrendQuantity {
    Rate,        ///< UV power, percent
    Temperature, ///< LED temperature, degrees
};

/// The scale the temperatures of a trend ending at `to` are shown in: that of the newest sample
/// at or before `to`, so the axis follows the controller's TEMP setting; Celsius without one.
TemperatureScale TrendScaleAt(const TrendBuffer& buffer, WallClock::time_point to);

/// Samples further apart than this are not joined by a line: the console was offline between.
inline constexpr std::chrono::seconds kTrendMaxStep{2};

/// The line of one channel's quantity over the samples from `from` to `to`, as unbroken runs. A
/// run ends where the channel has no temperature (its LED is unplugged), where the console went
/// offline between two samples and where the samples are more than kTrendMaxStep apart. The time
/// from `from` to `to` is cut into `buckets` equal parts; of the samples of a run in one part only
/// the lowest and the highest value are kept (in their order), so the line holds at most about 2 x
/// `buckets` points however many samples there are, and keeps its peaks. Temperatures are given in
/// degrees of `scale`, whatever scale each sample was counted in, so one line never mixes two.
std::vector<TrendRun> TrendRuns(const TrendBuffer& buffer, size_t channel, TrendQuantity quantity,
                                WallClock::time_point from, WallClock::time_point to,
                                size_t buckets, TemperatureScale scale = TemperatureScale::Celsius);

/// A stretch offline as the trend shows it.
struct TrendBand {
    WallClock::time_point from;
    WallClock::time_point to;
    std::string reason;
};

/// The stretches the console was offline that overlap `from`..`to`, cut to it, oldest first; one
/// still open reaches `to`.
std::vector<TrendBand> TrendOfflineBands(const TrendBuffer& buffer, WallClock::time_point from,
                                         WallClock::time_point to);

/// The range of a value axis and the distance of its labelled lines.
struct TrendAxisRange {
    double lowest = 0;
    double highest = 0;
    double step = 0;
    int Ticks() const;
};

/// The temperature axis: 0..100 degrees C with a line every 20, or the same stretch in F (32..212
/// with a line every 36), so switching the scale moves no line. It stays so while the values
/// shown (`lowest`..`highest`; none when `lowest` > `highest`) fit; a value beyond it widens it
/// by whole steps on that side, and the steps grow (2, 5, 10 ... times) when more than
/// kTrendMaxTicks lines would be needed. Once the values fit again it is the fixed range again.
TrendAxisRange TrendTemperatureRange(TemperatureScale scale, double lowest, double highest);
inline constexpr int kTrendMaxTicks = 11;

} // namespace kt70
