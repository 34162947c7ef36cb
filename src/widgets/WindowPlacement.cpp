#include "WindowPlacement.h"

#include <algorithm>
#include <array>

namespace kt70::ui {
namespace {

constexpr int kReachable = 32; // pixels of a window that must show to be reached

long long Area(const QRect& rect) {
    return rect.isEmpty() ? 0 : static_cast<long long>(rect.width()) * rect.height();
}

} // namespace

QRect KeepWithin(const QRect& frame, const QRect& available) {
    QRect kept(frame.topLeft(), frame.size().boundedTo(available.size()));
    kept.moveLeft(std::clamp(kept.left(), available.left(), available.right() - kept.width() + 1));
    kept.moveTop(std::clamp(kept.top(), available.top(), available.bottom() - kept.height() + 1));
    return kept;
}

QRect PlaceBeside(const QRect& main, QSize size, QSize minimum, const QRect& available) {
    size = size.boundedTo(available.size());
    minimum = minimum.boundedTo(size);
    // The room on each side of the main window, on the screen.
    const int right = available.right() - main.right();
    const int left = main.left() - available.left();
    const int below = available.bottom() - main.bottom();
    // Right, left, below: each where it stands clear of the main window, as large as the room
    // there lets it be, moved in along the other axis to stay on the screen.
    if (right >= minimum.width()) {
        const int w = std::min(size.width(), right);
        return KeepWithin(QRect(main.right() + 1, main.top(), w, size.height()), available);
    }
    if (left >= minimum.width()) {
        const int w = std::min(size.width(), left);
        return KeepWithin(QRect(main.left() - w, main.top(), w, size.height()), available);
    }
    if (below >= minimum.height()) {
        const int h = std::min(size.height(), below);
        return KeepWithin(QRect(main.left(), main.bottom() + 1, size.width(), h), available);
    }
    const int w = size.width();
    const int h = size.height();
    const std::array<QRect, 3> beside = {
        QRect(main.right() + 1, main.top(), w, h),
        QRect(main.left() - w, main.top(), w, h),
        QRect(main.left(), main.bottom() + 1, w, h),
    };
    // Nowhere clear: of the screen's corners and the places beside, the one covering least.
    const std::array<QRect, 7> candidates = {
        QRect(available.topLeft(), size),
        QRect(QPoint(available.right() - w + 1, available.top()), size),
        QRect(QPoint(available.left(), available.bottom() - h + 1), size),
        QRect(QPoint(available.right() - w + 1, available.bottom() - h + 1), size),
        beside[0],
        beside[1],
        beside[2],
    };
    QRect best;
    long long bestCover = -1;
    for (const QRect& candidate : candidates) {
        const QRect place = KeepWithin(candidate, available);
        const long long cover = Area(place.intersected(main));
        if (bestCover < 0 || cover < bestCover) {
            best = place;
            bestCover = cover;
        }
    }
    return best;
}

bool ShowsOnAScreen(const QRect& frame, const QList<QRect>& screens) {
    return std::any_of(screens.begin(), screens.end(), [&frame](const QRect& screen) {
        const QRect shown = frame.intersected(screen);
        return shown.width() >= std::min(kReachable, frame.width()) &&
               shown.height() >= std::min(kReachable, frame.height());
    });
}

} // namespace kt70::ui
