/*
 * Carries out the port calls in memory. Write cuts the bytes into frames at each CR, and Answer
 * hands a frame to the controller and lets the faults shape the reply into deliveries queued in
 * waiting_. Read and DiscardInput take from the front of that queue. Delays are counted in reads
 * that return nothing, and Open must succeed before bytes can pass.
 */
#include "LoopbackPort.h"

#include "SimCommand.h"
#include "SimController.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace kt70 {

LoopbackPort::LoopbackPort(SimController& controller, Options options)
    : controller_(controller), options_(std::move(options)), faults_(options_.seed) {}

int LoopbackPort::Open(const std::string& device) {
    opens_.push_back(device);
    open_ = false; // whatever happens, the device held before is let go
    if (!options_.anyDevice && device != options_.device) {
        return ENOENT;
    }
    open_ = true;
    hungUp_ = false;
    partialFrame_.clear();
    waiting_.clear();
    return 0;
}

// Deliveries still waiting stay queued but cannot be read while closed; the next successful Open
// drops them.
void LoopbackPort::Close() noexcept {
    ++closes_;
    open_ = false;
}

bool LoopbackPort::Write(std::string_view bytes) {
    if (!open_ || hungUp_) {
        return false;
    }
    for (char c : bytes) {
        partialFrame_ += c;
        if (c == '\r') {
            std::string frame = std::exchange(partialFrame_, {});
            if (onFrame) {
                onFrame(frame);
            }
            Answer(frame);
            // Stored after the answer, so inside onFrame Frames() does not hold this frame yet.
            frames_.push_back(std::move(frame));
        }
    }
    return true;
}

void LoopbackPort::Answer(const std::string& frame) {
    const std::string reply = controller_.HandleRequest(frame);
    size_t sent = 0;
    for (ReplyPiece& piece : faults_.Shape(reply)) {
        sent += piece.bytes.size();
        // A read that finds nothing stands for the 100 ms it would wait on a line.
        const int delayReads = (piece.delayMs + kReadMs - 1) / kReadMs;
        // Rounded up: a delayMs of 250 gives (250 + 99) / 100 = 3 empty reads; a late piece waits
        // 5 more.
        waiting_.push_back({std::move(piece.bytes), (piece.late ? kLateReads : 0) + delayReads});
    }
    PassWireTime(frame.size() + sent);
}

void LoopbackPort::PassWireTime(size_t bytes) {
    if (!options_.advanceByWireTime || options_.baud <= 0) {
        return;
    }
    // Ten bits per byte: start bit, eight data bits, stop bit.
    wireMicroseconds_ += bytes * 10u * 1000000u / static_cast<uint64_t>(options_.baud);
    const uint64_t whole = wireMicroseconds_ / 1000u;
    // The part below a millisecond is carried over: 8 bytes at 38400 baud take 2083 microseconds,
    // so 2 ms pass and 83 remain for the next exchange.
    wireMicroseconds_ %= 1000u;
    if (whole > 0) {
        controller_.Advance(std::chrono::milliseconds(static_cast<int64_t>(whole)));
    }
}

int LoopbackPort::Read(char* buffer, int max) {
    if (!open_ || hungUp_) {
        return -1;
    }
    if (waiting_.empty() || max <= 0) {
        return 0;
    }
    Delivery& next = waiting_.front();
    if (next.emptyReadsFirst > 0) {
        --next.emptyReadsFirst;
        return 0;
    }
    // One read never joins two deliveries; a remainder stays at the front with no empty reads
    // left, so the next call goes on with it.
    const size_t n = std::min(next.bytes.size(), static_cast<size_t>(max));
    std::memcpy(buffer, next.bytes.data(), n);
    next.bytes.erase(0, n);
    if (next.bytes.empty()) {
        waiting_.pop_front();
    }
    return static_cast<int>(n);
}

std::string LoopbackPort::DiscardInput() {
    std::string discarded;
    if (!open_ || hungUp_) {
        return discarded;
    }
    // A delivery held back also keeps those behind it, so the order holds; its empty reads are not
    // counted down here.
    while (!waiting_.empty() && waiting_.front().emptyReadsFirst == 0) {
        discarded += waiting_.front().bytes;
        waiting_.pop_front();
    }
    return discarded;
}

bool LoopbackPort::Command(std::string_view line) {
    const ParsedCommand parsed = ParseSimCommand(line);
    if (!parsed.command) {
        return false;
    }
    if (parsed.command->kind == SimCommand::Kind::HangUp) {
        HangUp();
        return true;
    }
    return ApplyFaultCommand(*parsed.command, controller_, faults_);
}

} // namespace kt70
