#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kt70 {

/// What a job on the line is, which decides when it runs: a stop before every other command,
/// commands before the status read, the status read before bulk transfers.
enum class LinePriority { Stop = 0, Command = 1, StatusRead = 2, Bulk = 3 };

/// The station's one thread on the serial line: jobs run one at a time, the most urgent queued
/// job first and jobs of one priority in the order they were posted. The status read is
/// coalesced: at most one waits, so reads never pile up behind a slow job.
///
/// A long job (a bulk transfer) calls RunUrgent between its exchanges; the stops queued meanwhile
/// run there, so a stop waits at most for the exchange on the wire.
class LineQueue {
public:
    using Job = std::function<void()>;

    LineQueue();
    /// Runs the jobs still queued, then ends the thread.
    ~LineQueue();
    LineQueue(const LineQueue&) = delete;
    LineQueue& operator=(const LineQueue&) = delete;

    /// Queues a job. A status read while another one waits is dropped: false then.
    bool Post(LinePriority priority, Job job);

    /// On the line thread, inside a running job: runs the stops queued so far, in order, and
    /// returns how many ran. Elsewhere: 0, nothing runs.
    int RunUrgent();

    /// Blocks until every job posted so far has run.
    void WaitUntilIdle();

    /// Jobs queued and not yet started.
    size_t Queued() const;

private:
    static constexpr int kPriorities = 4;
    void Run();
    bool EmptyLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_[kPriorities];
    bool running_ = false;
    bool stopping_ = false;
    std::thread::id lineThread_;
    std::thread thread_; ///< last: it starts once everything above is ready
};

} // namespace kt70
