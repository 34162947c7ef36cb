// The trend's samples: what a snapshot gives, the bound of the buffer, the window of the last
// hour, a clock set back, and the lines drawn from the samples.

#include "record/TrendBuffer.h"
#include "record/TrendRuns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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
