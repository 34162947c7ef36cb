/*
 * Shapes each complete reply into the deliveries a transport makes of it. Set chooses a fault that
 * stays until changed, except Late, which clears itself after one reply. The FailAfter count is
 * separate state that Shape uses up first, one per reply, before the fault applies.
 */
#include "SimFaults.h"

#include "SimReplies.h"

#include <algorithm>

namespace kt70 {

// Leaves a pending FailAfter count alone, so the two may be called in either order. The piece size
// is at least 1 because the loop in Shape would never advance with 0.
void ReplyFaults::Set(ReplyFault fault, int number) {
    fault_ = fault;
    pieceSize_ = fault == ReplyFault::Pieces ? std::max(number, 1) : 1;
    delayMs_ = fault == ReplyFault::Late ? std::max(number, 0) : 0;
}

void ReplyFaults::Clear() {
    fault_ = ReplyFault::None;
    pieceSize_ = 1;
    delayMs_ = 0;
    normalLeft_ = 0;
}

std::string ReplyFaults::Describe() const {
    std::string text;
    switch (fault_) {
    case ReplyFault::None:
        text = "none";
        break;
    case ReplyFault::Silence:
        text = "silence";
        break;
    case ReplyFault::NoDollar:
        text = "no-dollar";
        break;
    case ReplyFault::Pieces:
        text = "pieces " + std::to_string(pieceSize_);
        break;
    case ReplyFault::LateCr:
        text = "late-cr";
        break;
    case ReplyFault::Garbage:
        text = "garbage";
        break;
    case ReplyFault::Late:
        text = "late " + std::to_string(delayMs_);
        break;
    }
    if (normalLeft_ > 0) {
        text += " after " + std::to_string(normalLeft_);
    }
    return text;
}

ShapedReply ReplyFaults::Shape(const std::string& reply) {
    ReplyFault fault = fault_;
    // Only the local copy is overridden; fault_ stays armed. After FailAfter(2), two replies pass
    // and the third is spoiled.
    if (normalLeft_ > 0) {
        --normalLeft_;
        fault = ReplyFault::None;
    }
    switch (fault) {
    case ReplyFault::None:
        break;
    case ReplyFault::Silence:
        return {};
    case ReplyFault::NoDollar:
        return {{RefusalReply(Refusal::Injected)}};
    case ReplyFault::Pieces: {
        ShapedReply pieces;
        const auto size = static_cast<size_t>(pieceSize_);
        // Ten bytes in pieces of 4 give 4, 4 and 2.
        for (size_t at = 0; at < reply.size(); at += size) {
            pieces.push_back({reply.substr(at, size)});
        }
        return pieces;
    }
    case ReplyFault::LateCr:
        if (!reply.empty() && reply.back() == '\r') {
            return {{reply.substr(0, reply.size() - 1)}, {"\r", true}};
        }
        break;
    case ReplyFault::Garbage:
        return {{Garbage() + reply}};
    case ReplyFault::Late: {
        // One late reply, as a busy line or an adapter's latency makes one now and then.
        const int delay = delayMs_;
        // Clear also zeroes delayMs_, hence the copy taken before it.
        Clear();
        return {{reply, false, delay}};
    }
    }
    return {{reply}};
}

std::string ReplyFaults::Garbage() {
    std::uniform_int_distribution<int> length(1, kMaxGarbage);
    std::uniform_int_distribution<int> printable('!', '~');
    std::string bytes(static_cast<size_t>(length(random_)), ' ');
    for (char& c : bytes) {
        // Both bounds of the range are inclusive, and CR lies outside it; only "$" has to be drawn
        // again.
        do {
            c = static_cast<char>(printable(random_));
        } while (c == '$');
    }
    return bytes;
}

} // namespace kt70
