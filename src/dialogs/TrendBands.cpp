/*
 * Shades stretches of time on a chart with rectangles that are child items of the chart. Show
 * turns times into shares of the axis, and Place turns shares into pixels, so a new plot area only
 * needs Place again. Rectangles are reused from one Show to the next, and the surplus is hidden.
 */
#include "TrendBands.h"

#include "UiKit.h"

#include <QBrush>
#include <QChart>
#include <QColor>
#include <QGraphicsRectItem>
#include <QPen>

#include <algorithm>
#include <chrono>

namespace kt70 {
namespace {

// Grey, light enough that the lines read through it; not a colour of a channel or of an alarm.
constexpr QColor kBandColour(96, 96, 96, 56);
// Over the plot area's background and under the grid and the lines, whose z values are higher.
constexpr qreal kBandZ = 0.5;

} // namespace

TrendBands::TrendBands(QChart& chart) : chart_(chart) {
    layout_ = QObject::connect(&chart_, &QChart::plotAreaChanged, &chart_, [this] { Place(); });
}

TrendBands::~TrendBands() {
    // The chart may live on, and the connected lambda uses this object.
    QObject::disconnect(layout_);
}

void TrendBands::Show(const std::vector<TrendBand>& bands, WallClock::time_point from,
                      WallClock::time_point to) {
    const double span = std::chrono::duration<double>(to - from).count();
    // On an axis of 600 s, a time 150 s after its start gives 0.25; an axis without length gives 0
    // instead of a division by zero.
    const auto share = [&](WallClock::time_point t) {
        return span > 0 ? std::chrono::duration<double>(t - from).count() / span : 0.0;
    };
    shown_.clear();
    while (items_.size() < bands.size()) {
        auto* item = new QGraphicsRectItem(&chart_);
        item->setPen(Qt::NoPen);
        item->setBrush(kBandColour);
        item->setZValue(kBandZ);
        items_.push_back(item);
    }
    for (size_t i = 0; i < bands.size(); ++i) {
        shown_.push_back(Share{share(bands[i].from), share(bands[i].to)});
        items_[i]->setToolTip(ui::PlainToolTip(QString::fromStdString(bands[i].reason)));
    }
    Place();
}

void TrendBands::Place() {
    const QRectF plot = chart_.plotArea();
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i >= shown_.size() || plot.isEmpty()) {
            items_[i]->hide();
            continue;
        }
        qreal left = plot.left() + shown_[i].from * plot.width();
        qreal right = plot.left() + shown_[i].to * plot.width();
        // Widens to the right first, then to the left at the plot's edge: in a plot from 100 to
        // 500, a band from 499 to 500 becomes 497 to 500.
        if (right - left < kMinWidth) {
            right = std::min(left + kMinWidth, plot.right());
            left = std::max(right - kMinWidth, plot.left());
        }
        items_[i]->setRect(QRectF(QPointF(left, plot.top()), QPointF(right, plot.bottom())));
        items_[i]->show();
    }
}

QRectF TrendBands::Rect(size_t i) const {
    return items_.at(i)->rect();
}

QString TrendBands::ToolTip(size_t i) const {
    return items_.at(i)->toolTip();
}

} // namespace kt70
