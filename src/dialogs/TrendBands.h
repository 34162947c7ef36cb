#pragma once

#include "record/TrendRuns.h"

#include <QMetaObject>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <vector>

class QChart;
class QGraphicsRectItem;

namespace kt70 {

/// The stretches offline on one chart of the trend: a shaded band over the plot area from the
/// moment the console went offline to the next status read, under the lines, with the reason as
/// its tool tip. The bands follow the plot area when the chart is laid out again.
class TrendBands {
public:
    /// A band is never narrower than this, in pixels, so a short stretch offline in a long span
    /// can still be seen and pointed at.
    static constexpr qreal kMinWidth = 3;

    /// The bands go on `chart`, which owns them.
    explicit TrendBands(QChart& chart);
    ~TrendBands();
    TrendBands(const TrendBands&) = delete;
    TrendBands& operator=(const TrendBands&) = delete;

    /// Shows `bands` on a time axis from `from` to `to`.
    void Show(const std::vector<TrendBand>& bands, WallClock::time_point from,
              WallClock::time_point to);

    /// What is shown now: the bands, their places on the chart and their tool tips.
    size_t Count() const { return shown_.size(); }
    QRectF Rect(size_t i) const;
    QString ToolTip(size_t i) const;

private:
    /// A band's start and end as shares of the time axis.
    struct Share {
        double from = 0;
        double to = 0;
    };
    /// Puts the bands shown in their places over the plot area.
    void Place();

    QChart& chart_;
    std::vector<QGraphicsRectItem*> items_; ///< the chart's children; those beyond shown_ hidden
    std::vector<Share> shown_;
    QMetaObject::Connection layout_;
};

} // namespace kt70
