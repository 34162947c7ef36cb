/*
 * Maps the result of a serial exchange to the outcome that is counted, and each outcome to its
 * fixed name.
 */
#include "ExchangeOutcome.h"

#include "comm/FrameCodec.h"

namespace kt70 {

std::string_view ExchangeOutcomeName(ExchangeOutcome outcome) {
    switch (outcome) {
    case ExchangeOutcome::Ok:
        return "ok";
    case ExchangeOutcome::Refused:
        return "refused";
    case ExchangeOutcome::Timeout:
        return "timeout";
    case ExchangeOutcome::LateReply:
        return "late_reply";
    case ExchangeOutcome::Garbled:
        return "garbled";
    case ExchangeOutcome::PortFailed:
        return "port_failed";
    }
    // Reached only by a value outside the enum; every enumerator returns above.
    return "unknown";
}

ExchangeOutcome ClassifyExchange(LinkError error, std::string_view reply) {
    switch (error) {
    case LinkError::None:
        // The link reports no error for a refusal too, so the reply text decides: a marker result
        // above zero is Ok, anything else, zero included, is Refused.
        return FindReplyMarker(reply) > 0 ? ExchangeOutcome::Ok : ExchangeOutcome::Refused;
    case LinkError::LateReply:
        return ExchangeOutcome::LateReply;
    case LinkError::Garbled:
        return ExchangeOutcome::Garbled;
    case LinkError::PortFailed:
    case LinkError::NotOpen:
        return ExchangeOutcome::PortFailed;
    case LinkError::NoReply:
    case LinkError::Cancelled: // called off before a byte went out: never a finished exchange
        break;
    }
    // NoReply and Cancelled both leave the switch and end as Timeout.
    return ExchangeOutcome::Timeout;
}

} // namespace kt70
