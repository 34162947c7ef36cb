/*
 * Runs the controller's serial line through one queue, so that status polls, operator commands and
 * bulk transfers take turns on a single link. Public calls only post a job and return; the job
 * does the exchanges and hands its outcome to the caller's callback on the line thread. A poller
 * thread posts a status read at each interval, and that job also reopens a closed port once its
 * pause is over. Results go into a status cache under the mutex, which other threads read by copy,
 * while the observer hears of changes.
 */
#include "StationLine.h"

#include "comm/BulkTransfer.h"
#include "comm/FailureText.h"
#include "record/SnapshotText.h"

#include <algorithm>
#include <utility>

namespace kt70 {
namespace {

constexpr const char* kStoppedText = "stopped by a stop command";

// Separates a lost port from a controller that merely failed to answer properly. Only the first
// closes the link and starts the retry pauses; after other errors the port stays open and the next
// poll simply tries again.
bool PortGone(ControllerError error) {
    return error == ControllerError::PortFailed || error == ControllerError::NotOpen;
}

} // namespace

// The retry pause is read from the options_ member, since the parameter has already been moved
// from. The controller works on link_, so link_ must stay declared before it.
StationLine::StationLine(SerialPort& port, StationLineOptions options, Observer observer)
    : options_(std::move(options)), observer_(std::move(observer)), link_(port), controller_(link_),
      retry_(options_.firstRetry) {
    link_.SetPortNumber(options_.portNumber);
    link_.SetResolver(options_.resolver);
    // OpenLink returns only a number, so this handler keeps the reason for EnsureOpen, which reads
    // it right after the failed try.
    link_.SetOpenFailureHandler(
        [this](const OpenFailure& failure) { openFailure_ = OpenFailureReason(failure); });
    // Between the exchanges of a bulk write the stops queued meanwhile go on the wire, and a stop
    // ends the write: the operator's stop must not wait for a transfer of many seconds, and the
    // controller must not take the rest of the settings after it.
    link_.SetExchangeGate([this] {
        // Exchanges outside WriteAll's transfer pass at once.
        if (!bulkWrite_) {
            return true;
        }
        // Only the number of jobs run counts, not how they ended: a stop that failed on the wire
        // still ends the write. The flag stays set until WriteAll clears it, so the gate refuses
        // every later exchange of that write.
        if (queue_.RunUrgent() > 0) {
            bulkStopped_ = true;
        }
        return !bulkStopped_;
    });
    // Every exchange, the status reads, the commands and each one of a bulk transfer, is counted
    // by how it ended.
    link_.SetTraceHook([this](SerialLink::TraceEvent event, std::string_view bytes) {
        if (event == SerialLink::TraceEvent::Received) {
            lastReply_ = bytes;
        } else if (event == SerialLink::TraceEvent::Finished) {
            const ExchangeOutcome outcome = ClassifyExchange(link_.LastError(), lastReply_);
            // Relaxed order is enough because each counter stands alone and no other data is
            // published through it.
            exchanges_[static_cast<size_t>(outcome)].fetch_add(1, std::memory_order_relaxed);
            // Without this, an exchange that gets no reply would be classified with the reply of
            // the one before.
            lastReply_.clear();
        }
    });
    // Gives commands that arrive before the first open attempt a reason to report.
    status_.reason = "not opened yet";
}

// The order matters. The poller is joined first, so it can queue nothing more once the close is
// posted. The link is closed by a job because it belongs to the line thread, and the wait lets the
// queued jobs, which hold a pointer to this object, finish before its members go.
StationLine::~StationLine() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex so that the poller cannot miss the wake-up between testing the flag
        // and going to sleep.
        stopping_ = true;
    }
    pollWake_.notify_all();
    // Not joinable when Start was never called.
    if (poller_.joinable()) {
        poller_.join();
    }
    queue_.Post(LinePriority::Command, [this] { link_.CloseLink(); });
    queue_.WaitUntilIdle();
}

// Call it once: assigning to poller_ while it holds a running thread ends the program. The open is
// queued at once, but the first status read comes one poll interval later.
void StationLine::Start() {
    Post(LinePriority::Command, [this] { EnsureOpen(); });
    poller_ = std::thread([this] { PollLoop(); });
}

