#pragma once

#include "record/TrendRuns.h"

#include <QColor>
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
/// drawing and left out of the legend.
class TrendTrace {
public:
    /// More runs than this in the span are joined from the last one on (a channel plugged in and
    /// out every few seconds), so the series stay few.
    static constexpr size_t kMaxRuns = 64;

    /// The series go on `chart` over the axes; the chart owns them.
    TrendTrace(QChart& chart, QAbstractAxis& time, QAbstractAxis& value, const QColor& colour,
               const QString& name);

    /// Replaces the line by `runs`, each series' points in one go.
    void Show(const std::vector<TrendRun>& runs);

    /// What the line shows now: its points, its unbroken runs, its newest point (x in
    /// milliseconds since the epoch).
    qsizetype PointCount() const;
    size_t RunCount() const;
    std::optional<QPointF> Last() const;
    /// The series of the legend.
    QLineSeries* Legend() const { return series_.front(); }

private:
    QLineSeries* AddSeries();

    QChart& chart_;
    QAbstractAxis& time_;
    QAbstractAxis& value_;
    QColor colour_;
    std::vector<QLineSeries*> series_;
};

} // namespace kt70
