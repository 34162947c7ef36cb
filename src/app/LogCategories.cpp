#include "LogCategories.h"

#include <exception>

namespace kt70 {

Q_LOGGING_CATEGORY(lcComm, "kt70.comm")
Q_LOGGING_CATEGORY(lcFile, "kt70.file")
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