LineStatus StationLine::Status() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

// The counters are loaded one after another, so an exchange that finishes meanwhile may or may not
// be included.
ExchangeCounts StationLine::Exchanges() const {
    ExchangeCounts counts{};
    for (size_t i = 0; i < counts.size(); ++i) {
        counts[i] = exchanges_[i].load(std::memory_order_relaxed);
    }
    return counts;
}

void StationLine::Log(const std::string& text) const {
    if (observer_.log) {
        observer_.log(text);
    }
}

void StationLine::Post(LinePriority priority, std::function<void()> job) {
    queue_.Post(priority, std::move(job));
}

void StationLine::PollLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // True means that stopping_ is set, a plain timeout gives false. The destructor therefore
        // does not have to sit out the rest of an interval.
        if (pollWake_.wait_for(lock, options_.pollInterval, [this] { return stopping_; })) {
            return;
        }
        // The mutex is released while posting, so the poller never holds it while it waits for the
        // queue.
        lock.unlock();
        queue_.Post(LinePriority::StatusRead, [this] { PollJob(); });
        lock.lock();
    }
}

void StationLine::PollJob() {
    if (EnsureOpen()) {
        ReadStatus();
    }
}

bool StationLine::EnsureOpen() {
    if (link_.LinkOpen()) {
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    // While the pause lasts nothing is tried and the status keeps its last reason.
    if (now < nextOpen_) {
        return false;
    }
    openFailure_.clear();
    if (link_.OpenLink() == 0) {
        retry_ = options_.firstRetry;
        Log("port " + options_.portLabel + " open");
        // Events come from comparing two reads; a snapshot from before the port was closed must
        // not be compared with one from after.
        lastForEvents_.reset();
        return true;
    }
    const std::string reason = "cannot open " + options_.portLabel + ": " + openFailure_;
    Log(reason + "; next try in " + std::to_string(retry_.count() / 1000) + " s");
    // Passes false because there is no open port to close and the pause is set right here; with
    // true the pause would be doubled twice.
    GoOffline(reason, false);
    // The pause counts from the start of the attempt. With the default options the pauses run 1,
    // 2, 4, 8, 16 and then 30 seconds, as 32 is cut to the limit. A successful open goes back to
    // the first one.
    nextOpen_ = now + retry_;
    retry_ = std::min(retry_ * 2, options_.lastRetry);
    return false;
}

// Returns nothing: callers learn of a failure from the link and the cached status. Each failed
// read sends a communication failure event, while GoOffline reports only a change.
void StationLine::ReadStatus() {
    if (controller_.ReadMonitor() != 0) {
        const ControllerError error = controller_.LastError();
        const std::string reason =
            "status read failed: " + FailureReason(error, controller_.LastRefusalCode());
        if (observer_.event) {
            observer_.event({0, event_word::kCommFailure, FailureWord(error)});
        }
        GoOffline(reason, PortGone(error));
        return;
    }
    const MonitorSnapshot snapshot = controller_.Snapshot();
    bool cameOnline = false;
    uint64_t seq = 0;
    {
        // The observer is called after this block, not inside it, because the mutex is not
        // recursive and an observer that asks for Status() would block itself.
        const std::lock_guard lock(mutex_);
        cameOnline = !status_.online;
        status_.online = true;
        status_.reason.clear();
        status_.snapshot = snapshot;
        status_.readAt = std::chrono::steady_clock::now();
        status_.readWallClock = std::chrono::system_clock::now();
        seq = ++status_.seq;
    }
    if (cameOnline) {
        Log("controller online on " + options_.portLabel);
        if (observer_.state) {
            observer_.state(true, {});
        }
        if (observer_.event) {
            observer_.event({0, event_word::kOnline, options_.portLabel});
        }
    }
    if (observer_.snapshot) {
        observer_.snapshot(snapshot, seq);
    }
    // The first read after an opening or an offline spell has nothing to be compared with and
    // yields no such events.
    if (lastForEvents_ && observer_.event) {
        for (const RecordEvent& event : SnapshotEvents(*lastForEvents_, snapshot)) {
            observer_.event(event);
        }
    }
    lastForEvents_ = snapshot;
}

// Without closePort only the cached state changes. With it, the link is closed and the reopening
// is put off.
void StationLine::GoOffline(const std::string& reason, bool closePort) {
    if (closePort) {
        link_.CloseLink();
        // The first try to open again comes after the first pause, then the pauses grow.
        nextOpen_ = std::chrono::steady_clock::now() + retry_;
        retry_ = std::min(retry_ * 2, options_.lastRetry);
        Log("port " + options_.portLabel + " closed: " + reason);
    }
    bool wasOnline = false;
    bool changed = false;
    {
        const std::lock_guard lock(mutex_);
        wasOnline = status_.online;
        // A failure repeated with the same reason, such as a controller that stays silent poll
        // after poll, is reported to the state observer once.
        changed = wasOnline || status_.reason != reason;
        status_.online = false;
        status_.reason = reason;
    }
    if (wasOnline) {
        Log("controller offline: " + reason);
        lastForEvents_.reset();
        if (observer_.event) {
            observer_.event({0, event_word::kOffline, reason});
        }
    }
    if (changed && observer_.state) {
        observer_.state(false, reason);
    }
}

// Asks whether the port is open, not whether the last status read succeeded, so a command is still
// sent to a controller that is marked offline.
bool StationLine::Online() {
    return link_.LinkOpen();
}

// Has to be called straight after the failed controller call, since it takes the controller's last
// error. It may also close the port, so it does more than build a text.
LineOutcome StationLine::Failure(std::string_view what) {
    const ControllerError error = controller_.LastError();
    std::string message(what);
    message += " failed: ";
    message += FailureReason(error, controller_.LastRefusalCode());
    if (PortGone(error)) {
        GoOffline(message, true);
    }
    return {LineResult::Failed, message};
}

namespace {

LineOutcome OfflineOutcome(const std::string& reason) {
    return {LineResult::Offline, "the controller is offline: " + reason};
}

} // namespace

void StationLine::StartChannels(int channel, bool restart, Done done) {
    Post(LinePriority::Command, [this, channel, restart, done = std::move(done)] {
        if (!Online()) {
            return done(OfflineOutcome(Status().reason));
        }
        // The release honours the controller's current reset request, so it reads first.
        ReadStatus();
        // Checks both again because the read may have closed the port, or left it open with a
        // silent controller.
        if (!link_.LinkOpen() || !Status().online) {
            return done(OfflineOutcome(Status().reason));
        }
        // The fresh snapshot decides, not the cache. With restart set, running channels do not
        // hold the start back.
        if (const std::string running = RunningChannels(controller_.Snapshot(), channel);
            !running.empty() && !restart) {
            return done({LineResult::Refused, StartRefusal(running, "restart"), running});
        }
        if (controller_.ReleaseControl() != 0) {
            return done(Failure("releasing UV check work"));
        }
        const int16_t result =
            channel == 0 ? controller_.StartAll() : controller_.StartChannel(channel);
        done(result == 0 ? LineOutcome{} : Failure("starting " + ChannelName(channel)));
    });
}

// Unlike a start it makes no status read first, so nothing delays the stop.
void StationLine::Stop(int channel, Done done) {
    Post(LinePriority::Stop, [this, channel, done = std::move(done)] {
        if (!Online()) {
            return done(OfflineOutcome(Status().reason));
        }
        if (channel < 0) {
            return done(controller_.SendStop() == 0 ? LineOutcome{} : Failure("the stop command"));
        }
        const int16_t result =
            channel == 0 ? controller_.StopAll() : controller_.StopChannel(channel);
        done(result == 0 ? LineOutcome{} : Failure("stopping " + ChannelName(channel)));
    });
}

void StationLine::Reset(Done done) {
    Post(LinePriority::Command, [this, done = std::move(done)] {
        if (!Online()) {
            return done(OfflineOutcome(Status().reason));
        }
        done(controller_.ResetErrors() == 0 ? LineOutcome{} : Failure("resetting the errors"));
    });
}

void StationLine::Release(Done done) {
    Post(LinePriority::Command, [this, done = std::move(done)] {
        if (!Online()) {
            return done(OfflineOutcome(Status().reason));
        }
        // Read first for the same reason as in StartChannels: the release depends on the
        // controller's current reset request.
        ReadStatus();
        if (!link_.LinkOpen() || !Status().online) {
            return done(OfflineOutcome(Status().reason));
        }
        done(controller_.ReleaseControl() == 0 ? LineOutcome{}
                                               : Failure("releasing UV check work"));
    });
}

// The callback gets a parameter set whatever the outcome; when offline it holds just the defaults,
// so the outcome must be looked at before the set is used.
void StationLine::ReadAll(Progress progress,
                          std::function<void(const LineOutcome&, const ParameterSet&)> done) {
    Post(LinePriority::Bulk, [this, progress = std::move(progress), done = std::move(done)] {
        ParameterModel model;
        model.InitWorkingSet();
        if (!Online()) {
            return done(OfflineOutcome(Status().reason), model.WorkingSet);
        }
        int step = 0;
        const int16_t result = RunAllRead(controller_, model.WorkingSet, [&] {
            if (progress) {
                progress(++step, kReadAllSteps);
            }
        });
        done(result == 0 ? LineOutcome{} : Failure("reading the settings"), model.WorkingSet);
    });
}

void StationLine::WriteAll(const ParameterSet& set, Progress progress, Done done) {
    // The job keeps its own copy of the set, so the caller may change or drop the original right
    // away.
    Post(LinePriority::Bulk, [this, set, progress = std::move(progress), done = std::move(done)] {
        if (!Online()) {
            return done(OfflineOutcome(Status().reason));
        }
        // The flags are read anew because the cached status can be a poll interval old, and a
        // channel may have started since.
        if (controller_.ReadStatusFlags() != 0) {
            return done(Failure("reading the status flags"));
        }
        const MonitorSnapshot& snapshot = controller_.Snapshot();
        if (AnyChEmitting(snapshot) || AnyChOperating(snapshot)) {
            return done({LineResult::Refused, "refused: the controller is working (" +
                                                  RunningChannels(snapshot, 0) +
                                                  "); nothing was written"});
        }
        int step = 0;
        // Set only around the transfer, since it is what makes the exchange gate look for stops.
        bulkWrite_ = true;
        bulkStopped_ = false;
        const int16_t result = RunAllWrite(controller_, set, [&] {
            if (progress) {
                progress(++step, kWriteAllSteps);
            }
        });
        bulkWrite_ = false;
        // Tested before the result, so that a write ended by a stop is reported as Stopped and not
        // as a failed exchange. Settings sent before the stop are not taken back.
        if (bulkStopped_) {
            bulkStopped_ = false;
            return done({LineResult::Stopped, kStoppedText});
        }
        done(result == 0 ? LineOutcome{} : Failure("writing the settings"));
    });
}

void StationLine::Transact(std::string frame,
                           std::function<void(const LineOutcome&, const std::string&)> done) {
    Post(LinePriority::Command, [this, frame = std::move(frame), done = std::move(done)] {
        if (!Online()) {
            return done(OfflineOutcome(Status().reason), {});
        }
        const std::string reply = link_.Transact(frame);
        // An empty reply is the sign of failure. The link's error is translated into a controller
        // error so that FailureReason and PortGone can be used on it.
        if (reply.empty()) {
            const LinkError error = link_.LastError();
            // Also stands when the link names no error although the reply is empty.
            ControllerError reason = ControllerError::NoReply;
            switch (error) {
            case LinkError::NotOpen:
                reason = ControllerError::NotOpen;
                break;
            case LinkError::PortFailed:
                reason = ControllerError::PortFailed;
                break;
            case LinkError::LateReply:
                reason = ControllerError::LateReply;
                break;
            case LinkError::Garbled:
                reason = ControllerError::Garbled;
                break;
            case LinkError::Cancelled:
                reason = ControllerError::Cancelled;
                break;
            case LinkError::None:
            case LinkError::NoReply:
                break;
            }
            std::string message = "the exchange failed: " + FailureReason(reason);
            if (PortGone(reason)) {
                GoOffline(message, true);
            }
            return done({LineResult::Failed, message}, {});
        }
        // The reply's content is not examined: a refusal from the controller also arrives here
        // with the outcome Ok.
        done({}, reply);
    });
}

} // namespace kt70
