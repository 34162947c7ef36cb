#include "LogCategories.h"

#include <exception>

namespace kt70 {

Q_LOGGING_CATEGORY(lcComm, "kt70.comm")
// Its debug messages (which files the console uses) are asked for with
// QT_LOGGING_RULES="kt70.file.debug=true".
Q_LOGGING_CATEGORY(lcFile, "kt70.file", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "kt70.ui")

void LogCaught(const QLoggingCategory& (*category)(), const char* running) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            qCWarning(category).nospace() << running << " failed: " << error.what();
        } catch (...) {
            qCWarning(category).nospace() << running << " failed: unknown exception";
        }
    } catch (...) {
        // Only the log itself failing gets here (out of memory): there is nowhere to record it.
    }
}

} // namespace kt70
