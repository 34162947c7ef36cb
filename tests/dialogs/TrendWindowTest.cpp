// The trend window: the lines of the samples appended, the span, the pause, a gap where an LED
// is unplugged, the unit and the range of the temperature axis, the bands where the console was
// offline, the channels' pens, the texts of the language file.

#include "TrendWindow.h"
#include "UiKit.h"
#include "model/Language.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kt70 {
namespace {

using namespace std::chrono_literals;

// Drives the trend window with made-up samples and reads back what its charts hold: points, runs,
// axis ranges, bands and pixels. The fixture keeps two times apart: one stamps the samples that
// Feed appends, the other is the clock the window itself asks. Samples go into the window's
// buffer, and the traces and bands are drawn from there, which is why a pause or a hidden window
// can hold the drawing back without losing data. The later tests leave the fixture and check the
// channel pens, a single trace on a bare chart, and the texts of a window that is not shown.
const LanguageFile kEnglish{KT70_SOURCE_DIR "/lang/BrivonKT70.en.lng"};
const LanguageFile kJapanese{KT70_SOURCE_DIR "/lang/BrivonKT70.lng"};

// A fixed start keeps the tests independent of the real date. It is 1,800,000,000 s after the
// epoch, a whole multiple of the 12 s bucket of an hour's span, so the first 24 ticks lie in one
// such bucket even when buckets are counted from the epoch.
const WallClock::time_point kStart = WallClock::time_point(std::chrono::hours(500000));

// Whole milliseconds since the epoch, the scale of QDateTime::toMSecsSinceEpoch, so that sample
// times and axis ends can be compared exactly.
int64_t Msecs(WallClock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Every channel connected, CH n at power 10 n and n x 10 + 20 degrees (x 10).
MonitorSnapshot Snapshot() {
    MonitorSnapshot s;
    for (size_t ch = 0; ch < 4; ++ch) {
        s.StatusFlags[snapshot_flag::kConnected + ch] = 1;
        s.Rate[ch] = static_cast<int16_t>(10 * (ch + 1));
        // Temperatures are counted in tenths: CH1 gets 300, drawn as 30, and CH4 gets 600, drawn
        // as 60.
        s.Temperature[ch] = static_cast<int16_t>(100 * (ch + 1) + 200);
    }
    return s;
}

// Returns a double so that the differences taken in XOf divide without being cut to whole numbers.
double Msecs(const QDateTime& time) {
    return static_cast<double>(time.toMSecsSinceEpoch());
}

// Owns the window and both times. The window's clock reads `now` through `this`, so `now` is
// declared before `window` and already has its value while the window is being constructed. Feed
// advances `time` but not `now`; a test that needs the window's clock to move has to set it
// itself.
class TrendWindowTest : public ::testing::Test {
protected:
    TrendWindowTest() : window(nullptr, kEnglish, [this] { return now; }) { window.show(); }

    // Appends `count` ticks of `snapshot` from `time` on and lets the window draw.
    void Feed(int count, const MonitorSnapshot& snapshot = Snapshot()) {
        // After the loop `time` is already one tick past the last sample, so the next Feed carries
        // on without a gap or a duplicate.
        for (int i = 0; i < count; ++i, time += TrendBuffer::kTick) {
            window.Append(time, snapshot);
        }
        QCoreApplication::processEvents();
    }
    // Holds only until a test moves `time` by hand: take the value before such a move. Before the
    // first Feed it lies a tick ahead of kStart and belongs to no sample.
    WallClock::time_point Newest() const { return time - TrendBuffer::kTick; }

    // Where `t` lies on the time axis of `chart`, in the chart's coordinates.
    double XOf(const QChartView* chart, WallClock::time_point t) const {
        const QRectF plot = chart->chart()->plotArea();
        const QDateTimeAxis* axis =
            chart == window.chtPower ? window.axsPowerTime : window.axsTemperatureTime;
        // Linear interpolation: the axis minimum falls on the left edge and the maximum on the
        // right one, so a time halfway between them gives the middle of the plot. The axis must
        // cover more than zero time.
        return plot.left() + plot.width() * (static_cast<double>(Msecs(t)) - Msecs(axis->min())) /
                                 (Msecs(axis->max()) - Msecs(axis->min()));
    }

    WallClock::time_point now = kStart; // what the window's clock tells
    frmTrend window;
    WallClock::time_point time = kStart;
};

TEST_F(TrendWindowTest, DrawsEveryChannelsPowerAndTemperature) {
    Feed(10);
    for (size_t ch = 0; ch < 4; ++ch) {
        // Both traces get the same checks: one unbroken run of ten points that ends at the newest
        // sample.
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
    // One minute comes last so that it is a real change, from an hour; the window starts with that
    // span. Seconds are left out of the labels for the hour.
    const Case cases[] = {{10min, "HH:mm:ss"}, {60min, "HH:mm"}, {1min, "HH:mm:ss"}};
    for (const Case& c : cases) {
        window.SetSpan(c.span);
        EXPECT_EQ(window.Span(), c.span);
        for (const QDateTimeAxis* axis : {window.axsPowerTime, window.axsTemperatureTime}) {
            EXPECT_EQ(axis->max().toMSecsSinceEpoch(), Msecs(Newest())) << c.span.count();
            // Three ticks cover one second of data, yet the axis spans the whole time chosen and
            // leaves the rest empty.
            EXPECT_EQ(axis->min().toMSecsSinceEpoch(), Msecs(Newest() - c.span)) << c.span.count();
            EXPECT_EQ(axis->format(), QString::fromLatin1(c.format)) << c.span.count();
        }
    }
}

TEST_F(TrendWindowTest, ShowsOnlyTheSamplesOfTheSpanAndThinsAnHour) {
    // At two ticks a second this is one hour of samples, the newest at 3599.5 s.
    Feed(7200);
    struct Case {
        std::chrono::minutes span;
        qsizetype lowest;
        qsizetype highest;
    };
    // A minute is drawn in full: 120 steps of 500 ms and both end points make 121. Ten minutes
    // hold 1201 samples and are thinned; the upper bound leaves room for two points per bucket and
    // two more, 602 with 300 buckets.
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
        // Thinning must not drop the newest sample, or the line would end short of the axis.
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
    // The 24th tick is 11.5 s after the first and still in its bucket, so nothing is redrawn. The
    // 25th, at 12 s, opens the next bucket and brings line and axis up to date together.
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
    // 77 differs from CH1's usual 10, so the last point tells whether samples from after the pause
    // were drawn.
    changed.Rate[0] = 77;
    Feed(6, changed);
    // The buffer has all 4 + 6 samples while the trace still shows the first four.
    EXPECT_EQ(window.Buffer().Size(), 10u);
    EXPECT_EQ(window.PowerTrace(0).PointCount(), 4);
    EXPECT_EQ(window.PowerTrace(0).Last()->y(), 10);
    EXPECT_EQ(window.axsPowerTime->max(), heldEnd);

    window.btnPause->click();
    EXPECT_FALSE(window.Paused());
    // No events are processed after the click, so ending the pause must redraw before click()
    // returns.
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
    // A new span forces a redraw during the pause, and that redraw must take its samples up to the
    // held end, not up to the newest one in the buffer.
    window.SetSpan(10min);
    // SetPaused was called directly, so the checked button shows that call and button stay in
    // step.
    EXPECT_TRUE(window.btnPause->isChecked());
    EXPECT_EQ(window.axsPowerTime->max(), heldEnd);
    // The 600 s are the ten minutes, counted back from the held end.
    EXPECT_EQ(window.axsPowerTime->min(), heldEnd.addSecs(-600));
    EXPECT_EQ(window.PowerTrace(0).Last()->y(), 10);
    window.SetPaused(false);
    EXPECT_EQ(window.PowerTrace(0).Last()->y(), 77);
}

TEST_F(TrendWindowTest, AHiddenWindowKeepsTheSamplesAndTheMarksAndDrawsThemWhenShown) {
    window.hide();
    Feed(5);
    window.WentOffline(Newest() + 100ms, QStringLiteral("chosen"));
    // The sample after the break comes 5.5 s after the last one, which closes the stretch offline
    // begun 100 ms after it.
    time += 5s;
    Feed(1);
    EXPECT_EQ(window.Buffer().Size(), 6u);
    EXPECT_EQ(window.Buffer().Offline().size(), 1u);
    // The buffer and its offline marks are filled, but neither traces nor bands are built while
    // the window is hidden.
    EXPECT_EQ(window.PowerTrace(1).PointCount(), 0);
    EXPECT_EQ(window.PowerBands().Count(), 0u);
    window.show();
    // Showing the window draws at once, before events are processed. The six points are the five
    // from before the break and the one after it.
    EXPECT_EQ(window.PowerTrace(1).PointCount(), 6);
    EXPECT_EQ(window.PowerBands().Count(), 1u);
}

TEST_F(TrendWindowTest, AnUnpluggedLedLeavesAGapInItsTemperatureOnly) {
    MonitorSnapshot unplugged = Snapshot();
    // The flag marks the LED as unplugged. The temperature is set to 0 as well, so a sample drawn
    // by mistake would show as a drop to zero.
    unplugged.StatusFlags[snapshot_flag::kConnected + 2] = 0;
    unplugged.Temperature[2] = 0;
    Feed(3);
    Feed(2, unplugged);
    Feed(4);
    const TrendTrace& temperature = window.TemperatureTrace(2);
    // Three samples before the gap and four after it make two runs and seven points; the two
    // unplugged ones are left out. The power line keeps all nine in one run.
    EXPECT_EQ(temperature.RunCount(), 2u);
    EXPECT_EQ(temperature.PointCount(), 7);
    // No point at 0 where the LED was out.
    EXPECT_GE(window.axsTemperature->min(), 0);
    EXPECT_EQ(window.PowerTrace(2).RunCount(), 1u);
    EXPECT_EQ(window.PowerTrace(2).PointCount(), 9);
    EXPECT_EQ(window.TemperatureTrace(1).RunCount(), 1u);
    // The second run has no name in the legend: the channel is named once.
    QCoreApplication::processEvents();
    // Qt Charts gives each series its own legend marker. The second run of CH3 is a fifth series,
    // so its marker exists but has to be hidden.
    const QList<QLegendMarker*> markers = window.chtTemperature->chart()->legend()->markers();
    EXPECT_EQ(markers.size(), 5);
    const auto shown = std::count_if(markers.begin(), markers.end(),
                                     [](const QLegendMarker* m) { return m->isVisible(); });
    EXPECT_EQ(shown, 4);
}

TEST_F(TrendWindowTest, DrawsEveryTemperatureInTheUnitOfTheNewestSample) {
    // CH1 at 25.0 degrees C, then TEMP switched to F: the controller counts the same 77.0.
    MonitorSnapshot celsius = Snapshot();
    // 250 counts are 25.0 °C, and 25 x 1.8 + 32 = 77.0 °F, or 770 counts. The change of unit is
    // thus the only difference between the two snapshots.
    celsius.Temperature[0] = 250;
    MonitorSnapshot fahrenheit = celsius;
    fahrenheit.TemperatureUnit = 1;
    fahrenheit.Temperature[0] = 770;
    // The values of CH1's temperature line.
    const auto drawn = [this] {
        std::vector<double> values;
        // There is no gap in this test, so the line is a single run and the series used for the
        // legend holds all its points.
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
    // The samples add up from step to step. After the switch to F the two older points must be
    // redrawn at 77 beside the two new ones; back in C all five read 25.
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
            // Converted values are floating point, hence a tolerance in place of equality.
            EXPECT_NEAR(values[i], step.values[i], 1e-9) << i;
        }
        EXPECT_LE(window.axsTemperature->min(), step.values.front());
        EXPECT_GE(window.axsTemperature->max(), step.values.front());
    }
}

TEST_F(TrendWindowTest, MarksTheTimeOfflineWithABandAndItsReasonOverBothCharts) {
    Feed(10);
    // Between two ticks, so that the band's left edge cannot be mistaken for the place of a
    // sample.
    const WallClock::time_point wentOffline = Newest() + 300ms;
    const QString reason = QStringLiteral("no reply from the controller");
    // The clock is moved before WentOffline is called, because the charts are then drawn up to
    // `now`.
    now = wentOffline + 20s;
    window.WentOffline(wentOffline, reason);
    QCoreApplication::processEvents();
    // Still offline: the charts end at the present time and the band reaches their right edge.
    EXPECT_EQ(window.axsPowerTime->max().toMSecsSinceEpoch(), Msecs(now));
    for (const QChartView* chart : {window.chtPower, window.chtTemperature}) {
        const TrendBands& bands =
            chart == window.chtPower ? window.PowerBands() : window.TemperatureBands();
        ASSERT_EQ(bands.Count(), 1u);
        EXPECT_EQ(bands.ToolTip(0), reason);
        const QRectF plot = chart->chart()->plotArea();
        // One pixel of tolerance, for positions computed from times. Top and bottom are taken
        // straight from the plot area and must match exactly.
        EXPECT_NEAR(bands.Rect(0).left(), XOf(chart, wentOffline), 1);
        EXPECT_NEAR(bands.Rect(0).right(), plot.right(), 1);
        EXPECT_EQ(bands.Rect(0).top(), plot.top());
        EXPECT_EQ(bands.Rect(0).bottom(), plot.bottom());
    }

    // Online again: the band ends at the next status read, and the lines break there.
    time = wentOffline + 30s;
    now = time;
    Feed(4);
    EXPECT_EQ(window.axsPowerTime->max().toMSecsSinceEpoch(), Msecs(Newest()));
    for (const QChartView* chart : {window.chtPower, window.chtTemperature}) {
        const TrendBands& bands =
            chart == window.chtPower ? window.PowerBands() : window.TemperatureBands();
        ASSERT_EQ(bands.Count(), 1u);
        // The axis has moved on since the first check, so XOf works out the positions again. At
        // 31.5 s before the newest sample, the start is still inside the one-minute span.
        EXPECT_NEAR(bands.Rect(0).left(), XOf(chart, wentOffline), 1);
        EXPECT_NEAR(bands.Rect(0).right(), XOf(chart, wentOffline + 30s), 1);
    }
    // The lines must not be drawn across the time offline, though no LED was unplugged.
    EXPECT_EQ(window.PowerTrace(0).RunCount(), 2u);
    EXPECT_EQ(window.TemperatureTrace(3).RunCount(), 2u);

    // Pointing at the band shows the reason.
    const QRectF band = window.PowerBands().Rect(0);
    // The point goes from chart to scene to viewport coordinates, because the help event is
    // delivered to the viewport.
    const QPoint at = window.chtPower->mapFromScene(
        window.chtPower->chart()->mapToScene(QPointF(band.center().x(), band.center().y())));
    // Sent directly, so the test need not move a real pointer or wait for the tooltip delay.
    QHelpEvent help(QEvent::ToolTip, at, window.chtPower->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(window.chtPower->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), reason);
    // The tooltip is shared by the whole application and would otherwise outlive this test.
    QToolTip::hideText();

    // Out of the span, the band goes.
    time += 2min;
    now = time;
    Feed(1);
    EXPECT_EQ(window.PowerBands().Count(), 0u);
}

TEST_F(TrendWindowTest, AShortStretchOfflineInAnHourIsStillABandToPointAt) {
    window.SetSpan(60min);
    Feed(7200);
    // Offline and back between two ticks: a fraction of a pixel in an hour.
    const WallClock::time_point last = Newest();
    window.WentOffline(last + 100ms, QStringLiteral("a short one"));
    time = last + 400ms;
    Feed(1);
    ASSERT_EQ(window.PowerBands().Count(), 1u);
    const QRectF band = window.PowerBands().Rect(0);
    // The 300 ms are 1/12000 of the hour, about 0.05 pixels on a plot 600 wide, so the band is
    // widened to its minimum.
    EXPECT_NEAR(band.width(), TrendBands::kMinWidth, 1e-6);
    // The band ends at the newest sample, which is also the end of the axis; the extra width must
    // therefore grow to the left and not out of the plot.
    EXPECT_NEAR(band.right(), window.chtPower->chart()->plotArea().right(), 1e-6);
    // This sample, 3599.9 s after the start, shares its 12 s bucket with the one before it. Coming
    // back online must draw at once all the same.
    EXPECT_EQ(window.PowerTrace(0).Last()->x(), static_cast<double>(Msecs(Newest())));
}

TEST_F(TrendWindowTest, WhileOfflineTheChartsMoveOnWithoutStatusReads) {
    Feed(4);
    now = Newest() + 1s;
    window.WentOffline(now, QStringLiteral("no reply"));
    QCoreApplication::processEvents();
    const auto drawnEnd = window.axsPowerTime->max();
    EXPECT_EQ(drawnEnd.toMSecsSinceEpoch(), Msecs(now));
    // Only the window's clock moves and nothing is appended, so a new end of the axis can come
    // only from the window's own redrawing.
    now += 10s;
    // The next drawing comes after a tick of the real clock; the wait only guards against a hang.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.axsPowerTime->max() != drawnEnd; }, 5000));
    EXPECT_EQ(window.axsPowerTime->max().toMSecsSinceEpoch(), Msecs(now));
    EXPECT_NEAR(window.PowerBands().Rect(0).right(), window.chtPower->chart()->plotArea().right(),
                1);
}

TEST_F(TrendWindowTest, TheTemperatureAxisStaysFixedUntilAValueLeavesIt) {
    // CH1..CH4 at 30..60 degrees C.
    MonitorSnapshot warm = Snapshot();
    MonitorSnapshot room = Snapshot();
    // These are tenths again: 24.5 to 25.3 degrees, close enough together to show that the axis
    // does not zoom in on them.
    room.Temperature = {245, 248, 250, 253};
    MonitorSnapshot hot = room;
    hot.Temperature[1] = 1005; // 100.5: just above the fixed range
    MonitorSnapshot fahrenheit = room;
    fahrenheit.TemperatureUnit = 1;
    fahrenheit.Temperature = {770, 780, 790, 800};
    struct Step {
        const char* name;
        const MonitorSnapshot* snapshot;
        int ticks;
        double lowest;
        double highest;
        int lines;
    };
    // After 120 more ticks the high value is exactly 60 s old and still on the edge of the span,
    // so the range stays at 120; the next tick drops it. Lines stand 20 degrees apart in C, six
    // for 0 to 100 and seven for 0 to 120, and 36 apart in F, the same distance converted.
    const Step steps[] = {
        {"warm LEDs", &warm, 3, 0, 100, 6},
        {"room temperature", &room, 3, 0, 100, 6},
        {"one above", &hot, 1, 0, 120, 7},
        {"the one above still in the span", &room, 120, 0, 120, 7},
        {"the one above out of the span", &room, 30, 0, 100, 6},
        {"in F", &fahrenheit, 2, 32, 212, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (int i = 0; i < step.ticks; ++i) {
            // Fed one tick at a time, because a range that is wrong for a single tick would go
            // unnoticed if only the last state were checked.
            Feed(1, *step.snapshot);
            ASSERT_EQ(window.axsTemperature->min(), step.lowest) << i;
            ASSERT_EQ(window.axsTemperature->max(), step.highest) << i;
            ASSERT_EQ(window.axsTemperature->tickCount(), step.lines) << i;
        }
    }
}

TEST_F(TrendWindowTest, ChannelsWithTheSameValuesAreEachStillSeen) {
    // Every channel idle at 0 % and at 25.0 degrees; CH1's LED was unplugged for a moment, so
    // its temperature is drawn in two runs, the second one begun after the others' lines.
    MonitorSnapshot idle;
    for (size_t ch = 0; ch < 4; ++ch) {
        idle.StatusFlags[snapshot_flag::kConnected + ch] = 1;
        idle.Temperature[ch] = 250;
    }
    MonitorSnapshot unplugged = idle;
    unplugged.StatusFlags[snapshot_flag::kConnected + 0] = 0;
    // 20 + 2 + 98 ticks fill 59.5 s, almost the whole width of the one-minute axis.
    Feed(20, idle);
    Feed(2, unplugged);
    Feed(98, idle);
    ASSERT_EQ(window.TemperatureTrace(0).RunCount(), 2u);
    for (QChartView* chart : {window.chtPower, window.chtTemperature}) {
        SCOPED_TRACE(chart->objectName().toStdString());
        // The pixels of each channel's colour inside the plot area.
        const QImage image = chart->grab().toImage();
        const QRect plot =
            chart->mapFromScene(chart->chart()->mapToScene(chart->chart()->plotArea()))
                .boundingRect();
        std::array<int, 4> seen{};
        for (int y = plot.top(); y <= plot.bottom(); ++y) {
            for (int x = plot.left(); x <= plot.right(); ++x) {
                // The mask removes alpha. Only exact matches count, so pixels blended at a line's
                // edges are credited to no channel.
                const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
                for (size_t ch = 0; ch < 4; ++ch) {
                    seen[ch] += pixel == (kChannelColours[ch].rgb() & 0xFFFFFF) ? 1 : 0;
                }
            }
        }
        for (size_t ch = 0; ch < 4; ++ch) {
            // A fifth of the line's length at least.
            EXPECT_GT(seen[ch], plot.width() / 5) << "CH" << ch + 1;
        }
    }
}

TEST(TrendChannelPens, DifferInTheirDashesAndNoneIsTheAlarmRed) {
    for (size_t a = 0; a < 4; ++a) {
        const QPen pen = ChannelPen(a);
        EXPECT_EQ(pen.color(), kChannelColours[a]);
        // Not red: a hue away from it, or hardly any colour at all.
        const QColor colour = kChannelColours[a];
        // Qt returns a hue of -1 for a grey, which would fail the range check; the low saturation
        // lets it pass.
        const int hue = colour.hslHue();
        // Red sits at both ends of the hue circle, at 0 and 360, so 30 degrees are kept clear on
        // either side.
        EXPECT_TRUE(colour.hslSaturationF() < 0.2 || (hue >= 30 && hue <= 330))
            << "CH" << a + 1 << " hue " << hue;
        EXPECT_NE(colour, ui::kRed);
        for (size_t b = a + 1; b < 4; ++b) {
            const QPen other = ChannelPen(b);
            // Two pens may share a named style as long as their dash patterns differ, or the other
            // way round.
            EXPECT_TRUE(pen.style() != other.style() || pen.dashPattern() != other.dashPattern())
                << "CH" << a + 1 << " and CH" << b + 1;
        }
    }
}

// A colour as seen with a colour vision deficiency (the simulation of Machado, Oliveira and
// Fernandes, full severity), in CIELAB.
std::array<double, 3> SeenAs(const QColor& colour, const std::array<std::array<double, 3>, 3>& m) {
    // Undoes the sRGB curve, as the matrices work on linear light: a component of 0.5 becomes
    // about 0.21.
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const std::array<double, 3> in = {linear(colour.redF()), linear(colour.greenF()),
                                      linear(colour.blueF())};
    std::array<double, 3> rgb{};
    for (size_t i = 0; i < 3; ++i) {
        // The matrices have negative entries, so a strong colour can leave the range of 0 to 1 and
        // is cut back to it.
        rgb[i] = std::clamp(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2], 0.0, 1.0);
    }
    // Linear RGB to XYZ, each divided by its value for the white point (1 for y), so that white
    // comes out as 1, 1, 1.
    const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
    const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
    // The cube root steepens without limit towards zero, so CIELAB uses a straight line for very
    // dark values. White gives f = 1 and a lightness of 116 - 16 = 100.
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

TEST(TrendChannelPens, TheColoursStayApartForCommonColourBlindness) {
    struct Vision {
        const char* name;
        std::array<std::array<double, 3>, 3> m;
    };
    // The identity matrix sends normal vision through the same calculation. In the other two each
    // row sums to 1 within rounding, so greys stay grey.
    const Vision visions[] = {
        {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {"protanopia",
         {{{0.152286, 1.052583, -0.204868},
           {0.114503, 0.786281, 0.099216},
           {-0.003882, -0.048116, 1.051998}}}},
        {"deuteranopia",
         {{{0.367322, 0.860646, -0.227968},
           {0.280085, 0.672501, 0.047413},
           {-0.011820, 0.042940, 0.968881}}}},
    };
    for (const Vision& v : visions) {
        for (size_t a = 0; a < 4; ++a) {
            for (size_t b = a + 1; b < 4; ++b) {
                const auto p = SeenAs(kChannelColours[a], v.m);
                const auto q = SeenAs(kChannelColours[b], v.m);
                // The straight-line distance in CIELAB, with lightness included: two colours of
                // like hue can still pass by being lighter and darker.
                const double distance = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
                // 20 units of CIELAB: plainly two colours side by side.
                EXPECT_GT(distance, 20) << v.name << ": CH" << a + 1 << " and CH" << b + 1;
            }
        }
    }
}

TEST(TrendTrace, JoinsTheRunsBeyondItsBoundAndEmptiesTheSeriesNoLongerNeeded) {
    QChart chart;
    // The chart is the axes' parent and frees them. They are added to it before the trace is
    // built, since a series can be attached only to an axis its chart already has.
    auto* time = new QValueAxis(&chart);
    auto* value = new QValueAxis(&chart);
    chart.addAxis(time, Qt::AlignBottom);
    chart.addAxis(value, Qt::AlignLeft);
    TrendTrace trace(chart, *time, *value, ChannelPen(0), QStringLiteral("CH1"));
    // One-point runs, a second apart.
    const auto runs = [](size_t count) {
        std::vector<TrendRun> result;
        for (size_t i = 0; i < count; ++i) {
            result.push_back(
                {TrendPoint{kStart + std::chrono::seconds(i), static_cast<double>(i)}});
        }
        return result;
    };
    // Six runs more than the bound: the run count stops at the bound while every point is kept, so
    // the surplus runs are joined, not dropped.
    trace.Show(runs(TrendTrace::kMaxRuns + 6));
    EXPECT_EQ(trace.RunCount(), TrendTrace::kMaxRuns);
    EXPECT_EQ(trace.PointCount(), static_cast<qsizetype>(TrendTrace::kMaxRuns + 6));
    // Values count up from 0, so the last of kMaxRuns + 6 points has the value kMaxRuns + 5.
    EXPECT_EQ(trace.Last()->y(), static_cast<double>(TrendTrace::kMaxRuns + 5));
    // Far fewer runs than before: series left over from the first call must not add to the count
    // of runs or points.
    trace.Show(runs(2));
    EXPECT_EQ(trace.RunCount(), 2u);
    EXPECT_EQ(trace.PointCount(), 2);
    EXPECT_EQ(trace.Last()->y(), 1);
    trace.Show({});
    EXPECT_EQ(trace.PointCount(), 0);
    EXPECT_FALSE(trace.Last().has_value());
}

TEST(TrendWindowTexts, ComeFromTheLanguageFile) {
    // Built without a clock and not shown: the texts must be in place once the constructor
    // returns.
    frmTrend window(nullptr, kJapanese);
    EXPECT_EQ(window.objectName(), QStringLiteral("frmTrend"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("トレンド"));
    EXPECT_EQ(window.btnPause->text(), QStringLiteral("一時停止"));
    EXPECT_EQ(window.lblSpan->text(), QStringLiteral("表示範囲："));
    // An assertion, so that the test stops here if the items read below do not exist.
    ASSERT_EQ(window.cboSpan->count(), 3);
    EXPECT_EQ(window.cboSpan->itemText(0), QStringLiteral("1分"));
    EXPECT_EQ(window.cboSpan->itemText(1), QStringLiteral("10分"));
    EXPECT_EQ(window.cboSpan->itemText(2), QStringLiteral("60分"));
    EXPECT_EQ(window.axsPower->titleText(), QStringLiteral("UV出力(%)"));
    EXPECT_EQ(window.axsTemperature->titleText(), QStringLiteral("LED温度(℃)"));
    EXPECT_EQ(window.axsTemperatureTime->titleText(), QStringLiteral("時刻"));
    EXPECT_EQ(window.ChosenOfflineReason(), QStringLiteral("操作者がオフラインにしました"));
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
