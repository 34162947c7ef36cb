#pragma once

#include "record/RecordTime.h"

#include <chrono>
#include <functional>
#include <string>

namespace kt70 {

/// What the tool takes from its surroundings besides the serial port, so that a test can run
/// every command in-process with a clock of its own.
struct CliEnvironment {
    /// The folder of BrivonKT70.ini when --config-dir is not given: the executable's folder.
    std::string programDir;
    /// Called once when monitor begins, before the port opens: the program makes SIGINT and
    /// SIGTERM end the monitor between two reads from here on, instead of ending the process,
    /// and makes them break off a write to an output nobody reads.
    std::function<void()> monitorStarting;
    /// Waits between two monitor reads; false when the tool was asked to stop (SIGINT,
    /// SIGTERM). Empty: a plain sleep that is never stopped.
    std::function<bool(std::chrono::milliseconds)> pause;
    /// Time for the monitor's time stamps and its schedule; only differences count. Empty: the
    /// steady clock.
    std::function<std::chrono::milliseconds()> now;
    /// --server: the progress of a bulk transfer job on the error stream (a terminal).
    bool showProgress = false;
    /// The wall clock of monitor --time. Empty: the system clock.
    std::function<WallClock::time_point()> wallNow;
};

} // namespace kt70
