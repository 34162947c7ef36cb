/*
 * Checks the order, thread, count, failure handling and shutdown of a job queue that runs on its
 * own thread. Jobs leave their numbers in a shared Runs, and promises hold a job at a known point
 * where a test needs it unfinished. The recorded order is read only after WaitUntilIdle or the
 * queue's destruction, when no job is left to write it.
 */
#include "comm/JobThread.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kt70 {
namespace {

// Records, from the job thread, which jobs ran and where.
struct Runs {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;

    void Add(int job) {
        const std::lock_guard lock(mutex);
        order.push_back(job);
        threads.push_back(std::this_thread::get_id());
    }
};

std::vector<int> UpTo(int count) {
    std::vector<int> all;
    for (int i = 0; i < count; ++i) {
        all.push_back(i);
    }
    return all;
}

TEST(JobThread, RunsJobsOneAtATimeInPostingOrderOnItsOwnThread) {
    // Declared before the queue, so destroyed after it: jobs that still run during the queue's
    // destruction find their record alive.
    Runs runs;
    JobThread jobs;
    for (int i = 0; i < 200; ++i) {
        jobs.Post([&runs, i] { runs.Add(i); });
    }
    jobs.WaitUntilIdle();

    EXPECT_EQ(runs.order, UpTo(200));
    for (const std::thread::id& id : runs.threads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, runs.threads.front()) << "one thread runs every job";
    }
    EXPECT_EQ(jobs.Outstanding(), 0U);
}

TEST(JobThread, CountsTheRunningJobAndThoseBehindIt) {
    JobThread jobs;
    std::promise<void> release;
    std::promise<void> started;
    jobs.Post([&] {
        started.set_value();
        release.get_future().wait();
    });
    jobs.Post([] {});
    // Once this returns the first job is running and blocked, so the 2 below is one running job
    // plus one waiting.
    started.get_future().wait();
    EXPECT_EQ(jobs.Outstanding(), 2U);
    release.set_value();
    jobs.WaitUntilIdle();
    EXPECT_EQ(jobs.Outstanding(), 0U);
}

TEST(JobThread, AThrowingJobEndsOnlyItself) {
    Runs runs;
    JobThread jobs;
    jobs.Post([&runs] { runs.Add(0); });
    jobs.Post([] { throw std::runtime_error("fault in a job"); });
    jobs.Post([&runs] { runs.Add(2); });
    jobs.WaitUntilIdle();
    EXPECT_EQ(runs.order, (std::vector<int>{0, 2}));
    EXPECT_EQ(jobs.Escaped(), 1U);
}

TEST(JobThread, DestroyingItRunsWhatIsQueuedFirst) {
    Runs runs;
    {
        JobThread jobs;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // The job holds its own copy of the shared future, because release is destroyed before
        // jobs and the job may still be about to wait then.
        jobs.Post([&runs, released] {
            released.wait();
            runs.Add(0);
        });
        for (int i = 1; i < 50; ++i) {
            jobs.Post([&runs, i] { runs.Add(i); });
        }
        release.set_value();
    }
    EXPECT_EQ(runs.order, UpTo(50));
}

TEST(JobThread, PostingFromSeveralThreadsLosesNothing) {
    Runs runs;
    JobThread jobs;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&jobs, &runs, t] {
            for (int i = 0; i < 100; ++i) {
                // The number carries the poster and its step: 257 is poster 2, step 57, taken
                // apart again below by / 100 and % 100.
                jobs.Post([&runs, job = t * 100 + i] { runs.Add(job); });
            }
        });
    }
    // The posters must finish before the wait, or the queue could fall idle between two posts and
    // the wait end too early.
    for (std::thread& poster : posters) {
        poster.join();
    }
    jobs.WaitUntilIdle();
    std::vector<int> perPoster[4];
    for (int job : runs.order) {
        perPoster[job / 100].push_back(job % 100);
    }
    for (const std::vector<int>& jobsOfOne : perPoster) {
        EXPECT_EQ(jobsOfOne, UpTo(100)) << "each poster's jobs run in its order";
    }
}

} // namespace
} // namespace kt70
