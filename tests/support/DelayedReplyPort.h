#pragma once

#include "comm/SerialPort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace kt70::test {

/// A controller behind a line with its own clock: every frame written is answered by the
/// responder after a latency the test chooses per write, and reads wait on that clock the way
/// the real port does (100 ms per read at most, early once a carriage return is in and nothing
/// more is waiting). No real time passes, so replies late by any amount can be placed exactly,
/// and several can be under way at once.
///
/// Replies travel as on a line: one after the other in the order of their arrival times, each
/// byte taking its time at 38400 baud, so a reply that begins near the end of a read is cut
/// between that read and the next.
class DelayedReplyPort : public SerialPort {
public:
    using Responder = std::function<std::string(std::string_view frame)>;
    /// Milliseconds from the end of write number `write` (0-based) to its reply.
    using Latency = std::function<int64_t(int write)>;

    static constexpr int64_t kReadTimeoutUs = 100'000;
    /// Ten bits per byte at 38400 baud.
    static constexpr int64_t kByteUs = 10'000'000 / 38400 + 1;

    /// `inOrder`: a reply never arrives before the one to the write before it, as from a
    /// controller that answers one request after the other (a late reply holds up the rest).
    DelayedReplyPort(Responder responder, Latency latency, bool inOrder = false)
        : responder_(std::move(responder)), latency_(std::move(latency)), inOrder_(inOrder) {}

    int Open(const std::string&) override {
        open_ = true;
        return 0;
    }
    void Close() noexcept override { open_ = false; }

    bool Write(std::string_view bytes) override {
        if (!open_) {
            return false;
        }
        nowUs_ += static_cast<int64_t>(bytes.size()) * kByteUs;
        int64_t arrival = nowUs_ + latency_(writes_++) * 1000;
        if (inOrder_) {
            arrival = std::max(arrival, lastArrivalUs_);
            lastArrivalUs_ = arrival;
        }
        std::string reply = responder_(bytes);
        if (reply.empty()) {
            return true; // a request the controller does not answer
        }
        // Kept in order of arrival; a reply that is already on the line stays first.
        const auto at = std::upper_bound(
            pending_.begin() + (pending_.empty() || !pending_.front().started ? 0 : 1),
            pending_.end(), arrival,
            [](int64_t time, const Pending& p) { return time < p.arrivalUs; });
        pending_.insert(at, {arrival, std::move(reply)});
        return true;
    }

    int Read(char* buffer, int max) override {
        if (!open_) {
            return -1;
        }
        const int64_t deadline = nowUs_ + kReadTimeoutUs;
        int got = 0;
        for (;;) {
            got += TakeArrived(buffer + got, max - got);
            if (got == max ||
                (std::memchr(buffer, '\r', static_cast<size_t>(got)) != nullptr && !Waiting())) {
                return got;
            }
            const int64_t next = NextByteUs();
            if (next > deadline) {
                nowUs_ = std::max(nowUs_, deadline);
                return got;
            }
            nowUs_ = std::max(nowUs_, next);
        }
    }

    std::string DiscardInput() override {
        std::string discarded;
        while (Waiting()) {
            char byte = 0;
            TakeArrived(&byte, 1);
            discarded += byte;
        }
        return discarded;
    }

    /// Bytes that have arrived by now, answering nothing: noise, or the reply to a request that
    /// some earlier user of the line sent. Only between exchanges, while nothing is on the line.
    void Arrive(std::string bytes) {
        const int64_t start = nowUs_ - static_cast<int64_t>(bytes.size()) * kByteUs;
        pending_.push_front({start, std::move(bytes), 0, true, start});
    }

    int64_t NowMs() const { return nowUs_ / 1000; }
    int Writes() const { return writes_; }
    /// Replies sent or still to come that no read has taken whole.
    size_t Undelivered() const { return pending_.size(); }

private:
    struct Pending {
        int64_t arrivalUs; ///< when the controller begins to send it
        std::string bytes;
        size_t taken = 0;     ///< bytes of it read so far
        bool started = false; ///< its first byte is on the line
        int64_t startUs = 0;  ///< when it was
    };

    /// When the next byte has been received whole; never when nothing more comes.
    int64_t NextByteUs() {
        if (pending_.empty()) {
            return std::numeric_limits<int64_t>::max();
        }
        Pending& front = pending_.front();
        if (!front.started) {
            front.started = true;
            front.startUs = std::max(front.arrivalUs, lineFreeUs_);
        }
        return front.startUs + static_cast<int64_t>(front.taken + 1) * kByteUs;
    }

    bool Waiting() { return NextByteUs() <= nowUs_; }

    int TakeArrived(char* out, int room) {
        int taken = 0;
        while (taken < room && Waiting()) {
            Pending& front = pending_.front();
            out[taken++] = front.bytes[front.taken++];
            if (front.taken == front.bytes.size()) {
                lineFreeUs_ = front.startUs + static_cast<int64_t>(front.taken) * kByteUs;
                pending_.pop_front();
            }
        }
        return taken;
    }

    Responder responder_;
    Latency latency_;
    bool inOrder_ = false;
    int64_t lastArrivalUs_ = 0;
    bool open_ = false;
    int64_t nowUs_ = 0;
    int64_t lineFreeUs_ = 0; ///< when the last byte taken had arrived
    int writes_ = 0;
    std::deque<Pending> pending_;
};

} // namespace kt70::test
