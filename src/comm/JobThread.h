#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kt70 {

/// One thread of its own that runs jobs one at a time, in the order they were posted. The serial
/// line's work runs here, so the thread that posts it never waits on the line.
///
/// Whatever a job touches belongs to this thread while the job runs; a job hands results back
/// through state it guards itself (see CommWorker). Posting, waiting and destroying are safe
/// from any other thread.
class JobThread {
public:
    using Job = std::function<void()>;

    JobThread();
    /// Runs the jobs still queued, then ends the thread.
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    /// Queues a job behind those already posted. A job that throws ends only itself.
    void Post(Job job);

    /// Blocks until every job posted so far has run.
    void WaitUntilIdle();

    /// Jobs posted and not yet finished, the running one included.
    size_t Outstanding() const;
    /// Jobs that ended by throwing. A job reports its failures through its own result; one that
    /// escapes is a fault of the job, counted here and not allowed to end the thread (and with
    /// it every job behind it).
    size_t Escaped() const;

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool running_ = false; ///< a job is running (outside the lock)
    bool stopping_ = false;
    size_t escaped_ = 0;
    std::thread thread_; ///< last: it starts once everything above is ready
};

} // namespace kt70
