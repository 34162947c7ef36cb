#pragma once

#include "SerialLink.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kt70 {

/// How one exchange with the controller ended.
enum class ExchangeOutcome {
    Ok,         ///< a reply with "$" that answers the request
    NoReply,    ///< no attempt brought a carriage return, nor any byte
    NoMarker,   ///< a reply from our station with neither "$" nor a refusal
    Refused,    ///< the controller's refusal ("!", usually with its code)
    WrongReply, ///< a reply with "$" that cannot answer the request (stale, cut short)
    PortError,  ///< the device failed during the exchange
    LateReply,  ///< a reply began but did not end within an attempt
    Garbled,    ///< bytes but no readable reply: noise, another station, non-hex data
};

/// One Transact of the link: one request and how it was answered.
struct ExchangeRecord {
    int64_t startedMs = 0; ///< when the exchange began, ms since the epoch
    std::string request;   ///< the frame sent
    std::string reply;     ///< the reply; without one, the text the attempts collected
    int attempts = 0;      ///< how often the frame was sent
    /// From the first send to the reply; without one, to the end of the last attempt, or to the
    /// end of the exchange when the port failed. 0 when nothing was sent.
    int64_t latencyMs = 0;
    ExchangeOutcome outcome = ExchangeOutcome::NoReply;
    int refusalCode = -1; ///< with Refused: the controller's code 0..99; else -1
};

/// A moment as the log reads it: the wall clock for the time shown, a steady clock for spans.
struct ExchangeTime {
    int64_t wallMs = 0;   ///< ms since the epoch
    int64_t steadyMs = 0; ///< ms since any fixed origin
};
using ExchangeClock = std::function<ExchangeTime()>;

/// The system clock and the steady clock, now.
ExchangeTime ExchangeTimeNow();

/// Records the link's exchanges from its trace hook: the events of one Transact become one
/// record when its Finished event comes. Finished records wait in a bounded buffer, oldest
/// dropped first, until another thread takes them, so the memory stays the same however long
/// nobody takes.
///
/// Feed (and the hook Attach installs) runs on the serial line's thread only; TakeNew, Dropped
/// and Capacity may be called from any thread.
class ExchangeLog {
public:
    static constexpr size_t kDefaultCapacity = 10000;

    /// A capacity below 1 keeps one record.
    explicit ExchangeLog(size_t capacity = kDefaultCapacity, ExchangeClock clock = ExchangeTimeNow);

    ExchangeLog(const ExchangeLog&) = delete;
    ExchangeLog& operator=(const ExchangeLog&) = delete;

    /// One event of the link's trace hook. `linkError` is the link's LastError() at that moment;
    /// only the Finished event looks at it.
    void Feed(SerialLink::TraceEvent event, std::string_view bytes, LinkError linkError);

    /// Makes the log the link's trace hook. The log must outlive the link's use of the hook.
    void Attach(SerialLink& link);

    /// Whether exchanges are recorded (from any thread; on at first). Turned on, the log leaves
    /// out the exchange under way, if any, and records from the next one whole.
    void SetRecording(bool on) { recording_.store(on); }

    /// The records finished since the last call, oldest first.
    std::vector<ExchangeRecord> TakeNew();

    /// Records dropped since the log was made because the buffer was full.
    uint64_t Dropped() const;
    size_t Capacity() const { return capacity_; }

private:
    void Begin();
    void Finish(std::string_view frame, LinkError linkError);

    const size_t capacity_;
    const ExchangeClock clock_;

    std::atomic<bool> recording_{true};

    // The exchange under way: the line's thread only.
    bool skipping_ = false; ///< recording was off: wait for the end of the exchange under way
    bool underWay_ = false;
    ExchangeRecord current_;
    bool sent_ = false;
    int64_t firstSentMs_ = 0;
    int64_t endMs_ = 0; ///< steady time of the reply or of the last abandoned attempt
    bool received_ = false;

    mutable std::mutex mutex_;
    std::deque<ExchangeRecord> finished_; ///< guarded by mutex_
    uint64_t dropped_ = 0;                ///< guarded by mutex_
};

} // namespace kt70
