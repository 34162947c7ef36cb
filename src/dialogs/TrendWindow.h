#pragma once

#include "TrendBands.h"
#include "TrendTrace.h"
#include "comm/MonitorSnapshot.h"
#include "record/TrendBuffer.h"

#include <QColor>
#include <QPen>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QPushButton;
class QValueAxis;

namespace kt70 {

class LanguageFile;

/// The colours of CH1..CH4 in both charts of the trend: blue, orange, bluish green and black of
/// the Okabe-Ito palette, which stay apart for readers with red-green colour blindness as well.
/// None is red: red means an alarm in this program.
inline constexpr std::array<QColor, 4> kChannelColours = {
    QColor(0, 114, 178), // blue
    QColor(230, 159, 0), // orange
    QColor(0, 158, 115), // bluish green
    QColor(0, 0, 0),     // black
};

/// The pen of a channel's line (0..3) in both charts: its colour, 2 pixels wide, CH1 solid and
/// CH2..CH4 dashed with ever shorter dashes of one period, all starting together. The lines are
/// drawn CH1 first, so where channels show the same values each shorter dash lies over a longer
/// one and every channel keeps a piece of each period: a quarter, in the order CH4, CH3, CH2,
/// CH1. No value is moved to keep lines apart.
QPen ChannelPen(size_t channel);

/// The trend: UV power (top) and LED temperature (bottom) of CH1..CH4 over the last 1, 10 or 60
/// minutes, live. A window of its own beside the main window (give no owner so that it is not kept
/// above the main window), not modal; its owner hands it every
/// status read (Append) and every time the console goes offline (WentOffline). The samples and
/// the stretches offline of the last hour are kept whether the window is shown or not; the
/// charts are drawn from them at most once per pass of the event loop, only while the window is
/// shown and not paused, and only when the newest sample has moved on by a bucket of the span
/// (every tick for 1 minute, every 2 s for 10 and every 12 s for 60 minutes). While the console
/// is offline the charts end at the present time and move on at that pace, so the stretch
/// offline grows at the right edge. A pause holds the charts still while samples keep coming;
/// the end of the pause shows the latest.
///
/// Each stretch offline is a shaded band over both charts with the reason as its tool tip. The
/// temperature axis stays at a fixed range of its unit (TrendTemperatureRange) while the values
/// fit, so it does not jump from one drawing to the next.
class frmTrend : public QWidget {
    Q_OBJECT
public:
    /// At most about twice this many points per line, whatever the span.
    static constexpr size_t kBuckets = 300;

    using Clock = std::function<WallClock::time_point()>;

    /// The language file must outlive the window. `clock` tells the present time, where the
    /// charts end while the console is offline.
    frmTrend(QWidget* owner, const LanguageFile& language, Clock clock = &WallClock::now);
    ~frmTrend() override;

    /// Adds the status read at `time`; it ends a stretch offline.
    void Append(WallClock::time_point time, const MonitorSnapshot& snapshot);
    /// Marks that the console went offline at `time` for `reason` (a text for the operator, in
    /// the language of the window). Nothing changes while the console is offline already.
    void WentOffline(WallClock::time_point time, const QString& reason);
    /// The reason to give when the operator took the console offline.
    QString ChosenOfflineReason() const;
    const TrendBuffer& Buffer() const { return buffer_; }

    /// The time the charts span: 1, 10 or 60 minutes.
    std::chrono::minutes Span() const;
    void SetSpan(std::chrono::minutes span);

    bool Paused() const;
    void SetPaused(bool paused);

    /// Draws the charts from the samples now.
    void Redraw();

    /// The line of a channel (0..3) in the power and in the temperature chart.
    const TrendTrace& PowerTrace(size_t channel) const { return *power_[channel]; }
    const TrendTrace& TemperatureTrace(size_t channel) const { return *temperature_[channel]; }
    /// The stretches offline in the power and in the temperature chart.
    const TrendBands& PowerBands() const { return *powerBands_; }
    const TrendBands& TemperatureBands() const { return *temperatureBands_; }

    QLabel* lblSpan = nullptr;
    QComboBox* cboSpan = nullptr; ///< item data: the span in minutes
    QPushButton* btnPause = nullptr;
    QChartView* chtPower = nullptr;
    QChartView* chtTemperature = nullptr;
    QDateTimeAxis* axsPowerTime = nullptr;
    QDateTimeAxis* axsTemperatureTime = nullptr;
    QValueAxis* axsPower = nullptr;
    QValueAxis* axsTemperature = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QChartView* MakeChart(const char* name, QDateTimeAxis*& time, QValueAxis*& value);
    /// The time the charts end at: the newest sample (the present while offline), or that
    /// time when the pause began.
    WallClock::time_point End() const;
    /// The time between two drawings at most: a bucket of the span, but not less than a tick.
    WallClock::duration DrawingStep() const;
    /// Draws the charts only if they are to be seen moving.
    void RedrawIfLive();

    const LanguageFile& language_;
    Clock clock_;
    TrendBuffer buffer_;
    std::array<std::unique_ptr<TrendTrace>, 4> power_;
    std::array<std::unique_ptr<TrendTrace>, 4> temperature_;
    std::unique_ptr<TrendBands> powerBands_;
    std::unique_ptr<TrendBands> temperatureBands_;
    std::optional<WallClock::time_point> pausedAt_;
    std::optional<WallClock::time_point> drawnTo_; ///< where the charts last ended
    QTimer redraw_;  ///< brings the new samples to the charts once the event loop runs
    QTimer offline_; ///< moves the charts on while no status reads come
};

} // namespace kt70
