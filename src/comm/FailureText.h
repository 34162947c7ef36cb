#pragma once

// The one place that words why something failed: the controller's operations, the link and the
// opening of a port. The command-line tool prints these phrases; the console logs them beside
// its designed messages.

#include "Controller.h"
#include "SerialLink.h"

#include <string>

namespace kt70 {

/// Why an operation of the controller failed, as a phrase for a message. A refusal names the
/// controller's code when its reply carried one (`refusalCode` 0..99, -1 for none).
std::string FailureReason(ControllerError error, int refusalCode = -1);

/// Why a port could not be opened: the errno of the failed open, or what went wrong before the
/// device was reached.
std::string OpenFailureReason(const OpenFailure& failure);

/// What the operator can do about a failed open; empty when there is nothing to add.
std::string OpenFailureHint(int error);

} // namespace kt70
