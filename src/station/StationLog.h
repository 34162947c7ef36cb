#pragma once

// The service's log: English lines on standard error, "brivonkt70d: <local time> <text>",
// written whole from any thread.

#include <string>

namespace kt70 {

void StationLogLine(const std::string& text);

} // namespace kt70
