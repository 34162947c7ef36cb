#pragma once

#include "comm/SerialPort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kt70::test {

/// A controller behind a line with its own clock: every frame written is answered by the
/// responder after a latency the test chooses per write, and reads wait on that clock the way
/// the real port does (100 ms per read at most, early once a carriage return is in and nothing
/// more is waiting). No real time passes, so replies late by any amount can be placed exactly,
/// several can be under way at once, and they arrive in the order of their arrival times.
class DelayedReplyPort : public SerialPort {
public:
    using Responder = std::function<std::string(std::string_view frame)>;
    /// Milliseconds from the end of write number `write` (0-based) to its reply.
    using Latency = std::function<int64_t(int write)>;

    static constexpr int64_t kReadTimeoutUs = 100'000;
    /// Ten bits per byte at 38400 baud.
    static constexpr int64_t kByteUs = 10'000'000 / 38400 + 1;

    DelayedReplyPort(Responder responder, Latency latency)
        : responder_(std::move(responder)), latency_(std::move(latency)) {}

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
        const int64_t arrival = nowUs_ + latency_(writes_++) * 1000;
        std::string reply = responder_(bytes);
        // A reply comes whole at its arrival time; kept in order of arrival.
        const auto at =
            std::upper_bound(pending_.begin(), pending_.end(), arrival,
                             [](int64_t time, const Pending& p) { return time < p.arrivalUs; });
        pending_.insert(at, {arrival, std::move(reply)});
        return true;
    }

    int Read(char* buffer, int max) override {
        if (!open_) {
            return -1;
        }
        const int64_t begin = nowUs_;
        int got = 0;
        for (;;) {
            got += TakeArrived(buffer + got, max - got);
            if (got == max ||
                (std::memchr(buffer, '\r', static_cast<size_t>(got)) != nullptr && !Waiting())) {
                return got;
            }
            // Replies come whole, so the gap between two bytes never ends a read first.
            const int64_t deadline = begin + kReadTimeoutUs;
            if (pending_.empty() || pending_.front().arrivalUs > deadline) {
                nowUs_ = std::max(nowUs_, deadline);
                return got;
            }
            nowUs_ = std::max(nowUs_, pending_.front().arrivalUs);
        }
    }

    std::string DiscardInput() override {
        std::string discarded;
        while (Waiting()) {
            discarded += pending_.front().bytes;
            pending_.pop_front();
        }
        return discarded;
    }

    /// Bytes that arrive now, answering nothing: noise, or the reply to a request that some
    /// earlier user of the line sent.
    void Arrive(std::string bytes) { pending_.push_front({nowUs_, std::move(bytes)}); }

    int64_t NowMs() const { return nowUs_ / 1000; }
    int Writes() const { return writes_; }
    /// Replies sent or still to come that no read has taken.
    size_t Undelivered() const { return pending_.size(); }

private:
    struct Pending {
        int64_t arrivalUs;
        std::string bytes;
    };

    bool Waiting() const { return !pending_.empty() && pending_.front().arrivalUs <= nowUs_; }

    int TakeArrived(char* out, int room) {
        int taken = 0;
        while (taken < room && Waiting()) {
            std::string& bytes = pending_.front().bytes;
            const size_t n = std::min(bytes.size(), static_cast<size_t>(room - taken));
            std::memcpy(out + taken, bytes.data(), n);
            bytes.erase(0, n);
            taken += static_cast<int>(n);
            if (bytes.empty()) {
                pending_.pop_front();
            }
        }
        return taken;
    }

    Responder responder_;
    Latency latency_;
    bool open_ = false;
    int64_t nowUs_ = 0;
    int writes_ = 0;
    std::deque<Pending> pending_;
};

} // namespace kt70::test
