#pragma once

#include "TrendTrace.h"
#include "comm/MonitorSnapshot.h"
#include "record/TrendBuffer.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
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

/// The colours of CH1..CH4 in both charts of the trend.
inline constexpr std::array<QColor, 4> kChannelColours = {
    QColor(31, 119, 180), // blue
    QColor(214, 39, 40),  // red
    QColor(44, 160, 44),  // green
    QColor(255, 127, 14), // orange
};

/// The trend: UV power (top) and LED temperature (bottom) of CH1..CH4 over the last 1, 10 or 60
/// minutes, live. A tool window beside the main window, not modal; its owner hands it every
/// status read (Append). The samples of the last hour are kept whether the window is shown or
/// not; the charts are drawn from them at most once per pass of the event loop, only while the
/// window is shown and not paused, and only when the newest sample has moved on by a bucket of
/// the span (every tick for 1 minute, every 2 s for 10 and every 12 s for 60 minutes). A pause
/// holds the charts still while samples keep coming; the end of the pause shows the latest.
class frmTrend : public QWidget {
    Q_OBJECT
public:
    /// At most about twice this many points per line, whatever the span.
    static constexpr size_t kBuckets = 300;

    /// The language file must outlive the window.
    frmTrend(QWidget* owner, const LanguageFile& language);
    ~frmTrend() override;

    /// Adds the status read at `time`.
    void Append(WallClock::time_point time, const MonitorSnapshot& snapshot);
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
    /// The time the charts end at: the newest sample, or the newest when the pause began.
    WallClock::time_point End() const;

    const LanguageFile& language_;
    TrendBuffer buffer_;
    std::array<std::unique_ptr<TrendTrace>, 4> power_;
    std::array<std::unique_ptr<TrendTrace>, 4> temperature_;
    std::optional<WallClock::time_point> pausedAt_;
    std::optional<WallClock::time_point> drawnTo_; ///< where the charts last ended
    QTimer redraw_; ///< brings the new samples to the charts once the event loop runs
};

} // namespace kt70
