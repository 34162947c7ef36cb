#pragma once

#include <chrono>
#include <csignal>

namespace kt70 {

/// Turns SIGINT and SIGTERM from "end the process now" into a request that Wait reports, so a
/// long-running command can finish its current exchange and end cleanly. From the first stop
/// signal on, standard output goes to /dev/null: a write that a reader no longer takes (a full
/// pipe) is interrupted by the signal and every later one returns at once, so output can never
/// keep the process alive. One object per process; the handlers stay until it goes.
class StopSignals {
public:
    StopSignals() = default;
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /// Installs the handlers. False when that failed; the signals then keep their default
    /// effect.
    bool Catch();

    /// Waits for `duration`; false as soon as a stop signal has arrived (also one that came
    /// before the call). Without Catch it just sleeps.
    bool Wait(std::chrono::milliseconds duration);

private:
    void Restore();

    bool caught_ = false;
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

} // namespace kt70
