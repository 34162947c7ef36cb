/*
 * Add and Consume adjust bytes_ along with the pieces, so the capacity check needs no walk over
 * the queue.
 */
#include "ReplyQueue.h"

#include <algorithm>

namespace kt70 {

bool ReplyQueue::Add(std::vector<QueuedPiece> pieces) {
    size_t size = 0;
    for (const QueuedPiece& piece : pieces) {
        size += piece.bytes.size();
    }
    // bytes_ never exceeds capacity_, so this subtraction cannot wrap.
    if (size > capacity_ - bytes_) {
        ++refused_;
        return false;
    }
    for (QueuedPiece& piece : pieces) {
        pieces_.push_back(std::move(piece));
    }
    bytes_ += size;
    return true;
}

// Needs a non-empty queue: front() of an empty deque is undefined.
void ReplyQueue::Consume(size_t count) {
    QueuedPiece& front = pieces_.front();
    count = std::min(count, front.bytes.size());
    front.bytes.erase(0, count);
    front.started = true;
    bytes_ -= count;
    if (front.bytes.empty()) {
        pieces_.pop_front();
    }
}

void ReplyQueue::Clear() {
    pieces_.clear();
    bytes_ = 0;
}

} // namespace kt70
