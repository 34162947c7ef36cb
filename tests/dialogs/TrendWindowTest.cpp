// The trend window: the lines of the samples appended, the span, the pause, a gap where an LED
// is unplugged, the unit of the temperature axis, the texts of the language file.

#include "TrendWindow.h"
#include "model/Language.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace kt70 {
namespace {

using namespace std::chrono_literals;

const LanguageFile kEnglish{KT70_SOURCE_DIR "/lang/BrivonKT70.en.lng"};
const LanguageFile kJapanese{KT70_SOURCE_DIR "/lang/BrivonKT70.lng"};

const WallClock::time_point kStart = WallClock::time_point(std::chrono::hours(500000));

int64_t Msecs(WallClock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Every channel connected, CH n at power 10 n and n x 10 + 20 degrees (x 10).
MonitorSnapshot Snapshot() {
    MonitorSnapshot s;
    for (size_t ch = 0; ch < 4; ++ch) {
        s.StatusFlags[snapshot_flag::kConnected + ch] = 1;
        s.Rate[ch] = static_cast<int16_t>(10 * (ch + 1));
        s.Temperature[ch] = static_cast<int16_t>(100 * (ch + 1) + 200);
    }
    return s;
}

class TrendWindowTest : public ::testing::Test {
protected:
    TrendWindowTest() : window(nullptr, kEnglish) { window.show(); }

    // Appends `count` ticks of `snapshot` from `time` on and lets the window draw.
    void Feed(int count, const MonitorSnapshot& snapshot = Snapshot()) {
        for (int i = 0; i < count; ++i, time += TrendBuffer::kTick) {
            window.Append(time, snapshot);
        }
        QCoreApplication::processEvents();
    }
    WallClock::time_point Newest() const { return time - TrendBuffer::kTick; }

    frmTrend window;
    WallClock::time_point time = kStart;
};

TEST_F(TrendWindowTest, DrawsEveryChannelsPowerAndTemperature) {
    Feed(10);
    for (size_t ch = 0; ch < 4; ++ch) {
        for (const TrendTrace* trace : {&window.PowerTrace(ch), &window.TemperatureTrace(ch)}) {
            EXPECT_EQ(trace->PointCount(), 10) << "CH" << ch + 1;
            EXPECT_EQ(trace->RunCount(), 1u) << "CH" << ch + 1;
            ASSERT_TRUE(trace->Last().has_value());
            EXPECT_EQ(trace->Last()->x(), static_cast<double>(Msecs(Newest())));
        }
        EXPECT_EQ(window.PowerTrace(ch).Last()->y(), 10.0 * static_cast<double>(ch + 1));
        EXPECT_EQ(window.TemperatureTrace(ch).Last()->y(), 10.0 * static_cast<double>(ch + 1) + 20);
    }
    // The temperature axis takes in every line.
    EXPECT_LE(window.axsTemperature->min(), 30);
    EXPECT_GE(window.axsTemperature->max(), 60);
    EXPECT_EQ(window.axsPower->min(), 0);
    EXPECT_EQ(window.axsPower->max(), 100);
}

TEST_F(TrendWindowTest, TheSpanSetsTheTimeAxis) {
    Feed(3);
    struct Case {
        std::chrono::minutes span;
        const char* format;
    };
    const Case cases[] = {{10min, "HH:mm:ss"}, {60min, "HH:mm"}, {1min, "HH:mm:ss"}};
    for (const Case& c : cases) {
        window.SetSpan(c.span);
        EXPECT_EQ(window.Span(), c.span);
        for (const QDateTimeAxis* axis : {window.axsPowerTime, window.axsTemperatureTime}) {
            EXPECT_EQ(axis->max().toMSecsSinceEpoch(), Msecs(Newest())) << c.span.count();
            EXPECT_EQ(axis->min().toMSecsSinceEpoch(), Msecs(Newest() - c.span)) << c.span.count();
            EXPECT_EQ(axis->format(), QString::fromLatin1(c.format)) << c.span.count();
        }
    }
}

TEST_F(TrendWindowTest, ShowsOnlyTheSamplesOfTheSpanAndThinsAnHour) {
    Feed(7200);
    struct Case {
        std::chrono::minutes span;
        qsizetype lowest;
        qsizetype highest;
    };
    const Case cases[] = {
        {1min, 121, 121},
        {10min, 300, 2 * frmTrend::kBuckets + 2},
        {60min, 300, 2 * frmTrend::kBuckets + 2},
    };
    for (const Case& c : cases) {
        window.SetSpan(c.span);
        const qsizetype points = window.PowerTrace(0).PointCount();
        EXPECT_GE(points, c.lowest) << c.span.count();
        EXPECT_LE(points, c.highest) << c.span.count();
        EXPECT_EQ(window.PowerTrace(0).Last()->x(), static_cast<double>(Msecs(Newest())));
    }
}

TEST_F(TrendWindowTest, ALongSpanIsDrawnOncePerBucketOfTime) {
    window.SetSpan(60min);
    Feed(1);
    const double first = static_cast<double>(Msecs(Newest()));
    EXPECT_EQ(window.PowerTrace(0).Last()->x(), first);
    // An hour in 300 buckets: 12 s, 24 ticks.
    Feed(23);
    EXPECT_EQ(window.PowerTrace(0).Last()->x(), first);
    Feed(1);
    EXPECT_EQ(window.PowerTrace(0).Last()->x(), static_cast<double>(Msecs(Newest())));
    EXPECT_EQ(window.axsPowerTime->max().toMSecsSinceEpoch(), Msecs(Newest()));
}

TEST_F(TrendWindowTest, APauseHoldsTheChartsWhileTheSamplesKeepComing) {
    Feed(4);
    window.btnPause->click();
    EXPECT_TRUE(window.Paused());
    const auto heldEnd = window.axsPowerTime->max();
    MonitorSnapshot changed = Snapshot();
    changed.Rate[0] = 77;
    Feed(6, changed);
    EXPECT_EQ(window.Buffer().Size(), 10u);
    EXPECT_EQ(window.PowerTrace(0).PointCount(), 4);
    EXPECT_EQ(window.PowerTrace(0).Last()->y(), 10);
    EXPECT_EQ(window.axsPowerTime->max(), heldEnd);

    window.btnPause->click();
    EXPECT_FALSE(window.Paused());
    EXPECT_EQ(window.PowerTrace(0).PointCount(), 10);
    EXPECT_EQ(window.PowerTrace(0).Last()->y(), 77);
    EXPECT_EQ(window.axsPowerTime->max().toMSecsSinceEpoch(), Msecs(Newest()));
}

TEST_F(TrendWindowTest, ASpanChosenWhilePausedEndsWhereThePauseBegan) {
    Feed(4);
    window.SetPaused(true);
    const auto heldEnd = window.axsPowerTime->max();
    MonitorSnapshot changed = Snapshot();
    changed.Rate[0] = 77;
    Feed(6, changed);
    window.SetSpan(10min);
    EXPECT_TRUE(window.btnPause->isChecked());
    EXPECT_EQ(window.axsPowerTime->max(), heldEnd);
    EXPECT_EQ(window.axsPowerTime->min(), heldEnd.addSecs(-600));
    EXPECT_EQ(window.PowerTrace(0).Last()->y(), 10);
    window.SetPaused(false);
    EXPECT_EQ(window.PowerTrace(0).Last()->y(), 77);
}

TEST_F(TrendWindowTest, AHiddenWindowKeepsTheSamplesAndDrawsThemWhenShown) {
    window.hide();
    Feed(5);
    EXPECT_EQ(window.Buffer().Size(), 5u);
    EXPECT_EQ(window.PowerTrace(1).PointCount(), 0);
    window.show();
    EXPECT_EQ(window.PowerTrace(1).PointCount(), 5);
}

TEST_F(TrendWindowTest, AnUnpluggedLedLeavesAGapInItsTemperatureOnly) {
    MonitorSnapshot unplugged = Snapshot();
    unplugged.StatusFlags[snapshot_flag::kConnected + 2] = 0;
    unplugged.Temperature[2] = 0;
    Feed(3);
    Feed(2, unplugged);
    Feed(4);
    const TrendTrace& temperature = window.TemperatureTrace(2);
    EXPECT_EQ(temperature.RunCount(), 2u);
    EXPECT_EQ(temperature.PointCount(), 7);
    // No point at 0 where the LED was out.
    EXPECT_GE(window.axsTemperature->min(), 0);
    EXPECT_EQ(window.PowerTrace(2).RunCount(), 1u);
    EXPECT_EQ(window.PowerTrace(2).PointCount(), 9);
    EXPECT_EQ(window.TemperatureTrace(1).RunCount(), 1u);
    // The second run has no name in the legend: the channel is named once.
    QCoreApplication::processEvents();
    const QList<QLegendMarker*> markers = window.chtTemperature->chart()->legend()->markers();
    EXPECT_EQ(markers.size(), 5);
    const auto shown = std::count_if(markers.begin(), markers.end(),
                                     [](const QLegendMarker* m) { return m->isVisible(); });
    EXPECT_EQ(shown, 4);
}

TEST_F(TrendWindowTest, DrawsEveryTemperatureInTheUnitOfTheNewestSample) {
    // CH1 at 25.0 degrees C, then TEMP switched to F: the controller counts the same 77.0.
    MonitorSnapshot celsius = Snapshot();
    celsius.Temperature[0] = 250;
    MonitorSnapshot fahrenheit = celsius;
    fahrenheit.TemperatureUnit = 1;
    fahrenheit.Temperature[0] = 770;
    // The values of CH1's temperature line.
    const auto drawn = [this] {
        std::vector<double> values;
        for (const QPointF& p : window.TemperatureTrace(0).Legend()->points()) {
            values.push_back(p.y());
        }
        return values;
    };
    struct Step {
        int ticks;
        const MonitorSnapshot* snapshot;
        const char* title;
        std::vector<double> values; // every point drawn so far, in the unit of the title
    };
    const Step steps[] = {
        {2, &celsius, "LED temperature (°C)", {25, 25}},
        {2, &fahrenheit, "LED temperature (°F)", {77, 77, 77, 77}},
        {1, &celsius, "LED temperature (°C)", {25, 25, 25, 25, 25}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        Feed(step.ticks, *step.snapshot);
        EXPECT_EQ(window.axsTemperature->titleText(), QString::fromUtf8(step.title));
        const std::vector<double> values = drawn();
        ASSERT_EQ(values.size(), step.values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_NEAR(values[i], step.values[i], 1e-9) << i;
        }
        EXPECT_LE(window.axsTemperature->min(), step.values.front());
        EXPECT_GE(window.axsTemperature->max(), step.values.front());
    }
}

TEST(TrendTrace, JoinsTheRunsBeyondItsBoundAndEmptiesTheSeriesNoLongerNeeded) {
    QChart chart;
    auto* time = new QValueAxis(&chart);
    auto* value = new QValueAxis(&chart);
    chart.addAxis(time, Qt::AlignBottom);
    chart.addAxis(value, Qt::AlignLeft);
    TrendTrace trace(chart, *time, *value, kChannelColours[0], QStringLiteral("CH1"));
    // One-point runs, a second apart.
    const auto runs = [](size_t count) {
        std::vector<TrendRun> result;
        for (size_t i = 0; i < count; ++i) {
            result.push_back(
                {TrendPoint{kStart + std::chrono::seconds(i), static_cast<double>(i)}});
        }
        return result;
    };
    trace.Show(runs(TrendTrace::kMaxRuns + 6));
    EXPECT_EQ(trace.RunCount(), TrendTrace::kMaxRuns);
    EXPECT_EQ(trace.PointCount(), static_cast<qsizetype>(TrendTrace::kMaxRuns + 6));
    EXPECT_EQ(trace.Last()->y(), static_cast<double>(TrendTrace::kMaxRuns + 5));
    trace.Show(runs(2));
    EXPECT_EQ(trace.RunCount(), 2u);
    EXPECT_EQ(trace.PointCount(), 2);
    EXPECT_EQ(trace.Last()->y(), 1);
    trace.Show({});
    EXPECT_EQ(trace.PointCount(), 0);
    EXPECT_FALSE(trace.Last().has_value());
}

TEST(TrendWindowTexts, ComeFromTheLanguageFile) {
    frmTrend window(nullptr, kJapanese);
    EXPECT_EQ(window.objectName(), QStringLiteral("frmTrend"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("トレンド"));
    EXPECT_EQ(window.btnPause->text(), QStringLiteral("一時停止"));
    EXPECT_EQ(window.lblSpan->text(), QStringLiteral("表示範囲："));
    ASSERT_EQ(window.cboSpan->count(), 3);
    EXPECT_EQ(window.cboSpan->itemText(0), QStringLiteral("1分"));
    EXPECT_EQ(window.cboSpan->itemText(1), QStringLiteral("10分"));
    EXPECT_EQ(window.cboSpan->itemText(2), QStringLiteral("60分"));
    EXPECT_EQ(window.axsPower->titleText(), QStringLiteral("UV出力(%)"));
    EXPECT_EQ(window.axsTemperature->titleText(), QStringLiteral("LED温度(℃)"));
    EXPECT_EQ(window.axsTemperatureTime->titleText(), QStringLiteral("時刻"));
    for (size_t ch = 0; ch < 4; ++ch) {
        const QLineSeries* power = window.PowerTrace(ch).Legend();
        const QLineSeries* temperature = window.TemperatureTrace(ch).Legend();
        EXPECT_EQ(power->name(), QStringLiteral("CH%1").arg(ch + 1));
        EXPECT_EQ(temperature->name(), power->name());
        // One colour per channel, the same in both charts.
        EXPECT_EQ(power->color(), kChannelColours[ch]);
        EXPECT_EQ(temperature->color(), kChannelColours[ch]);
    }
}

} // namespace
} // namespace kt70
