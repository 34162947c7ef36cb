#pragma once

// The replies the simulator has made but not yet put on the line. A program that sends requests
// and never reads its replies fills the pseudo-terminal first and this queue after it; the
// queue holds at most a fixed number of bytes, so such a program cannot grow the simulator
// without end.
//
// When a reply does not fit, it is refused whole and the replies already waiting stay: that is
// what a real line does when the receiving side's buffer is full (the bytes that arrive then are
// lost, the older ones are still there to read), and it never cuts the front reply, which may
// be half on the line already.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kt70 {

/// One piece of a reply on its way to the line.
struct QueuedPiece {
    std::string bytes;
    std::chrono::milliseconds gapBefore{0};
    std::chrono::steady_clock::time_point notBefore{}; ///< when its request has fully arrived
    bool started = false;                              ///< its first bytes are on the line
};

class ReplyQueue {
public:
    /// About four seconds of line at 38400 baud, dozens of the longest replies; the console
    /// never has more than one request outstanding.
    static constexpr size_t kDefaultCapacity = 16 * 1024;

    explicit ReplyQueue(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    /// Queues the pieces of one reply, or none of them when they do not all fit (counted in
    /// Refused). True when queued.
    bool Add(std::vector<QueuedPiece> pieces);

    bool Empty() const { return pieces_.empty(); }
    QueuedPiece& Front() { return pieces_.front(); }
    const QueuedPiece& Front() const { return pieces_.front(); }
    /// Takes `count` bytes off the front piece, and the piece itself once it is all sent.
    void Consume(size_t count);
    void Clear();

    size_t Bytes() const { return bytes_; }
    size_t Capacity() const { return capacity_; }
    uint64_t Refused() const { return refused_; }

private:
    size_t capacity_;
    size_t bytes_ = 0;
    uint64_t refused_ = 0;
    std::deque<QueuedPiece> pieces_;
};

} // namespace kt70
