#pragma once

// Reply faults: how the simulator spoils its replies on command, the same way on every
// transport. The shaper turns one reply into the pieces a transport delivers; the transport
// decides what "separately" and "late" mean for it (the loopback port: separate reads and five
// empty reads; the pseudo-terminal: a short pause and 600 ms).

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kt70 {

enum class ReplyFault {
    None,     ///< replies as they are
    Silence,  ///< no reply at all
    NoDollar, ///< a refusal (no "$") instead of the reply
    Pieces,   ///< the reply in pieces of a chosen size, each delivered separately
    LateCr,   ///< all but the final CR, then the CR after the console's reads of one attempt
    Garbage,  ///< 1 to 16 random printable bytes (never "$" or CR) before the reply
    Late,     ///< the next reply only after a chosen delay; replies as they are after it
};

/// One delivery of (part of) a reply.
struct ReplyPiece {
    std::string bytes;
    bool late = false; ///< held back until the console's five reads of one attempt are over
    int delayMs = 0;   ///< held back this long before it starts (what follows queues behind)
};
using ShapedReply = std::vector<ReplyPiece>;

class ReplyFaults {
public:
    static constexpr int kMaxGarbage = 16;

    explicit ReplyFaults(uint32_t seed = 1) : random_(seed) {}

    /// Chooses the fault; `number` is the piece size (1 or more) of ReplyFault::Pieces and the
    /// delay in ms (0 or more) of ReplyFault::Late, and matters for nothing else.
    void Set(ReplyFault fault, int number = 1);
    /// The next `count` requests are answered normally; the chosen fault applies after them.
    void FailAfter(int count) { normalLeft_ = count > 0 ? count : 0; }
    /// Replies as they are again, with no count pending.
    void Clear();

    ReplyFault Fault() const { return fault_; }
    int PieceSize() const { return pieceSize_; }
    int DelayMs() const { return delayMs_; }
    int NormalRepliesLeft() const { return normalLeft_; }

    /// The fault as a control command would name it: "none", "pieces 7", "silence after 3"...
    std::string Describe() const;

    /// The deliveries of one reply under the current fault (none for silence). Counts the
    /// request for FailAfter.
    ShapedReply Shape(const std::string& reply);

private:
    std::string Garbage();

    ReplyFault fault_ = ReplyFault::None;
    int pieceSize_ = 1;
    int delayMs_ = 0;
    int normalLeft_ = 0;
    std::mt19937 random_;
};

} // namespace kt70
