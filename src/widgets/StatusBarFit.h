#pragma once

class QStatusBar;
class QWidget;

namespace kt70::ui {

/// Keeps the status bar's message whole beside `label`, the first of its permanent widgets: the
/// label may be only as wide as the message leaves room for, and follows every change of the
/// message and of the bar's layout. The label should take any width (an ElidedLabel does).
void KeepStatusMessageWhole(QStatusBar* bar, QWidget* label);

} // namespace kt70::ui
