/*
 * Draws one line with gaps by giving each run a series of its own, from a set that grows on demand
 * and does not shrink. Show refills the series in run order and reports whether it added one,
 * which tells the caller that the stacking of the chart's lines has changed and Raise may be
 * needed on others.
 */
#include "TrendTrace.h"

#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QList>
#include <QPen>

#include <algorithm>
#include <chrono>

namespace kt70 {
namespace {

// Milliseconds since the epoch are the unit in which a QDateTimeAxis places points.
qreal Msecs(WallClock::time_point time) {
    return static_cast<qreal>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

void AppendPoints(QList<QPointF>& points, const TrendRun& run) {
    for (const TrendPoint& p : run) {
        points.append(QPointF(Msecs(p.time), p.value));
    }
}

} // namespace

TrendTrace::TrendTrace(QChart& chart, QAbstractAxis& time, QAbstractAxis& value, const QPen& pen,
                       const QString& name)
    : chart_(chart), time_(time), value_(value), pen_(pen) {
    AddSeries()->setName(name);
}

QLineSeries* TrendTrace::AddSeries() {
    auto* series = new QLineSeries(&chart_);
    series->setPen(pen_);
    // Attached before it joins series_: an empty list is how Attach knows the first series, whose
    // legend entry stays visible.
    Attach(series);
    series_.push_back(series);
    return series;
}

void TrendTrace::Attach(QLineSeries* series) {
    chart_.addSeries(series);
    series->attachAxis(&time_);
    series->attachAxis(&value_);
    if (!series_.empty() && series != series_.front()) {
        for (QLegendMarker* marker : chart_.legend()->markers(series)) {
            marker->setVisible(false);
        }
    }
}

void TrendTrace::Raise() {
    // Series of one chart are drawn in the order they were added: taken out and added again,
    // they come last.
    for (QLineSeries* series : series_) {
        // Removal also drops the series' axes and legend marker and gives up the chart's
        // ownership, so Attach has to restore all of it.
        chart_.removeSeries(series);
        Attach(series);
    }
}

bool TrendTrace::Show(const std::vector<TrendRun>& runs) {
    const size_t used = std::min(runs.size(), kMaxRuns);
    const bool grew = series_.size() < used;
    while (series_.size() < used) {
        AddSeries();
    }
    for (size_t i = 0; i < series_.size(); ++i) {
        QList<QPointF> points;
        if (i < used) {
            AppendPoints(points, runs[i]);
        }
        // The last series takes the runs beyond the bound.
        for (size_t k = kMaxRuns; i + 1 == kMaxRuns && k < runs.size(); ++k) {
            // With 66 runs, series 63 holds runs 63, 64 and 65 as one joined line.
            AppendPoints(points, runs[k]);
        }
        // Series without a run are emptied here; those already empty are left alone, sparing the
        // chart a needless update.
        if (!points.isEmpty() || series_[i]->count() > 0) {
            series_[i]->replace(points);
        }
    }
    return grew;
}

qsizetype TrendTrace::PointCount() const {
    qsizetype count = 0;
    for (const QLineSeries* series : series_) {
        count += series->count();
    }
    return count;
}

size_t TrendTrace::RunCount() const {
    // Joined runs count as one, so the result stays within kMaxRuns.
    return static_cast<size_t>(std::count_if(series_.begin(), series_.end(),
                                             [](const QLineSeries* s) { return s->count() > 0; }));
}

std::optional<QPointF> TrendTrace::Last() const {
    std::optional<QPointF> last;
    for (const QLineSeries* series : series_) {
        if (series->count() > 0 && (!last || series->at(series->count() - 1).x() > last->x())) {
            last = series->at(series->count() - 1);
        }
    }
    return last;
}

} // namespace kt70
