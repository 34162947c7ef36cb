#pragma once

// The one place that words why something failed: the controller's operations, the link, the
// opening of a port and the check of a serial device before it is chosen. The command-line tool
// prints these phrases; the console logs them beside its designed messages.

#include "Controller.h"
#include "SerialDevices.h"
#include "SerialLink.h"

#include <optional>
#include <string>
#include <string_view>

namespace kt70 {

/// Why an operation of the controller failed, as a phrase for a message. A refusal names the
/// controller's code when its reply carried one (`refusalCode` 0..99, -1 for none).
std::string FailureReason(ControllerError error, int refusalCode = -1);

/// The word a record keeps for why an operation failed, in the manner of the event words:
/// "no-reply", "late-reply", "garbled", "port-failed", "refused" (with its code: "refused 05"),
/// "no-marker", "wrong-reply", "not-open", "bad-request", "overflow", "too-large".
std::string FailureWord(ControllerError error, int refusalCode = -1);

/// A failure word read back: the failure and its refusal code, and what followed the word.
struct ReadFailureWord {
    ControllerError error = ControllerError::None;
    int refusalCode = -1;
    std::string rest; ///< the text after the word (and code) and one blank
};
/// Reads the failure word that `text` begins with; nothing when it begins with none.
std::optional<ReadFailureWord> ParseFailureWord(std::string_view text);

/// Why a port could not be opened: the errno of the failed open, or what went wrong before the
/// device was reached. A port held by another program names it: "busy: held by brivonkt70-ctl
/// (pid 1234)".
std::string OpenFailureReason(const OpenFailure& failure);

/// Who holds a port, after "busy: ": "held by minicom (pid 1234)", "held by another program".
std::string HolderText(const PortHolder& holder);

/// The system's text for an errno value, in lower case to be read after a colon.
std::string ErrnoText(int error);

/// What the operator can do about a failed open; empty when there is nothing to add.
std::string OpenFailureHint(int error);

/// Why a link cannot be followed: "the link points nowhere (../../ttyUSB7)".
std::string DanglingLinkReason(const std::string& target);

/// Whether a serial device can be used, as one line that starts with its path:
/// "/dev/ttyUSB0: usable", "/dev/ttyUSB0: permission denied — the user is not in the dialout
/// group", "/dev/ttyUSB0: busy: held by minicom (pid 1234)".
std::string DeviceVerdictReason(const DeviceVerdict& verdict);

} // namespace kt70
