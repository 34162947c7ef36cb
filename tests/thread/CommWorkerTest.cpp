#include "CommWorker.h"

#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kt70 {
namespace {

// A hang guard only: every wait below ends as soon as its signal comes.
constexpr int kHangGuardMs = 10000;

bool WaitForIdle(CommWorker& worker) {
    QSignalSpy idle(&worker, &CommWorker::Idle);
    return worker.Outstanding() == 0 || idle.wait(kHangGuardMs);
}

TEST(CommWorker, WorkRunsOffTheGuiThreadAndResultsApplyOnItInPostingOrder) {
    CommWorker worker;
    std::vector<int> applied;
    std::vector<bool> workOnGui;
    bool applyOffGui = false;
    for (int i = 0; i < 20; ++i) {
        worker.Post([i] { return std::make_pair(i, QThread::currentThread() == qApp->thread()); },
                    [&](std::pair<int, bool> result) {
                        applied.push_back(result.first);
                        workOnGui.push_back(result.second);
                        applyOffGui = applyOffGui || QThread::currentThread() != qApp->thread();
                    });
    }
    EXPECT_EQ(worker.Outstanding(), 20);
    ASSERT_TRUE(WaitForIdle(worker));

    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) {
        expected[static_cast<size_t>(i)] = i;
    }
    EXPECT_EQ(applied, expected);
    EXPECT_EQ(workOnGui, std::vector<bool>(20, false));
    EXPECT_FALSE(applyOffGui);
    EXPECT_EQ(worker.Outstanding(), 0);
}

TEST(CommWorker, TheEventLoopRunsWhileWorkWaitsOnTheLine) {
    CommWorker worker;
    std::promise<void> lineAnswers;
    std::vector<std::string> events;
    worker.Post([answered = lineAnswers.get_future().share()] { answered.wait(); },
                [&] { events.emplace_back("result applied"); });
    // Only the GUI thread's event loop can let the work finish.
    QTimer::singleShot(0, [&] {
        events.emplace_back("timer on the GUI thread");
        lineAnswers.set_value();
    });
    ASSERT_TRUE(WaitForIdle(worker));
    EXPECT_EQ(events, (std::vector<std::string>{"timer on the GUI thread", "result applied"}));
}

TEST(CommWorker, WorkThatThrowsIsDroppedAndTheRestGoesOn) {
    CommWorker worker;
    std::vector<int> applied;
    worker.Post([] { return 1; }, [&](int v) { applied.push_back(v); });
    worker.Post([]() -> int { throw std::runtime_error("fault in the work"); },
                [&](int v) { applied.push_back(v); });
    worker.Post([] { return 3; }, [&](int v) { applied.push_back(v); });
    ASSERT_TRUE(WaitForIdle(worker));
    EXPECT_EQ(applied, (std::vector<int>{1, 3}));
    EXPECT_EQ(worker.Outstanding(), 0);
}

TEST(CommWorker, ResultsStillOnTheirWayWhenTheWorkerGoesAreDropped) {
    auto applied = std::make_shared<int>(0);
    {
        CommWorker worker;
        for (int i = 0; i < 10; ++i) {
            worker.Post([] { return 0; }, [applied](int) { ++*applied; });
        }
    } // the work has run; its results wait in the event queue for a worker that is gone
    QCoreApplication::processEvents();
    EXPECT_EQ(*applied, 0);
}

TEST(CommWorker, RunHandsBackTheResultAfterTheReportsAndKeepsTheEventLoopGoing) {
    CommWorker worker;
    std::vector<std::string> applied;
    worker.Post([] { return 0; }, [&](int) { applied.emplace_back("earlier result"); });
    bool timerWhileWaiting = false;
    QTimer::singleShot(0, [&] { timerWhileWaiting = worker.Waiting(); });
    const int result = worker.Run([&worker, &applied] {
        for (int step = 1; step <= 3; ++step) {
            // Runs on the GUI thread; this thread only hands it over.
            worker.Report([step, &applied] { applied.push_back("step " + std::to_string(step)); });
        }
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(timerWhileWaiting) << "the event loop ran while Run waited";
    EXPECT_EQ(applied, (std::vector<std::string>{"earlier result", "step 1", "step 2", "step 3"}));
    EXPECT_FALSE(worker.Waiting());
    EXPECT_EQ(worker.Outstanding(), 0);
}

TEST(CommWorker, RunRethrowsWhatEscapedTheWorkAndTheWorkerGoesOn) {
    CommWorker worker;
    EXPECT_THROW(worker.Run([]() -> int { throw std::runtime_error("fault in the work"); }),
                 std::runtime_error);
    EXPECT_EQ(worker.Run([] { return std::string("next"); }), "next");
    worker.Run([] {}); // work without a result
    EXPECT_EQ(worker.Outstanding(), 0);
}

TEST(CommWorker, SettleWaitsForWorkThatAResultPostsInTurn) {
    CommWorker worker;
    std::vector<std::string> applied;
    worker.Post([] { return 1; },
                [&](int) {
                    applied.emplace_back("first");
                    // A Run inside a result, as a tick that sends a page's values does: its own
                    // wait ends when its work is done, which must not end the outer one.
                    applied.push_back("inner run " + std::to_string(worker.Run([] { return 2; })));
                    worker.Post([] { return 3; },
                                [&](int) { applied.emplace_back("posted by the first"); });
                });
    worker.Settle();
    EXPECT_EQ(applied, (std::vector<std::string>{"first", "inner run 2", "posted by the first"}));
    EXPECT_EQ(worker.Outstanding(), 0);
}

TEST(CommWorker, AResultThatWaitsDoesNotStrandTheResultsQueuedBehindIt) {
    CommWorker worker;
    std::vector<std::string> applied;
    std::promise<void> secondDone;
    worker.Post([] { return 1; },
                [&](int) {
                    applied.emplace_back("first");
                    applied.push_back("inner run " + std::to_string(worker.Run([] { return 3; })));
                });
    worker.Post([&secondDone] { secondDone.set_value(); }, [&] { applied.emplace_back("second"); });
    // Both results wait for the GUI thread before it looks at any of them.
    secondDone.get_future().wait();
    // Should the second result be stranded, only this timer's wake-up would free it.
    bool rescued = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        rescued = true;
        worker.Post([] {}, [] {});
    });
    guard.start(kHangGuardMs);
    worker.Settle();
    EXPECT_FALSE(rescued) << "the second result was applied only after an unrelated wake-up";
    EXPECT_EQ(applied, (std::vector<std::string>{"first", "second", "inner run 3"}));
}

} // namespace
} // namespace kt70
