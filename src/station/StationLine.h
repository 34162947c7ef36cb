#pragma once

#include "ExchangeOutcome.h"
#include "LineQueue.h"

#include "comm/Controller.h"
#include "comm/SerialLink.h"
#include "model/ParameterSet.h"
#include "record/RecordEvents.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace kt70 {

/// How a piece of work on the line ended.
enum class LineResult {
    Ok,
    Refused,  ///< a guard held it back (a channel runs); nothing was written
    Offline,  ///< the port is not open
    Failed,   ///< an exchange failed
    Stopped,  ///< a bulk write called off by a stop command
    BadInput, ///< the request itself cannot be sent
};

struct LineOutcome {
    LineOutcome(LineResult how = LineResult::Ok, std::string why = {}, std::string busy = {})
        : result(how), message(std::move(why)), running(std::move(busy)) {}

    LineResult result;
    std::string message; ///< why, in the core's words; empty when it went well
    std::string running; ///< a start refused: the channels that run, as RunningChannels says
};

/// The last status read and the state of the line, as clients see them.
struct LineStatus {
    bool online = false;
    std::string reason; ///< why the controller is offline; empty while online
    std::optional<MonitorSnapshot> snapshot;
    uint64_t seq = 0; ///< counts the reads that succeeded
    std::chrono::steady_clock::time_point readAt{};
    std::chrono::system_clock::time_point readWallClock{}; ///< the same moment on the wall clock
};

struct StationLineOptions {
    std::string portLabel; ///< "COM3" or the device path: the port as the operator named it
    int16_t portNumber = 1;
    SerialLink::Resolver resolver;
    std::chrono::milliseconds pollInterval{500};
    std::chrono::milliseconds firstRetry{1000}; ///< after a port failure; doubles every try
    std::chrono::milliseconds lastRetry{30000}; ///< the longest pause between tries
};

/// The station's serial line: one link and controller owned by the line queue's thread, the
/// status read every poll interval into a cache, the operator's commands and the bulk
/// transfers with the command-line tool's guards, and the port opened again by itself after it
/// failed.
///
/// The observer's functions are called on the line thread.
class StationLine {
public:
    struct Observer {
        std::function<void(const MonitorSnapshot&, uint64_t seq)> snapshot;
        std::function<void(const RecordEvent&)> event;
        /// The controller went online, or offline with a reason.
        std::function<void(bool online, const std::string& reason)> state;
        std::function<void(const std::string&)> log;
    };
    using Done = std::function<void(const LineOutcome&)>;
    using Progress = std::function<void(int step, int steps)>;

    static constexpr int kReadAllSteps = 37;
    static constexpr int kWriteAllSteps = 38;

    StationLine(SerialPort& port, StationLineOptions options, Observer observer);
    /// Stops the poller, lets queued work run and closes the port.
    ~StationLine();
    StationLine(const StationLine&) = delete;
    StationLine& operator=(const StationLine&) = delete;

    /// Opens the port and starts polling.
    void Start();

    LineStatus Status() const;
    /// Every exchange that went on the wire since the start, by how it ended; any thread.
    ExchangeCounts Exchanges() const;
    const std::string& PortLabel() const { return options_.portLabel; }

    /// start all|1..4: a status read, the refusal when a channel to start already runs (unless
    /// `restart`), the release sequence, then the start. channel 0: all.
    void StartChannels(int channel, bool restart, Done done);
    /// channel -1: the stop command; 0: all channels; 1..4: one.
    void Stop(int channel, Done done);
    void Reset(Done done);
    /// A status read, then the release of UV check work.
    void Release(Done done);
    /// The All Read sequence; the set starts from the defaults.
    void ReadAll(Progress progress,
                 std::function<void(const LineOutcome&, const ParameterSet&)> done);
    /// The write guard (status flags read, refused while a channel irradiates or operates), then
    /// the All Write sequence. A stop command queued meanwhile goes on the wire between two
    /// exchanges and ends the write there: outcome Stopped.
    void WriteAll(const ParameterSet& set, Progress progress, Done done);
    /// One raw request frame through the link; the reply as it came.
    void Transact(std::string frame,
                  std::function<void(const LineOutcome&, const std::string&)> done);

    /// Blocks until the line has run what was queued so far (tests).
    void WaitUntilIdle() { queue_.WaitUntilIdle(); }

private:
    void PollLoop();
    void PollJob();
    /// Opens the port when it is closed and its retry is due; true when it is open.
    bool EnsureOpen();
    void ReadStatus(); ///< one status read into the cache
    void GoOffline(const std::string& reason, bool closePort);
    void Log(const std::string& text) const;
    bool Online();
    LineOutcome Failure(std::string_view what);
    void Post(LinePriority priority, std::function<void()> job);

    StationLineOptions options_;
    Observer observer_;
    SerialLink link_;
    Controller controller_;

    // Line thread only.
    std::optional<MonitorSnapshot> lastForEvents_;
    std::chrono::steady_clock::time_point nextOpen_{};
    std::chrono::milliseconds retry_;
    std::string openFailure_;
    bool bulkWrite_ = false;
    bool bulkStopped_ = false;
    std::string lastReply_; ///< the reply of the exchange under way, for its outcome

    std::array<std::atomic<uint64_t>, kExchangeOutcomes> exchanges_{};

    mutable std::mutex mutex_; ///< guards status_ and stopping_
    LineStatus status_;
    bool stopping_ = false;
    std::condition_variable pollWake_;

    LineQueue queue_;    ///< after what its jobs use
    std::thread poller_; ///< last
};

} // namespace kt70
