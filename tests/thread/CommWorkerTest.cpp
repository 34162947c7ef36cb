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

} // namespace
} // namespace kt70
