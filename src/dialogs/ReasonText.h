#pragma once

// Why something on the line failed, in the operator's language: the same cases as the English
// phrases of comm/FailureText (which standard error and the command-line tool keep), worded by
// the language file. Every text is plain text: a device name or a language file never brings
// markup into a label.

#include "comm/Controller.h"
#include "comm/SerialDevices.h"
#include "comm/SerialLink.h"

#include <QString>

namespace kt70 {

class LanguageFile;

/// Why the controller's last operation failed ("コントローラの応答が遅れました…"); a refusal
/// names the controller's code when its reply carried one.
QString ControllerFailureText(const LanguageFile& language, ControllerError error,
                              int refusalCode = -1);

/// Why a port could not be opened: missing, no permission, busy (naming the program that holds
/// it), not a serial device, or the system's own words for anything else.
QString OpenFailureText(const LanguageFile& language, const OpenFailure& failure);

/// Whether a serial device can be used, and if not why, without its path.
QString DeviceVerdictText(const LanguageFile& language, const DeviceVerdict& verdict);

/// A comm-failure event's detail as the event log keeps it ("late-reply /dev/ttyUSB0") in the
/// operator's words, the device after the reason; a detail of another form as it stands.
QString CommFailureDetailText(const LanguageFile& language, const std::string& detail);

} // namespace kt70
