/*
 * Runs posted jobs in order on one worker thread. Post, the destructor and Run share the queue and
 * flags under mutex_; wake_ tells the worker of a new job or of stopping, and idle_ tells waiters
 * that the queue has drained. Stopping ends the loop once the queue is empty.
 */
#include "JobThread.h"

#include <utility>

namespace kt70 {

JobThread::JobThread() : thread_([this] { Run(); }) {}

JobThread::~JobThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void JobThread::Post(Job job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void JobThread::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    // A job must not call this: running_ stays true until that job returns, so the wait would
    // never end.
    idle_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

size_t JobThread::Outstanding() const {
    const std::lock_guard lock(mutex_);
    return jobs_.size() + (running_ ? 1 : 0);
}

size_t JobThread::Escaped() const {
    const std::lock_guard lock(mutex_);
    return escaped_;
}

void JobThread::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
        if (jobs_.empty()) {
            return; // stopping, and nothing is left to run
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        // The job runs unlocked so that other threads can post meanwhile.
        lock.unlock();
        bool escaped = false;
        try {
            job();
        } catch (...) {
            escaped = true;
        }
        job = nullptr; // what the job captured is released on this thread, before idle
        lock.lock();
        running_ = false;
        escaped_ += escaped ? 1 : 0;
        if (jobs_.empty()) {
            idle_.notify_all();
        }
    }
}

} // namespace kt70
