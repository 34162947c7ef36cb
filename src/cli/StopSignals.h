#pragma once

#include <chrono>

namespace kt70 {

/// Turns SIGINT and SIGTERM from "end the process now" into a request that Wait reports, so a
/// long-running command can finish its current exchange and end cleanly. The signals stay
/// blocked from Catch until the object goes; they arrive through a signalfd.
class StopSignals {
public:
    StopSignals() = default;
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /// Blocks the two signals and starts collecting them. False when that failed; the signals
    /// then keep their default effect.
    bool Catch();

    /// Waits for `duration`; false as soon as a stop signal has arrived (also one that came
    /// before the call). Without Catch it just sleeps.
    bool Wait(std::chrono::milliseconds duration);

private:
    int fd_ = -1;
    bool blocked_ = false;
    bool stopped_ = false; ///< a stop signal has come
};

} // namespace kt70
