#pragma once

#include <chrono>

class QWindow;

namespace kt70 {

/// Runs the event loop, without the operator's input, until the window system has exposed
/// `window` or `patience` has passed; true when it is exposed. Code that keeps the event loop
/// waiting needs this before it paints a window it has just shown: under a window manager the
/// window appears only after a few round trips between the manager and the display, and until
/// then painting it draws nothing.
bool WaitUntilExposed(QWindow* window, std::chrono::milliseconds patience);

} // namespace kt70
