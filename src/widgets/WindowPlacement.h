#pragma once

// Where a window opens beside the main window, and whether a remembered place can still be seen.
// Pure arithmetic on rectangles (frames, with their decorations), so it is tested by tables.

#include <QList>
#include <QRect>
#include <QSize>

namespace kt70::ui {

/// The frame of a window of `size` opened beside `main` on a screen whose available area is
/// `available`: to its right where it fits, else to its left, else below it (aligned with its
/// top or left edge, moved in to stay on the screen), narrowed (or, below, made lower) to the
/// room there as far as its `minimum` size allows; where it fits nowhere, the place on the
/// screen that covers least of `main`. A window larger than the screen is made to fit it.
QRect PlaceBeside(const QRect& main, QSize size, QSize minimum, const QRect& available);

/// `frame` moved (and, when larger, shrunk) so that it lies wholly within `available`.
QRect KeepWithin(const QRect& frame, const QRect& available);

/// True when `frame` shows at least a corner of itself on one of `screens` (a strip of 32 × 32
/// pixels), so the operator can reach it; a place left on a screen that is gone is not.
bool ShowsOnAScreen(const QRect& frame, const QList<QRect>& screens);

} // namespace kt70::ui
