#pragma once

// How an exchange on the station's line ended, as the metrics count it: every request that went
// on the wire ends in exactly one of these.

#include "comm/SerialLink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kt70 {

enum class ExchangeOutcome {
    Ok,         ///< a reply with its "$" marker came
    Refused,    ///< a complete reply came without "$": the controller refused the request
    Timeout,    ///< no reply in the three attempts
    LateReply,  ///< a reply began, but its carriage return came too late
    Garbled,    ///< bytes came, but never the beginning of a reply
    PortFailed, ///< the device failed during the exchange
};
inline constexpr size_t kExchangeOutcomes = 6;

/// Counts per outcome, indexed by the enum's value.
using ExchangeCounts = std::array<uint64_t, kExchangeOutcomes>;

/// "ok", "refused", "timeout", "late_reply", "garbled", "port_failed".
std::string_view ExchangeOutcomeName(ExchangeOutcome outcome);

/// The outcome of an exchange that ended with `error` and returned `reply` (empty without one).
ExchangeOutcome ClassifyExchange(LinkError error, std::string_view reply);

} // namespace kt70
