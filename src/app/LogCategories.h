#pragma once

// The console's logging categories on standard error: what failed and why, beside the designed
// messages that only say that it failed. QT_LOGGING_RULES="kt70.*=false" silences them.

#include <QLoggingCategory>

namespace kt70 {

Q_DECLARE_LOGGING_CATEGORY(lcComm) ///< kt70.comm: the port and the exchanges with the controller
Q_DECLARE_LOGGING_CATEGORY(lcFile) ///< kt70.file: settings files

} // namespace kt70
