#include "LogCategories.h"

namespace kt70 {

Q_LOGGING_CATEGORY(lcComm, "kt70.comm")
Q_LOGGING_CATEGORY(lcFile, "kt70.file")

} // namespace kt70
