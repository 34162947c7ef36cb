/*
 * Puts failures of the serial connection into words for the operator, mostly from texts of the
 * language file. Controller errors are looked up in a table, failures to open a port are sorted by
 * errno, and device verdicts by their state. The paths meet: an unreachable device is worded as a
 * failure to open, and a stored failure detail is parsed back into a controller error first.
 * Nothing is kept between calls; the language comes in with each one.
 */
#include "ReasonText.h"

#include "Localization.h"
#include "comm/FailureText.h"
#include "model/Language.h"

#include <cerrno>
#include <utility>

namespace kt70 {
namespace {

// Keys of the language file.
constexpr std::pair<ControllerError, const char*> kControllerKeys[] = {
    {ControllerError::NoReply, "8600"},    {ControllerError::LateReply, "8601"},
    {ControllerError::Garbled, "8602"},    {ControllerError::NoMarker, "8605"},
    {ControllerError::WrongReply, "8606"}, {ControllerError::PortFailed, "8607"},
    {ControllerError::NotOpen, "8608"},    {ControllerError::BadRequest, "8609"},
    {ControllerError::Overflow, "8610"},   {ControllerError::None, "8611"},
};
constexpr const char* kRefusedWithCodeKey = "8603";
constexpr const char* kRefusedKey = "8604";
constexpr const char* kMissingKey = "8620";
constexpr const char* kDanglingLinkKey = "8621";
constexpr const char* kNotInDialoutKey = "8622";
constexpr const char* kNoPermissionKey = "8623";
constexpr const char* kHeldByWithPidKey = "8624";
constexpr const char* kHeldByKey = "8625";
constexpr const char* kHeldByAnotherKey = "8626";
constexpr const char* kNotATerminalKey = "8627";
constexpr const char* kCannotOpenKey = "8628";
constexpr const char* kUsableKey = "8629";
constexpr const char* kOpenFailedKey = "8630";
// Between a reason and the device it concerns.
constexpr const char* kBesideDevice = " — ";

// A holder without a name counts as unknown, even if its pid is set. The name fills the
// lowest-numbered place marker and the pid the next, so a translation has to number them in that
// order.
QString Busy(const LanguageFile& language, const std::optional<PortHolder>& holder) {
    if (!holder || holder->name.empty()) {
        return LanguageText(language, kHeldByAnotherKey);
    }
    const QString name = QString::fromStdString(holder->name);
    return holder->pid > 0 ? LanguageText(language, kHeldByWithPidKey).arg(name).arg(holder->pid)
                           : LanguageText(language, kHeldByKey).arg(name);
}

} // namespace

QString ControllerFailureText(const LanguageFile& language, ControllerError error,
                              int refusalCode) {
    // Refused has no row in the table because its text depends on the code. Codes 0 to 99 are
    // shown with two digits, so 7 reads "07"; -1 or 100 gives the text without a code.
    if (error == ControllerError::Refused) {
        return refusalCode >= 0 && refusalCode <= 99
                   ? LanguageText(language, kRefusedWithCodeKey)
                         .arg(refusalCode, 2, 10, QLatin1Char('0'))
                   : LanguageText(language, kRefusedKey);
    }
    for (const auto& [which, key] : kControllerKeys) {
        if (which == error) {
            return LanguageText(language, key);
        }
    }
    // Reached only by an error that has no row in the table; this wording does not depend on the
    // language file.
    return QString::fromStdString(FailureReason(error, refusalCode));
}

QString OpenFailureText(const LanguageFile& language, const OpenFailure& failure) {
    switch (failure.error) {
    // Zero means there is no errno to explain, so the detail, if there is one, follows the general
    // text.
    case 0:
        return failure.detail.empty()
                   ? LanguageText(language, kOpenFailedKey)
                   : LanguageText(language, kOpenFailedKey) + QStringLiteral(": ") +
                         QString::fromStdString(failure.detail);
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
        return LanguageText(language, kMissingKey);
    case EACCES:
    case EPERM:
        return LanguageText(language, kNoPermissionKey);
    case EBUSY:
        return Busy(language, failure.holder);
    case ENOTTY:
    case EISDIR:
        return LanguageText(language, kNotATerminalKey);
    default:
        return LanguageText(language, kCannotOpenKey)
            .arg(QString::fromStdString(ErrnoText(failure.error)));
    }
}

QString DeviceVerdictText(const LanguageFile& language, const DeviceVerdict& verdict) {
    switch (verdict.state) {
    case DeviceState::Usable:
        // Usable leaves the switch for the text at the end. A state without a case would end there
        // too, so a new one needs its own.
        break;
    case DeviceState::Missing:
        return verdict.linkTarget.empty() ? LanguageText(language, kMissingKey)
                                          : LanguageText(language, kDanglingLinkKey)
                                                .arg(QString::fromStdString(verdict.linkTarget));
    case DeviceState::PermissionDenied:
        return LanguageText(language, verdict.notInDialout ? kNotInDialoutKey : kNoPermissionKey);
    case DeviceState::Busy:
        return Busy(language, verdict.holder);
    case DeviceState::Unreachable:
        // No holder is passed on, so EBUSY here reads as held by another program.
        return OpenFailureText(language, OpenFailure{{}, verdict.path, verdict.error, {}, {}});
    }
    return LanguageText(language, kUsableKey);
}

QString CommFailureDetailText(const LanguageFile& language, const std::string& detail) {
    const std::optional<ReadFailureWord> read = ParseFailureWord(detail);
    // A detail that does not parse as a failure word is shown unchanged.
    if (!read) {
        return QString::fromStdString(detail);
    }
    QString text = ControllerFailureText(language, read->error, read->refusalCode);
    if (!read->rest.empty()) {
        text += QString::fromUtf8(kBesideDevice) + QString::fromStdString(read->rest);
    }
    return text;
}

} // namespace kt70
