/*
 * Rescales a widget tree by walking it from the root and setting each hand-placed geometry and
 * each explicitly set font. Its state lives in dynamic properties on the widgets: the root holds
 * the current zoom, and a visited control holds its designed value and the value last applied.
 * Comparing the applied value with the present one tells whether the control was changed between
 * calls. If it was, the designed value is worked out afresh from the old zoom; otherwise the
 * stored one is scaled, so rounding does not build up.
 */
#include "DesignZoom.h"

#include "model/AppConfig.h"

#include <QFont>
#include <QLayout>
#include <QMenu>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace kt70::ui {
namespace {

constexpr char kZoomProperty[] = "kt70Zoom";
constexpr char kDesignedGeometry[] = "kt70DesignedGeometry";
constexpr char kZoomedGeometry[] = "kt70ZoomedGeometry";
constexpr char kDesignedFont[] = "kt70DesignedFont";
constexpr char kZoomedFont[] = "kt70ZoomedFont";

int Zoomed(int designed, int percent) {
    return static_cast<int>(std::lround(designed * percent / 100.0));
}

// Converts edges, not sizes, as ZoomRect does in the other direction. `percent` must not be zero.
QRect Unzoomed(const QRect& zoomed, int percent) {
    auto back = [percent](int value) {
        return static_cast<int>(std::lround(value * 100.0 / percent));
    };
    const int left = back(zoomed.x());
    const int top = back(zoomed.y());
    return QRect(left, top, back(zoomed.x() + zoomed.width()) - left,
                 back(zoomed.y() + zoomed.height()) - top);
}

QFont FontAt(QFont font, double factor) {
    // A QFont has its size in pixels or in points, and the unit not in use reads -1. The floor of
    // 1 keeps a small font from rounding to 0, which setPixelSize does not accept.
    if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
    } else if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    }
    return font;
}

bool LayoutHolds(const QLayout* layout, const QWidget* widget) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) {
            return true;
        }
        // Nested layouts are searched too, but not the layouts of the widgets inside them.
        if (item->layout() != nullptr && LayoutHolds(item->layout(), widget)) {
            return true;
        }
    }
    return false;
}

// The program places the children of its own containers; a control of the toolkit (a menu bar, a
// list, a tab strip) places its inner parts itself.
bool ChildrenPlacedByHand(const QWidget* widget) {
    // This is the exact class name, so a subclass with its own Q_OBJECT outside these names does
    // not match.
    const QLatin1String name(widget->metaObject()->className());
    return name.startsWith(QLatin1String("kt70::")) || name == QLatin1String("QWidget") ||
           name == QLatin1String("QFrame") || name == QLatin1String("QGroupBox") ||
           name == QLatin1String("QLabel");
}

void ZoomGeometry(QWidget* widget, int from, int to) {
    const QVariant zoomed = widget->property(kZoomedGeometry);
    QRect designed = widget->property(kDesignedGeometry).toRect();
    // A control moved to x = 30 while at 150 gets designed x = 20, and so goes to 40 at 200.
    if (!zoomed.isValid() || zoomed.toRect() != widget->geometry()) {
        designed = Unzoomed(widget->geometry(), from);
        widget->setProperty(kDesignedGeometry, designed);
    }
    widget->setGeometry(ZoomRect(designed, to));
    // Read back because minimum and maximum sizes may alter the requested rectangle; storing the
    // request would make the control look moved next time.
    widget->setProperty(kZoomedGeometry, widget->geometry());
}

void ZoomFont(QWidget* widget, int from, int to) {
    if (!widget->testAttribute(Qt::WA_SetFont)) {
        return; // it takes its parent's font, scaled there
    }
    const QVariant zoomed = widget->property(kZoomedFont);
    QFont designed = widget->property(kDesignedFont).value<QFont>();
    if (!zoomed.isValid() || zoomed.value<QFont>() != widget->font()) {
        designed = FontAt(widget->font(), 100.0 / from);
        widget->setProperty(kDesignedFont, designed);
    }
    widget->setFont(FontAt(designed, to / 100.0));
    widget->setProperty(kZoomedFont, widget->font());
}

void ZoomTree(QWidget* widget, int from, int to, bool placed) {
    if (placed) {
        ZoomGeometry(widget, from, to);
    }
    ZoomFont(widget, from, to);
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()) {
            if (qobject_cast<QMenu*>(child) != nullptr) {
                ZoomTree(child, from, to, false);
            }
            continue; // a window of its own keeps its size and place
        }
        const bool laidOut = widget->layout() != nullptr && LayoutHolds(widget->layout(), child);
        ZoomTree(child, from, to, !laidOut && ChildrenPlacedByHand(widget));
    }
}

} // namespace

// At 150, neighbours spanning 0 to 5 and 5 to 10 become 0 to 8 and 8 to 15: the shared edge is
// rounded once, so the widths differ (8 and 7).
QRect ZoomRect(const QRect& designed, int percent) {
    const int left = Zoomed(designed.x(), percent);
    const int top = Zoomed(designed.y(), percent);
    return QRect(left, top, Zoomed(designed.x() + designed.width(), percent) - left,
                 Zoomed(designed.y() + designed.height(), percent) - top);
}

QSize ZoomSize(const QSize& designed, int percent) {
    return QSize(Zoomed(designed.width(), percent), Zoomed(designed.height(), percent));
}

void ZoomDesignedLayout(QWidget* root, int percent) {
    // The old zoom must be read before the property is overwritten, since changed controls are
    // converted back with it.
    ZoomTree(root, LayoutZoom(root), percent, false);
    root->setProperty(kZoomProperty, percent);
}

int LayoutZoom(const QWidget* root) {
    const QVariant zoom = root->property(kZoomProperty);
    return zoom.isValid() ? zoom.toInt() : kZoomSteps[0];
}

int FittingZoom(int wanted, QSize designed, QSize decoration, QSize available) {
    int best = kZoomSteps[0];
    for (const int step : kZoomSteps) {
        const QSize outer = ZoomSize(designed, step) + decoration;
        if (step <= wanted && outer.width() <= available.width() &&
            outer.height() <= available.height()) {
            // A later fitting step replaces an earlier one, so the result is the largest only
            // while kZoomSteps ascends.
            best = step;
        }
    }
    return best;
}

} // namespace kt70::ui
