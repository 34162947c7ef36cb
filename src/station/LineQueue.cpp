/*
 * Runs posted jobs one at a time on a single thread, picking the most urgent queue first. One
 * mutex guards the queues and flags but is released while a job runs, so jobs and other threads
 * can post meanwhile. RunUrgent lets a running job serve waiting stops on the same thread.
 */
#include "LineQueue.h"

#include <utility>

namespace kt70 {
namespace {

// A job that throws ends only itself: the line thread serves every job behind it.
void RunGuarded(LineQueue::Job& job) {
    try {
        job();
    } catch (...) {
    }
    job = nullptr; // what the job captured is released on the line thread
}

} // namespace

LineQueue::LineQueue() : thread_([this] { Run(); }) {}

LineQueue::~LineQueue() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool LineQueue::Post(LinePriority priority, Job job) {
    {
        const std::lock_guard lock(mutex_);
        auto& queue = jobs_[static_cast<int>(priority)];
        // A read that is already running has left its queue, so one more may wait behind it.
        if (priority == LinePriority::StatusRead && !queue.empty()) {
            return false;
        }
        queue.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

int LineQueue::RunUrgent() {
    int ran = 0;
    std::unique_lock lock(mutex_);
    // lineThread_ is written by Run under the mutex, so it is compared only with the lock held.
    if (std::this_thread::get_id() != lineThread_) {
        return 0;
    }
    auto& stops = jobs_[static_cast<int>(LinePriority::Stop)];
    while (!stops.empty()) {
        Job job = std::move(stops.front());
        stops.pop_front();
        lock.unlock();
        RunGuarded(job);
        ++ran;
        lock.lock();
    }
    return ran;
}

// Not to be called from inside a job: running_ stays true until that job returns, so the wait
// would never end.
void LineQueue::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    // The running job is no longer in any queue, so empty queues alone do not mean idle.
    idle_.wait(lock, [this] { return EmptyLocked() && !running_; });
}

size_t LineQueue::Queued() const {
    const std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const auto& queue : jobs_) {
        count += queue.size();
    }
    return count;
}

bool LineQueue::EmptyLocked() const {
    for (const auto& queue : jobs_) {
        if (!queue.empty()) {
            return false;
        }
    }
    return true;
}

void LineQueue::Run() {
    std::unique_lock lock(mutex_);
    lineThread_ = std::this_thread::get_id();
    for (;;) {
        // Stopping alone does not end the loop: the thread returns only once the queues are empty,
        // so the destructor waits for jobs still queued.
        wake_.wait(lock, [this] { return !EmptyLocked() || stopping_; });
        if (EmptyLocked()) {
            return; // stopping, and nothing is left to run
        }
        Job job;
        // Array order is priority order. The search restarts at Stop for each job, so a stop
        // posted during a command runs before the next queued command.
        for (auto& queue : jobs_) {
            if (!queue.empty()) {
                job = std::move(queue.front());
                queue.pop_front();
                break;
            }
        }
        running_ = true;
        lock.unlock();
        RunGuarded(job);
        lock.lock();
        running_ = false;
        if (EmptyLocked()) {
            idle_.notify_all();
        }
    }
}

} // namespace kt70
