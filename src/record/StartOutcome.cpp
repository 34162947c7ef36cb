/*
 * Works out which channels a START left idle and why, by comparing the status read before it with
 * the one after. ChannelsLeftIdle first uses the earlier read to tell a real start from a stop,
 * then passes each idle channel's index to WhyIdle, which tests causes in a fixed order and stops
 * at the first that holds. IdleDetail turns one result into text. Nothing is kept between calls.
 */
#include "StartOutcome.h"

#include "SnapshotText.h"

#include <algorithm>

namespace kt70 {
namespace {

bool Connected(const MonitorSnapshot& s, int index) {
    return s.StatusFlags[static_cast<size_t>(snapshot_flag::kConnected + index)] != 0;
}

bool Irradiating(const MonitorSnapshot& s, int index) {
    return s.StatusFlags[static_cast<size_t>(snapshot_flag::kIrradiating + index)] != 0;
}

// The controller as a whole is why nothing started.
IdleChannel Controller(IdleReason reason) {
    IdleChannel idle;
    idle.reason = reason;
    return idle;
}

// Why channel index 0..3, idle after its START, did not run.
IdleChannel WhyIdle(int index, const MonitorSnapshot& after, const ParameterSet& patterns) {
    IdleChannel idle;
    idle.channel = index + 1;
    idle.codes = ChannelErrorCodes(after, index);
    if (!idle.codes.empty()) {
        // The search finds E00 anywhere in the joined codes, so "E10+E00" gives InterlockOpen
        // although E10 stands first. The full text stays in codes.
        idle.reason = idle.codes.find("E00") != std::string::npos ? IdleReason::InterlockOpen
                                                                  : IdleReason::Error;
        return idle;
    }
    if (!Connected(after, index)) {
        idle.reason = IdleReason::NotConnected;
        return idle;
    }
    // Keeps the TYPE from the status read inside the first dimension of PTime, which it indexes
    // below. The clamped number is also the one reported.
    const int type = std::clamp<int>(after.ActiveType, 0, kTypes - 1);
    // Written as a negated "greater than", so a NaN time counts as no step, just like zero or a
    // negative one.
    if (!(patterns.PTime[static_cast<size_t>(type)][static_cast<size_t>(index)][0] > 0.0f)) {
        idle.reason = IdleReason::NoStep;
        idle.type = type;
        return idle;
    }
    idle.reason = IdleReason::Unknown;
    return idle;
}

} // namespace

std::vector<IdleChannel> ChannelsLeftIdle(int request, const MonitorSnapshot& before,
                                          const MonitorSnapshot& after,
                                          const ParameterSet& patterns) {
    std::vector<IdleChannel> idle;
    if (request >= 1 && request <= kChannels) {
        // Requests and reported channels count from 1, the snapshot arrays from 0: request 3 looks
        // at index 2 and WhyIdle reports channel 3 again.
        const int index = request - 1;
        if (!Irradiating(before, index) && !ChannelBusy(after, index)) {
            idle.push_back(WhyIdle(index, after, patterns));
        }
        return idle;
    }
    if (request != 0) {
        return idle;
    }
    if (!IsReady(before)) {
        // This check has to come before the error search below, or leftover error codes would be
        // reported for a START ALL that was a stop.
        for (int index = 0; index < kChannels; ++index) {
            if (ChannelBusy(before, index)) {
                return {}; // START ALL stopped what ran
            }
        }
        for (int index = 0; index < kChannels; ++index) {
            if (!ChannelErrorCodes(after, index).empty()) {
                idle.push_back(WhyIdle(index, after, patterns));
            }
        }
        if (idle.empty()) {
            idle.push_back(Controller(IdleReason::NotReady));
        }
        return idle;
    }
    bool anyConnected = false;
    for (int index = 0; index < kChannels; ++index) {
        anyConnected = anyConnected || Connected(after, index);
    }
    // One entry with channel 0 stands for the whole controller here, instead of the same reason
    // four times.
    if (!anyConnected) {
        return {Controller(IdleReason::NotConnected)};
    }
    for (int index = 0; index < kChannels; ++index) {
        if (Connected(after, index) && !ChannelBusy(after, index)) {
            idle.push_back(WhyIdle(index, after, patterns));
        }
    }
    return idle;
}

std::string IdleDetail(const IdleChannel& idle) {
    switch (idle.reason) {
    case IdleReason::NotReady:
        return "not-ready";
    case IdleReason::InterlockOpen:
        return "interlock-open " + idle.codes;
    case IdleReason::Error:
        return "error " + idle.codes;
    case IdleReason::NotConnected:
        return "not-connected";
    case IdleReason::NoStep:
        return "no-step TYPE " + std::to_string(idle.type);
    case IdleReason::Unknown:
        break;
    }
    return "unknown";
}

} // namespace kt70
