#pragma once

// Why a START left a channel idle, as far as the status reads tell.

#include "comm/MonitorSnapshot.h"
#include "model/ParameterSet.h"

#include <string>
#include <vector>

namespace kt70 {

enum class IdleReason {
    NotReady,      ///< START ALL: the controller was not READY, so nothing was started
    InterlockOpen, ///< the channel stopped with E00, the interlock contact opened
    Error,         ///< the channel has an error
    NotConnected,  ///< no LED head on the channel
    NoStep,        ///< the active TYPE's pattern of the channel has no step to run
    Unknown,       ///< the status read tells nothing more
};

/// A channel a START was meant for and that is idle at the status read after it.
struct IdleChannel {
    int channel = 0; ///< 1..4; 0: the controller as a whole
    IdleReason reason = IdleReason::Unknown;
    std::string codes; ///< InterlockOpen, Error: the channel's error codes ("E10", "E10+E00")
    int type = 0;      ///< NoStep: the active TYPE

    bool operator==(const IdleChannel&) const = default;
};

/// What a START of `request` (0: ALL, 1..4: that channel) left idle. `before` is the status read
/// the START was decided on, `after` the read right after it, `patterns` the patterns the
/// console believes the controller holds (a step needs a time above 0 in STEP1 of the active
/// TYPE's pattern).
///
/// A channel's START that found it irradiating was a stop, and so was START ALL while a channel
/// worked: nothing is left idle by them. START ALL while the controller was not READY started
/// nothing: each channel with an error is named with it, else the controller is not ready. After
/// a START ALL that went out, every connected channel that stays idle is named (when none is
/// connected, the controller is: no LED head). In order: an open interlock (E00 among the
/// channel's errors), another error, no LED head, no step, nothing the read tells.
std::vector<IdleChannel> ChannelsLeftIdle(int request, const MonitorSnapshot& before,
                                          const MonitorSnapshot& after,
                                          const ParameterSet& patterns);

/// The event log's detail of one: "not-ready", "interlock-open E00", "error E10",
/// "not-connected", "no-step TYPE 3", "unknown".
std::string IdleDetail(const IdleChannel& idle);

} // namespace kt70
