#pragma once

// The console's logging categories on standard error: what failed and why, beside the designed
// messages that only say that it failed. QT_LOGGING_RULES="kt70.*=false" silences them.

#include <QLoggingCategory>

namespace kt70 {

Q_DECLARE_LOGGING_CATEGORY(lcComm) ///< kt70.comm: the port and the exchanges with the controller
Q_DECLARE_LOGGING_CATEGORY(lcFile) ///< kt70.file: settings files; debug: the INI and language file
Q_DECLARE_LOGGING_CATEGORY(lcUi)   ///< kt70.ui: the reactions of the window's controls

/// Inside a catch block: records the exception being handled and what was running, so a failure
/// that ends in a designed message, or that is stopped before it reaches the event loop, still
/// leaves its reason on standard error.
void LogCaught(const QLoggingCategory& (*category)(), const char* running) noexcept;

} // namespace kt70
