/*
 * Turns errors from the controller, from opening a port and from checking a device into text, and
 * reads the record form back. FailureReason words an error for people, while FailureWord makes a
 * short token that ParseFailureWord can split off again; both sides of that pair use
 * kFailureWords. The port phrases build on each other: DeviceVerdictReason puts the path in front
 * and takes the cause from DanglingLinkReason, HolderText or OpenFailureReason where the state
 * calls for it. The functions keep no state, so they can be called in any order.
 */
#include "FailureText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kt70 {

std::string FailureReason(ControllerError error, int refusalCode) {
    switch (error) {
    case ControllerError::NotOpen:
        return "the port is not open";
    case ControllerError::NoReply:
        return "no reply from the controller";
    case ControllerError::PortFailed:
        return "the serial port failed (device gone or I/O error)";
    case ControllerError::LateReply:
        return "the controller's reply came too late (it did not end within an attempt)";
    case ControllerError::Garbled:
        return "the reply could not be read (noise, another station or damaged data)";
    case ControllerError::Refused:
        // A code outside 0..99, such as the default -1, gets the phrase without a code. The bound
        // also keeps the text at two digits, which with the terminating null fill the buffer.
        if (refusalCode >= 0 && refusalCode <= 99) {
            char code[3];
            std::snprintf(code, sizeof code, "%02d", refusalCode);
            return std::string("the controller refused the request (code ") + code + ")";
        }
        return "the controller refused the request";
    case ControllerError::NoMarker:
        return "the reply carries neither \"$\" nor a refusal";
    case ControllerError::WrongReply:
        return "the reply does not answer the request (wrong kind or length)";
    case ControllerError::BadRequest:
        return "the request could not be built";
    case ControllerError::Overflow:
        return "a value read does not fit";
    case ControllerError::Cancelled:
        return "called off before it was sent";
    case ControllerError::None:
        break;
    }
    // No exchange failed: a value of the settings did not fit its register on the way out.
    return "a value does not fit its register";
}

namespace {

// FailureWord writes from this table and ParseFailureWord matches against it, so changing a word
// makes records that hold the old one unreadable. Words must be unique and contain no blank,
// because the parser ends a word at the first blank. None pairs with "too-large", the same meaning
// FailureReason gives it.
constexpr std::pair<ControllerError, std::string_view> kFailureWords[] = {
    {ControllerError::NoReply, "no-reply"},       {ControllerError::LateReply, "late-reply"},
    {ControllerError::Garbled, "garbled"},        {ControllerError::PortFailed, "port-failed"},
    {ControllerError::Refused, "refused"},        {ControllerError::NoMarker, "no-marker"},
    {ControllerError::WrongReply, "wrong-reply"}, {ControllerError::NotOpen, "not-open"},
    {ControllerError::BadRequest, "bad-request"}, {ControllerError::Overflow, "overflow"},
    {ControllerError::Cancelled, "cancelled"},    {ControllerError::None, "too-large"},
};

bool TwoDigits(std::string_view text) {
    return text.size() == 2 && std::isdigit(static_cast<unsigned char>(text[0])) &&
           std::isdigit(static_cast<unsigned char>(text[1]));
}

} // namespace

std::string FailureWord(ControllerError error, int refusalCode) {
    for (const auto& [which, word] : kFailureWords) {
        if (which != error) {
            continue;
        }
        if (error == ControllerError::Refused && refusalCode >= 0 && refusalCode <= 99) {
            // Blank, two digits and the terminating null need four bytes: code 5 is appended as "
            // 05", the form ParseFailureWord expects.
            char code[4];
            std::snprintf(code, sizeof code, " %02d", refusalCode);
            return std::string(word) + code;
        }
        return std::string(word);
    }
    // An error without a table entry ends here; ParseFailureWord finds no match for this word and
    // returns nothing.
    return "failed";
}

// The word must match whole, up to the first blank or the end. "refused 05 CH1" gives code 5 and
// rest "CH1"; in "refused 051" a third digit follows, so the code stays -1 and the rest is "051".
std::optional<ReadFailureWord> ParseFailureWord(std::string_view text) {
    const size_t end = std::min(text.find(' '), text.size());
    for (const auto& [which, word] : kFailureWords) {
        if (text.substr(0, end) != word) {
            continue;
        }
        ReadFailureWord read{which, -1, {}};
        std::string_view rest = end < text.size() ? text.substr(end + 1) : std::string_view();
        if (which == ControllerError::Refused && TwoDigits(rest.substr(0, 2)) &&
            (rest.size() == 2 || rest[2] == ' ')) {
            read.refusalCode = (rest[0] - '0') * 10 + (rest[1] - '0');
            rest = rest.size() > 2 ? rest.substr(3) : std::string_view();
        }
        read.rest = std::string(rest);
        return read;
    }
    return std::nullopt;
}

std::string ErrnoText(int error) {
    // Read after a colon: "/dev/ttyUSB0: permission denied".
    std::string text = std::strerror(error);
    if (!text.empty()) {
        // tolower is undefined for a negative char, hence the cast to unsigned char first.
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

std::string OpenFailureReason(const OpenFailure& failure) {
    // strerror's "Inappropriate ioctl for device" would not tell the operator what is wrong.
    if (failure.error == ENOTTY) {
        return "not a terminal device";
    }
    // EBUSY without a known holder falls through to the system's text; the detail counts only when
    // the errno is 0.
    if (failure.error == EBUSY && failure.holder) {
        return "busy: " + HolderText(*failure.holder);
    }
    if (failure.error != 0) {
        return ErrnoText(failure.error);
    }
    return failure.detail.empty() ? "the device could not be opened"
                                  : "the device could not be opened: " + failure.detail;
}

std::string HolderText(const PortHolder& holder) {
    const std::string name = holder.name.empty() ? "another program" : holder.name;
    return holder.pid > 0 ? "held by " + name + " (pid " + std::to_string(holder.pid) + ")"
                          : "held by " + name;
}

std::string OpenFailureHint(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "you need access to the device, e.g. membership of the dialout group";
    case EBUSY:
        return "another program uses the port";
    case ENOTTY:
    case EISDIR:
        return "a port must be a serial device, such as /dev/ttyUSB0";
    default:
        return {};
    }
}

std::string DanglingLinkReason(const std::string& target) {
    return target.empty() ? "the link points nowhere" : "the link points nowhere (" + target + ")";
}

std::string DeviceVerdictReason(const DeviceVerdict& verdict) {
    const std::string& path = verdict.path;
    switch (verdict.state) {
    case DeviceState::Usable:
        break;
    case DeviceState::Missing:
        if (!verdict.linkTarget.empty()) {
            return path + ": missing — " + DanglingLinkReason(verdict.linkTarget);
        }
        return path + ": missing — no such device";
    case DeviceState::PermissionDenied:
        if (verdict.notInDialout) {
            return path + ": permission denied — the user is not in the dialout group";
        }
        return path + ": permission denied — this user may not read and write it";
    case DeviceState::Busy:
        return path + ": busy: " + HolderText(verdict.holder);
    case DeviceState::Unreachable:
        // No holder or detail is passed on, so the errno alone picks the words: ENOTTY yields the
        // path and "not a terminal device", 0 the general phrase.
        return path + ": " + OpenFailureReason(OpenFailure{{}, path, verdict.error, {}, {}});
    }
    return path + ": usable";
}

} // namespace kt70
