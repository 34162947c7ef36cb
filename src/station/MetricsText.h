#pragma once

// The station's figures in Prometheus' text exposition format (version 0.0.4), built from the
// line's cached status and its exchange counts: what GET /metrics answers. Nothing here touches
// the line or the network.
//
// The station itself is not a label: the scrape configuration names the target.

#include "ExchangeOutcome.h"
#include "StationLine.h"

#include <string>
#include <string_view>

namespace kt70 {

/// Seconds of lamp time per count of the controller's accumulated, remaining and replacement
/// times: a count is a tenth of an hour (the status display shows hours with one decimal, the
/// settings hundreds of hours, the default replacement time of 200 is 20000 hours).
inline constexpr double kLampSecondsPerCount = 360.0;

/// The exposition: without a status read, or offline, only kt70_up 0, the build, the exchange
/// and read counters and the time of the last good read; online, the controller's and every
/// channel's figures as well.
std::string MetricsText(const LineStatus& status, const ExchangeCounts& exchanges,
                        std::string_view version);

} // namespace kt70
