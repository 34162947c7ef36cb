#pragma once

// The main window at a zoom: its designed layout, positions, sizes and fonts together, scaled by
// one factor, so it looks as designed, only larger.

#include <QRect>
#include <QSize>

class QWidget;

namespace kt70::ui {

/// Scales the layout below `root` to `percent` of its designed size: every control the program
/// placed on one of its containers (a page, a frame, a group box) gets its designed geometry
/// scaled, and every control with a font of its own its designed font. Controls laid out by a
/// layout (menu bar, status bar, banners) and the inner parts of the toolkit's controls (a
/// list's scroll bars, a tab strip's buttons) follow their scaled fonts and owners. Windows below
/// `root` keep their geometry; the menus take the scaled font.
///
/// What is designed is taken from the controls the first time they are seen. A control the
/// program has moved, resized or given another font since the last call (a pattern bar drawn
/// from its scaled frame) is taken as placed at the zoom then in force. Calling it again with
/// another percent scales from the designed values, so steps up and down never drift.
void ZoomDesignedLayout(QWidget* root, int percent);

/// The zoom `root` was last scaled to (100 before the first call).
int LayoutZoom(const QWidget* root);

/// `designed` scaled to `percent`, edges rounded, so controls that touch keep touching.
QRect ZoomRect(const QRect& designed, int percent);
QSize ZoomSize(const QSize& designed, int percent);

/// The largest zoom step up to `wanted` (kZoomSteps) at which a window of `designed` size, with
/// `decoration` added (its frame, the banners), fits within `available`; the smallest step
/// when none fits.
int FittingZoom(int wanted, QSize designed, QSize decoration, QSize available);

} // namespace kt70::ui
