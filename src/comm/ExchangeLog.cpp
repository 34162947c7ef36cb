#include "ExchangeLog.h"

#include "FrameCodec.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kt70 {
namespace {

int64_t Milliseconds(std::chrono::nanoseconds since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

// How a reply that came whole is judged, as the controller's operations judge it.
ExchangeOutcome Judge(std::string_view request, std::string_view reply, int& refusalCode) {
    const ReplyJudgement judged = JudgeReply(request, reply);
    refusalCode = judged.refusalCode;
    switch (judged.verdict) {
    case ReplyVerdict::Accepted:
        return ExchangeOutcome::Ok;
    case ReplyVerdict::Refused:
        return ExchangeOutcome::Refused;
    case ReplyVerdict::NoMarker:
        return ExchangeOutcome::NoMarker;
    case ReplyVerdict::WrongReply:
        return ExchangeOutcome::WrongReply;
    case ReplyVerdict::Garbled:
        return ExchangeOutcome::Garbled;
    }
    return ExchangeOutcome::Garbled;
}

} // namespace

ExchangeTime ExchangeTimeNow() {
    return {Milliseconds(std::chrono::system_clock::now().time_since_epoch()),
            Milliseconds(std::chrono::steady_clock::now().time_since_epoch())};
}

ExchangeLog::ExchangeLog(size_t capacity, ExchangeClock clock)
    : capacity_(std::max<size_t>(capacity, 1)),
      clock_(clock ? std::move(clock) : ExchangeClock(ExchangeTimeNow)) {}

void ExchangeLog::Attach(SerialLink& link) {
    link.SetTraceHook([this, &link](SerialLink::TraceEvent event, std::string_view bytes) {
        Feed(event, bytes, link.LastError());
    });
}

void ExchangeLog::Begin() {
    const ExchangeTime now = clock_();
    current_ = ExchangeRecord{};
    current_.startedMs = now.wallMs;
    sent_ = false;
    received_ = false;
    firstSentMs_ = now.steadyMs;
    endMs_ = now.steadyMs;
    underWay_ = true;
}

void ExchangeLog::Feed(SerialLink::TraceEvent event, std::string_view bytes, LinkError linkError) {
    using Event = SerialLink::TraceEvent;
    if (!recording_.load()) {
        skipping_ = true;
        underWay_ = false;
        return;
    }
    if (skipping_) {
        // What went before this exchange's end was not seen; the next one is recorded whole.
        skipping_ = event != Event::Finished;
        return;
    }
    // Any event after the end of an exchange begins the next one: stale bytes are thrown away
    // before its first send, and a send that fails at once leaves only its end.
    if (!underWay_) {
        Begin();
    }
    switch (event) {
    case Event::Sent:
        ++current_.attempts;
        if (!sent_) {
            sent_ = true;
            firstSentMs_ = clock_().steadyMs;
        }
        break;
    case Event::Abandoned:
        // Each attempt collects only what arrived during it; together they are all that came.
        current_.reply.append(bytes);
        endMs_ = clock_().steadyMs;
        break;
    case Event::Received:
        current_.reply.assign(bytes);
        received_ = true;
        endMs_ = clock_().steadyMs;
        break;
    case Event::Discarded:
        break;
    case Event::Finished:
        Finish(bytes, linkError);
        break;
    }
}

void ExchangeLog::Finish(std::string_view frame, LinkError linkError) {
    underWay_ = false;
    current_.request.assign(frame);
    if (!received_ && (linkError == LinkError::PortFailed || linkError == LinkError::NotOpen)) {
        // The port failed on the way: the exchange lasted until now.
        endMs_ = clock_().steadyMs;
    }
    current_.latencyMs = sent_ ? std::max<int64_t>(endMs_ - firstSentMs_, 0) : 0;
    switch (linkError) {
    case LinkError::None:
        current_.outcome = Judge(current_.request, current_.reply, current_.refusalCode);
        break;
    case LinkError::NoReply:
        current_.outcome = ExchangeOutcome::NoReply;
        break;
    case LinkError::LateReply:
        current_.outcome = ExchangeOutcome::LateReply;
        break;
    case LinkError::Garbled:
        current_.outcome = ExchangeOutcome::Garbled;
        break;
    case LinkError::PortFailed:
    case LinkError::NotOpen:
    case LinkError::Cancelled: // never finished: a cancelled exchange sends nothing
        current_.outcome = ExchangeOutcome::PortError;
        break;
    }

    std::lock_guard lock(mutex_);
    if (finished_.size() >= capacity_) {
        finished_.pop_front();
        ++dropped_;
    }
    finished_.push_back(std::move(current_));
}

std::vector<ExchangeRecord> ExchangeLog::TakeNew() {
    std::deque<ExchangeRecord> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(finished_);
    }
    return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

uint64_t ExchangeLog::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

} // namespace kt70
