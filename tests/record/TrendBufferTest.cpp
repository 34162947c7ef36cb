// The trend's samples: what a snapshot gives, the bound of the buffer, the window of the last
// hour, a clock set back, the stretches offline, the lines drawn from the samples and the range
// of the temperature axis.

#include "record/TrendBuffer.h"
#include "record/TrendRuns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kt70 {
namespace {

using namespace std::chrono_literals;

const WallClock::time_point kStart = WallClock::time_point(std::chrono::hours(500000));

// A sample at `time` whose every channel shows `rate` and `temperature`, connected.
TrendSample Sample(WallClock::time_point time, int16_t rate = 50, int16_t temperature = 300) {
    TrendSample sample;
    sample.time = time;
    sample.rate.fill(rate);
    sample.temperature.fill(temperature);
    return sample;
}

// Samples every tick from `start` for `span`.
void Feed(TrendBuffer& buffer, WallClock::time_point start, WallClock::duration span) {
    for (auto t = start; t < start + span; t += TrendBuffer::kTick) {
        buffer.Add(Sample(t));
    }
}

TEST(TrendSampleOf, TakesPowerAndTemperaturesAndLeavesOutUnpluggedChannels) {
    MonitorSnapshot snapshot;
    snapshot.Rate = {100, 40, 0, 7};
    snapshot.Temperature = {253, 310, 999, -15};
    snapshot.StatusFlags[snapshot_flag::kConnected + 0] = 1;
    snapshot.StatusFlags[snapshot_flag::kConnected + 1] = 1;
    snapshot.StatusFlags[snapshot_flag::kConnected + 3] = 1;
    snapshot.TemperatureUnit = 1;

    const TrendSample sample = TrendSampleOf(kStart, snapshot);
    EXPECT_EQ(sample.time, kStart);
    EXPECT_EQ(sample.rate, (std::array<int16_t, 4>{100, 40, 0, 7}));
    EXPECT_EQ(sample.temperature[0], 253);
    EXPECT_EQ(sample.temperature[1], 310);
    EXPECT_FALSE(sample.temperature[2].has_value());
    EXPECT_EQ(sample.temperature[3], -15);
    EXPECT_EQ(sample.scale, TemperatureScale::Fahrenheit);
    snapshot.TemperatureUnit = 0;
    EXPECT_EQ(TrendSampleOf(kStart, snapshot).scale, TemperatureScale::Celsius);
}

TEST(TrendBuffer, KeepsTheLastHourAndNeverGrowsPastItsBound) {
    TrendBuffer buffer;
    size_t largest = 0;
    auto t = kStart;
    for (; t < kStart + 3h; t += TrendBuffer::kTick) {
        buffer.Add(Sample(t));
        largest = std::max(largest, buffer.Size());
    }
    const auto newest = t - TrendBuffer::kTick;
    EXPECT_LE(largest, TrendBuffer::kCapacity);
    EXPECT_EQ(buffer.Newest().time, newest);
    EXPECT_GE(buffer[0].time, newest - TrendBuffer::kWindow);
    // Every tick of the hour is there.
    EXPECT_EQ(buffer.Size(), 7201u);
    EXPECT_EQ(buffer.Bytes(), buffer.Size() * sizeof(TrendSample));
}

TEST(TrendBuffer, SamplesFasterThanTheTickAreBoundByCount) {
    TrendBuffer buffer;
    for (int i = 0; i < 30000; ++i) {
        buffer.Add(Sample(kStart + std::chrono::milliseconds(i)));
        ASSERT_LE(buffer.Size(), TrendBuffer::kCapacity) << i;
    }
    EXPECT_EQ(buffer.Size(), TrendBuffer::kCapacity);
    // The newest ones stay.
    EXPECT_EQ(buffer.Newest().time, kStart + 29999ms);
    EXPECT_EQ(buffer[0].time, kStart + std::chrono::milliseconds(30000 - TrendBuffer::kCapacity));
}

TEST(TrendBuffer, FindsTheStartOfEachSpan) {
    TrendBuffer buffer;
    Feed(buffer, kStart, 60min + 1s); // up to kStart + 60 min + 0.5 s
    const auto newest = buffer.Newest().time;
    for (const auto span : {1min, 10min, 60min}) {
        const size_t first = buffer.FirstFrom(newest - span);
        ASSERT_LT(first, buffer.Size());
        EXPECT_GE(buffer[first].time, newest - span);
        EXPECT_LT(buffer[first].time, newest - span + TrendBuffer::kTick);
        if (first > 0) {
            EXPECT_LT(buffer[first - 1].time, newest - span);
        }
        EXPECT_EQ(buffer.Size() - first, static_cast<size_t>(span / TrendBuffer::kTick) + 1);
    }
    EXPECT_EQ(buffer.FirstFrom(newest + 1ms), buffer.Size());
}

TEST(TrendBuffer, AClockSetBackDropsTheSamplesAfterTheNewTime) {
    struct Case {
        const char* name;
        WallClock::duration back; // from the newest sample
        size_t kept;              // of the 10 minutes before, the new sample not counted
    };
    const Case cases[] = {
        {"a second", 1s, 1200 - 2},
        {"a minute", 1min, 1200 - 120},
        {"two hours", 2h, 0},
    };
    for (const Case& c : cases) {
        TrendBuffer buffer;
        Feed(buffer, kStart, 10min);
        const auto back = buffer.Newest().time - c.back;
        buffer.Add(Sample(back, 77));
        EXPECT_EQ(buffer.Size(), c.kept + 1) << c.name;
        EXPECT_EQ(buffer.Newest().time, back) << c.name;
        EXPECT_EQ(buffer.Newest().rate[0], 77) << c.name;
        for (size_t i = 1; i < buffer.Size(); ++i) {
            ASSERT_LE(buffer[i - 1].time, buffer[i].time) << c.name << " at " << i;
        }
        // It goes on from there.
        buffer.Add(Sample(back + TrendBuffer::kTick));
        EXPECT_EQ(buffer.Size(), c.kept + 2) << c.name;
    }
}

TEST(TrendBuffer, AClockSetForwardLeavesOnlyTheLastHour) {
    TrendBuffer buffer;
    Feed(buffer, kStart, 10min);
    buffer.Add(Sample(kStart + 3h));
    EXPECT_EQ(buffer.Size(), 1u);
    buffer.Add(Sample(kStart + 3h + TrendBuffer::kTick));
    EXPECT_EQ(buffer.Size(), 2u);
}

// ---- Offline --------------------------------------------------------------------------------

TEST(TrendBuffer, AnOfflineMarkOpensAStretchThatTheNextStatusReadEnds) {
    TrendBuffer buffer;
    Feed(buffer, kStart, 10s);
    EXPECT_FALSE(buffer.IsOffline());
    const auto wentOffline = kStart + 10s + 200ms;
    buffer.AddOffline(wentOffline, "no reply");
    EXPECT_TRUE(buffer.IsOffline());
    // Offline already: a second mark neither moves the start nor changes the reason.
    buffer.AddOffline(wentOffline + 1s, "chosen");
    ASSERT_EQ(buffer.Offline().size(), 1u);
    EXPECT_EQ(buffer.Offline()[0].from, wentOffline);
    EXPECT_FALSE(buffer.Offline()[0].to.has_value());
    EXPECT_EQ(buffer.Offline()[0].reason, "no reply");

    buffer.Add(Sample(kStart + 40s));
    EXPECT_FALSE(buffer.IsOffline());
    EXPECT_EQ(buffer.Offline()[0].to, kStart + 40s);
    buffer.Add(Sample(kStart + 40s + TrendBuffer::kTick));
    EXPECT_EQ(buffer.Offline()[0].to, kStart + 40s);
    // The next mark opens a stretch of its own.
    buffer.AddOffline(kStart + 50s, "chosen");
    ASSERT_EQ(buffer.Offline().size(), 2u);
    EXPECT_EQ(buffer.Offline()[1].reason, "chosen");
    buffer.Clear();
    EXPECT_TRUE(buffer.Offline().empty());
    EXPECT_FALSE(buffer.IsOffline());
}

TEST(TrendBuffer, KeepsTheStretchesOfflineOfTheLastHourOnly) {
    TrendBuffer buffer;
    // Offline for 20 minutes from the start, then online for 70 minutes with a short stretch
    // offline after 30 of them.
    buffer.Add(Sample(kStart));
    buffer.AddOffline(kStart + 1s, "long");
    Feed(buffer, kStart + 20min, 30min);
    buffer.AddOffline(kStart + 50min, "short");
    Feed(buffer, kStart + 50min + 10s, 40min);
    const auto newest = buffer.Newest().time; // about 90 minutes after the start
    ASSERT_EQ(buffer.Offline().size(), 1u);
    EXPECT_EQ(buffer.Offline()[0].reason, "short");
    EXPECT_GE(*buffer.Offline()[0].to, newest - TrendBuffer::kWindow);

    // A stretch that began more than an hour ago but ended within it stays, and so does one that
    // is still open.
    TrendBuffer open;
    open.Add(Sample(kStart));
    open.AddOffline(kStart + 1s, "open");
    open.AddOffline(kStart + 3h, "later");
    ASSERT_EQ(open.Offline().size(), 1u);
    open.Add(Sample(kStart + 3h + 1s));
    ASSERT_EQ(open.Offline().size(), 1u);
    EXPECT_EQ(open.Offline()[0].from, kStart + 1s);
    EXPECT_EQ(open.Size(), 1u);
    open.Add(Sample(kStart + 4h + 2s));
    EXPECT_TRUE(open.Offline().empty());
}

TEST(TrendBuffer, StretchesOfflineAreBoundByCount) {
    TrendBuffer buffer;
    // Offline and back every millisecond: more stretches in a second than an hour of ticks.
    for (int i = 0; i < 2 * static_cast<int>(TrendBuffer::kCapacity); ++i) {
        buffer.AddOffline(kStart + std::chrono::milliseconds(2 * i), "again");
        buffer.Add(Sample(kStart + std::chrono::milliseconds(2 * i + 1)));
        ASSERT_LE(buffer.Offline().size(), TrendBuffer::kCapacity) << i;
    }
    EXPECT_EQ(buffer.Offline().size(), TrendBuffer::kCapacity);
    EXPECT_EQ(buffer.Offline().back().to, buffer.Newest().time);
}

TEST(TrendBuffer, AClockSetBackCutsTheStretchesOfflineAfterTheNewTime) {
    // Samples every tick for a minute, offline from 60 s to 90 s, samples again up to 100 s.
    const auto filled = [] {
        TrendBuffer buffer;
        Feed(buffer, kStart, 60s);
        buffer.AddOffline(kStart + 60s, "fault");
        Feed(buffer, kStart + 90s, 10s);
        return buffer;
    };
    struct Case {
        const char* name;
        bool mark;                  // a mark comes at the new time, else a sample
        WallClock::duration back;   // the new time, after kStart
        size_t stretches;           // stretches left
        WallClock::duration endsAt; // where the first one ends then, after kStart
        size_t samples;             // samples left, the new one counted
    };
    const Case cases[] = {
        {"a sample within the online time after it", false, 95s, 1, 90s, 132},
        {"a sample within the stretch", false, 75s, 1, 75s, 121},
        {"a sample before the stretch", false, 30s, 0, 0s, 62},
        {"a mark within the stretch", true, 75s, 2, 75s, 120},
        {"a mark before the stretch", true, 30s, 1, 0s, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrendBuffer buffer = filled();
        if (c.mark) {
            buffer.AddOffline(kStart + c.back, "back");
        } else {
            buffer.Add(Sample(kStart + c.back));
        }
        EXPECT_EQ(buffer.Size(), c.samples);
        ASSERT_EQ(buffer.Offline().size(), c.stretches);
        if (c.stretches == 0) {
            continue;
        }
        if (c.mark && c.stretches == 1) {
            // The stretch of the clock's old time line is gone; the new mark is open.
            EXPECT_EQ(buffer.Offline()[0].reason, "back");
            EXPECT_TRUE(buffer.IsOffline());
            continue;
        }
        EXPECT_EQ(buffer.Offline()[0].from, kStart + 60s);
        EXPECT_EQ(buffer.Offline()[0].to, kStart + c.endsAt);
        EXPECT_EQ(buffer.IsOffline(), c.mark);
    }
}

// ---- The lines ----------------------------------------------------------------------------

// The runs' lengths and the values of their points.
std::vector<std::vector<double>> Values(const std::vector<TrendRun>& runs) {
    std::vector<std::vector<double>> values;
    for (const TrendRun& run : runs) {
        values.emplace_back();
        for (const TrendPoint& p : run) {
            values.back().push_back(p.value);
        }
    }
    return values;
}

TEST(TrendRuns, GivesEverySampleOfAShortSpanInItsUnit) {
    TrendBuffer buffer;
    for (int i = 0; i < 5; ++i) {
        TrendSample s = Sample(kStart + i * TrendBuffer::kTick, static_cast<int16_t>(10 * i),
                               static_cast<int16_t>(250 + i));
        s.rate[1] = 99;
        buffer.Add(s);
    }
    const auto to = buffer.Newest().time;
    const auto rates = TrendRuns(buffer, 0, TrendQuantity::Rate, to - 1min, to, 300);
    EXPECT_EQ(Values(rates), (std::vector<std::vector<double>>{{0, 10, 20, 30, 40}}));
    EXPECT_EQ(Values(TrendRuns(buffer, 1, TrendQuantity::Rate, to - 1min, to, 300)),
              (std::vector<std::vector<double>>{{99, 99, 99, 99, 99}}));
    EXPECT_EQ(Values(TrendRuns(buffer, 3, TrendQuantity::Temperature, to - 1min, to, 300)),
              (std::vector<std::vector<double>>{{25.0, 25.1, 25.2, 25.3, 25.4}}));
    ASSERT_EQ(rates[0].size(), 5u);
    EXPECT_EQ(rates[0][4].time, to);
    // Samples outside the times asked for are left out.
    EXPECT_EQ(Values(TrendRuns(buffer, 0, TrendQuantity::Rate, kStart + 1s, kStart + 1500ms, 300)),
              (std::vector<std::vector<double>>{{20, 30}}));
}

TEST(TrendRuns, AnUnpluggedChannelAndAnOfflineStretchBreakTheLine) {
    TrendBuffer buffer;
    auto t = kStart;
    const auto add = [&](bool connected) {
        TrendSample s = Sample(t, 60, 400);
        if (!connected) {
            s.temperature[2].reset();
        }
        buffer.Add(s);
        t += TrendBuffer::kTick;
    };
    add(true);
    add(true);
    add(false); // the LED of CH3 unplugged
    add(false);
    add(true);
    t += 5s; // offline for a while
    add(true);
    add(true);
    const auto to = buffer.Newest().time;
    EXPECT_EQ(Values(TrendRuns(buffer, 2, TrendQuantity::Temperature, to - 1min, to, 300)),
              (std::vector<std::vector<double>>{{40, 40}, {40}, {40, 40}}));
    // The power of the same channel has no gap while its LED is out, only while offline.
    EXPECT_EQ(Values(TrendRuns(buffer, 2, TrendQuantity::Rate, to - 1min, to, 300)),
              (std::vector<std::vector<double>>{{60, 60, 60, 60, 60}, {60, 60}}));
}

TEST(TrendRuns, AMarkOfflineBreaksTheLineBetweenSamplesCloseInTime) {
    // Offline and online again within a tick: no gap in time, but the console was offline.
    TrendBuffer buffer;
    buffer.Add(Sample(kStart, 10));
    buffer.Add(Sample(kStart + 500ms, 20));
    buffer.AddOffline(kStart + 600ms, "chosen");
    buffer.Add(Sample(kStart + 1s, 30));
    buffer.Add(Sample(kStart + 1500ms, 40));
    const auto to = buffer.Newest().time;
    EXPECT_EQ(Values(TrendRuns(buffer, 0, TrendQuantity::Rate, to - 1min, to, 300)),
              (std::vector<std::vector<double>>{{10, 20}, {30, 40}}));
    // A stretch before the span asked for breaks nothing in it.
    EXPECT_EQ(Values(TrendRuns(buffer, 0, TrendQuantity::Rate, kStart + 1s, to, 300)),
              (std::vector<std::vector<double>>{{30, 40}}));
}

TEST(TrendOfflineBands, AreTheStretchesOfflineCutToTheSpan) {
    TrendBuffer buffer;
    buffer.Add(Sample(kStart));
    buffer.AddOffline(kStart + 10s, "before");
    buffer.Add(Sample(kStart + 20s));
    buffer.AddOffline(kStart + 50s, "across the start");
    buffer.Add(Sample(kStart + 70s));
    buffer.AddOffline(kStart + 80s, "inside");
    buffer.Add(Sample(kStart + 90s));
    buffer.AddOffline(kStart + 100s, "open");
    struct Case {
        const char* name;
        WallClock::duration from;
        WallClock::duration to;
        std::vector<std::string> reasons;
        std::vector<std::pair<WallClock::duration, WallClock::duration>> spans;
    };
    const Case cases[] = {
        {"to the newest",
         60s,
         120s,
         {"across the start", "inside", "open"},
         {{60s, 70s}, {80s, 90s}, {100s, 120s}}},
        {"ending before the open one",
         0s,
         95s,
         {"before", "across the start", "inside"},
         {{10s, 20s}, {50s, 70s}, {80s, 90s}}},
        {"between two", 21s, 49s, {}, {}},
        {"within one", 55s, 65s, {"across the start"}, {{55s, 65s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TrendBand> bands =
            TrendOfflineBands(buffer, kStart + c.from, kStart + c.to);
        ASSERT_EQ(bands.size(), c.reasons.size());
        for (size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].reason, c.reasons[i]);
            EXPECT_EQ(bands[i].from, kStart + c.spans[i].first) << i;
            EXPECT_EQ(bands[i].to, kStart + c.spans[i].second) << i;
        }
    }
}

TEST(TrendTemperatureRange, IsFixedUntilAValueLeavesItAndWidensByWholeSteps) {
    constexpr auto C = TemperatureScale::Celsius;
    constexpr auto F = TemperatureScale::Fahrenheit;
    constexpr double kNone = 1; // lowest above highest: no values
    struct Case {
        const char* name;
        TemperatureScale scale;
        double lowest;
        double highest;
        TrendAxisRange range;
    };
    const Case cases[] = {
        {"no values, C", C, kNone, 0, {0, 100, 20}},
        {"no values, F", F, kNone, 0, {32, 212, 36}},
        {"room temperature", C, 24.5, 25.3, {0, 100, 20}},
        {"at both ends", C, 0, 100, {0, 100, 20}},
        {"warm LEDs, F", F, 75.2, 185, {32, 212, 36}},
        {"a tenth above", C, 25, 100.1, {0, 120, 20}},
        {"below freezing", C, -3, 60, {-20, 100, 20}},
        {"both sides", C, -25.5, 141, {-40, 160, 20}},
        {"above, F", F, 80, 213, {32, 248, 36}},
        {"below, F", F, 31.9, 100, {-4, 212, 36}},
        // Eleven lines at most: the steps grow.
        {"far above", C, 20, 300, {0, 320, 40}},
        {"the register's end", C, -3276.8, 3276.7, {-4000, 4000, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrendAxisRange range = TrendTemperatureRange(c.scale, c.lowest, c.highest);
        EXPECT_DOUBLE_EQ(range.lowest, c.range.lowest);
        EXPECT_DOUBLE_EQ(range.highest, c.range.highest);
        EXPECT_DOUBLE_EQ(range.step, c.range.step);
        EXPECT_LE(range.Ticks(), kTrendMaxTicks);
        EXPECT_EQ(range.Ticks(), static_cast<int>((range.highest - range.lowest) / range.step) + 1);
    }
}

TEST(TrendRuns, DrawsEveryTemperatureInTheScaleOfTheNewestSample) {
    // 25.0 and 30.0 degrees C, then the controller switched to F: 86.0 and 95.0, then back to C.
    struct Step {
        TemperatureScale scale;
        int16_t tenths;
    };
    const Step steps[] = {{TemperatureScale::Celsius, 250},
                          {TemperatureScale::Celsius, 300},
                          {TemperatureScale::Fahrenheit, 860},
                          {TemperatureScale::Fahrenheit, 950},
                          {TemperatureScale::Celsius, 350}};
    TrendBuffer buffer;
    for (size_t i = 0; i < std::size(steps); ++i) {
        TrendSample s =
            Sample(kStart + static_cast<int>(i) * TrendBuffer::kTick, 50, steps[i].tenths);
        s.scale = steps[i].scale;
        buffer.Add(s);
    }
    struct Case {
        size_t newest; // the last sample the trend ends at
        TemperatureScale scale;
        std::vector<double> values;
    };
    const Case cases[] = {
        {1, TemperatureScale::Celsius, {25.0, 30.0}},
        {3, TemperatureScale::Fahrenheit, {77.0, 86.0, 86.0, 95.0}},
        {4, TemperatureScale::Celsius, {25.0, 30.0, 30.0, 35.0, 35.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newest);
        const auto to = buffer[c.newest].time;
        EXPECT_EQ(TrendScaleAt(buffer, to), c.scale);
        const auto runs =
            TrendRuns(buffer, 0, TrendQuantity::Temperature, to - 1min, to, 300, c.scale);
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(runs[0].size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_NEAR(runs[0][i].value, c.values[i], 1e-9) << i;
        }
    }
    EXPECT_EQ(TrendScaleAt(TrendBuffer(), kStart), TemperatureScale::Celsius);
    // A trend ending before the first sample has no scale of its own either.
    EXPECT_EQ(TrendScaleAt(buffer, kStart - 1s), TemperatureScale::Celsius);
}

TEST(TrendRuns, AnHourIsThinnedToTheBucketsAndKeepsItsPeaks) {
    TrendBuffer buffer;
    auto t = kStart;
    for (int i = 0; i < 7200; ++i, t += TrendBuffer::kTick) {
        // A sawtooth between 0 and 99, one tooth every 50 s.
        buffer.Add(Sample(t, static_cast<int16_t>(i % 100)));
    }
    const auto to = buffer.Newest().time;
    const size_t buckets = 300;
    const auto runs = TrendRuns(buffer, 0, TrendQuantity::Rate, to - 60min, to, buckets);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_LE(runs[0].size(), 2 * buckets + 2);
    EXPECT_GE(runs[0].size(), buckets);
    double low = 100;
    double high = -1;
    for (size_t i = 0; i < runs[0].size(); ++i) {
        low = std::min(low, runs[0][i].value);
        high = std::max(high, runs[0][i].value);
        if (i > 0) {
            ASSERT_LT(runs[0][i - 1].time, runs[0][i].time) << i;
        }
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 99);
    EXPECT_EQ(runs[0].back().time, to);
}

} // namespace
} // namespace kt70
