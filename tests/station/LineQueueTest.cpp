// The station's line queue and the stop that cuts into a bulk write.

#include "station/LineQueue.h"
#include "station/StationLine.h"

#include "comm/RequestBuilders.h"
#include "sim/LoopbackPort.h"
#include "sim/SimController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace kt70 {
namespace {

using namespace std::chrono_literals;

// Holds the line thread until the test lets it go.
class Latch {
public:
    void Open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        wake_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool open_ = false;
};

TEST(LineQueue, RunsStopsThenCommandsThenOneStatusReadThenBulk) {
    std::mutex mutex;
    std::vector<std::string> order;
    const auto record = [&](const char* what) {
        return [&, what] {
            const std::lock_guard lock(mutex);
            order.emplace_back(what);
        };
    };
    Latch latch;
    LineQueue queue;
    queue.Post(LinePriority::Command, [&] { latch.Wait(); });
    queue.Post(LinePriority::Bulk, record("bulk"));
    EXPECT_TRUE(queue.Post(LinePriority::StatusRead, record("read")));
    // A second and third read while one waits are dropped: reads never pile up.
    EXPECT_FALSE(queue.Post(LinePriority::StatusRead, record("read")));
    EXPECT_FALSE(queue.Post(LinePriority::StatusRead, record("read")));
    queue.Post(LinePriority::Command, record("command 1"));
    queue.Post(LinePriority::Stop, record("stop"));
    queue.Post(LinePriority::Command, record("command 2"));
    latch.Open();
    queue.WaitUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"stop", "command 1", "command 2", "read", "bulk"}));
    // Once the read has run, the next one is taken again.
    EXPECT_TRUE(queue.Post(LinePriority::StatusRead, record("read")));
    queue.WaitUntilIdle();
}

TEST(LineQueue, RunUrgentRunsQueuedStopsInsideAJobOnly) {
    std::vector<std::string> order; // touched on the line thread only until idle
    Latch started;
    Latch latch;
    LineQueue queue;
    EXPECT_EQ(queue.RunUrgent(), 0); // not on the line thread
    queue.Post(LinePriority::Bulk, [&] {
        started.Open();
        latch.Wait();
        order.emplace_back("exchange 1");
        order.emplace_back("ran " + std::to_string(queue.RunUrgent()));
        order.emplace_back("exchange 2");
    });
    started.Wait();
    queue.Post(LinePriority::Command, [&] { order.emplace_back("command"); });
    queue.Post(LinePriority::Stop, [&] { order.emplace_back("stop A"); });
    queue.Post(LinePriority::Stop, [&] { order.emplace_back("stop B"); });
    latch.Open();
    queue.WaitUntilIdle();
    // The stops run between the bulk job's exchanges; the other command waits for its end.
    EXPECT_EQ(order, (std::vector<std::string>{"exchange 1", "stop A", "stop B", "ran 2",
                                               "exchange 2", "command"}));
}

// A loopback port that logs the frames written and can hold the line thread inside the write of
// a chosen frame, as a slow exchange on the wire would.
class HoldingPort final : public SerialPort {
public:
    explicit HoldingPort(SimController& sim) : inner_(sim, {.anyDevice = true}) {}

    int Open(const std::string& device) override { return inner_.Open(device); }
    void Close() noexcept override { inner_.Close(); }
    bool Write(std::string_view bytes) override {
        std::unique_lock lock(mutex_);
        frames_.emplace_back(bytes);
        if (static_cast<int>(frames_.size()) == holdAt_) {
            held_ = true;
            wake_.notify_all();
            wake_.wait(lock, [this] { return !held_; });
        }
        return inner_.Write(bytes);
    }
    int Read(char* buffer, int max) override { return inner_.Read(buffer, max); }
    std::string DiscardInput() override { return inner_.DiscardInput(); }

    void HoldAtFrame(int nth) {
        const std::lock_guard lock(mutex_);
        holdAt_ = nth;
    }
    bool WaitHeld() {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, 20s, [this] { return held_; });
    }
    void Release() {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        wake_.notify_all();
    }
    std::vector<std::string> Frames() {
        const std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    LoopbackPort inner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> frames_;
    int holdAt_ = 0;
    bool held_ = false;
};

class StationLineTest : public ::testing::Test {
protected:
    StationLineOptions Options() {
        StationLineOptions options;
        options.portLabel = "sim:";
        options.resolver = [](int) { return std::string("sim:"); };
        options.pollInterval = 1h; // the tests post the work themselves
        return options;
    }

    SimController sim{SimOptions{.noisePercent = 0}};
    HoldingPort port{sim};
};

TEST_F(StationLineTest, AStopDuringABulkWriteGoesOutAfterTheExchangeOnTheWireAndEndsTheWrite) {
    StationLine line(port, Options(), {});
    line.Start();
    line.WaitUntilIdle();
    ParameterModel model;
    model.InitWorkingSet();

    // The guard's status flag read is frame 1; the write's exchanges follow. Hold the fourth.
    port.HoldAtFrame(4);
    std::mutex mutex;
    std::vector<std::string> outcomes;
    const auto keep = [&](const char* what) {
        return [&, what](const LineOutcome& outcome) {
            const std::lock_guard lock(mutex);
            outcomes.push_back(std::string(what) + ": " +
                               (outcome.result == LineResult::Ok ? "ok" : outcome.message));
        };
    };
    line.WriteAll(model.WorkingSet, {}, keep("write"));
    ASSERT_TRUE(port.WaitHeld());
    line.Stop(0, keep("stop"));
    port.Release();
    line.WaitUntilIdle();

    EXPECT_EQ(outcomes, (std::vector<std::string>{"stop: ok", "write: stopped by a stop command"}));
    const std::vector<std::string> frames = port.Frames();
    ASSERT_EQ(frames.size(), 5U) << "nothing of the write may follow the stop";
    EXPECT_EQ(frames[4], BuildWriteStartAll(false)); // the stop of all channels
}

TEST_F(StationLineTest, AWriteWithoutAStopRunsToTheEnd) {
    StationLine line(port, Options(), {});
    line.Start();
    ParameterModel model;
    model.InitWorkingSet();
    LineOutcome result{LineResult::Failed, "not run"};
    int steps = 0;
    line.WriteAll(
        model.WorkingSet, [&](int step, int) { steps = step; },
        [&](const LineOutcome& outcome) { result = outcome; });
    line.WaitUntilIdle();
    EXPECT_EQ(result.result, LineResult::Ok) << result.message;
    EXPECT_EQ(steps, StationLine::kWriteAllSteps);
}

} // namespace
} // namespace kt70
