#pragma once

#include "record/TrendRuns.h"

#include <QPen>
#include <QPointF>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

class QAbstractAxis;
class QChart;
class QLineSeries;

namespace kt70 {

/// The line of one channel on one chart: one series per unbroken run, so a gap stays a gap. The
/// first series carries the channel's name in the legend; the others are kept for the next
/// drawing and left out of the legend. A series added later lies over those added before, on
/// this chart; Raise puts all of the line's series back on top, to keep the channels' order.
class TrendTrace {
public:
    /// More runs than this in the span are joined from the last one on (a channel plugged in and
    /// out every few seconds), so the series stay few.
    static constexpr size_t kMaxRuns = 64;

    /// The series go on `chart` over the axes, drawn with `pen`; the chart owns them.
    TrendTrace(QChart& chart, QAbstractAxis& time, QAbstractAxis& value, const QPen& pen,
               const QString& name);

    /// Replaces the line by `runs`, each series' points in one go. True when it took a series
    /// more than before: that one now lies over every other line of the chart.
    bool Show(const std::vector<TrendRun>& runs);
    /// Puts the line's series over every other series of the chart, in their order.
    void Raise();

    /// What the line shows now: its points, its unbroken runs, its newest point (x in
    /// milliseconds since the epoch).
    qsizetype PointCount() const;
    size_t RunCount() const;
    std::optional<QPointF> Last() const;
    /// The series of the legend.
    QLineSeries* Legend() const { return series_.front(); }

private:
    QLineSeries* AddSeries();
    /// Adds `series` to the chart on top, on the axes; only the first one in the legend.
    void Attach(QLineSeries* series);

    QChart& chart_;
    QAbstractAxis& time_;
    QAbstractAxis& value_;
    QPen pen_;
    std::vector<QLineSeries*> series_;
};

} // namespace kt70
