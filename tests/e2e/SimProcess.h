#pragma once

// brivonkt70-sim as a child process: it serves its controller on a pseudo-terminal behind a
// symbolic link, takes command lines on its standard input and answers each with one line on
// its standard output. A thread follows its request log (standard error, --verbose) so that a
// drill can hang the device up at the moment a chosen request arrives, while the console is
// busy on the test's own thread. Every wait has a deadline of seconds and ends as soon as what
// it waits for is in; the process is stopped by its id.

#include "ChildProcess.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace kt70::e2e {

class SimProcess {
public:
    static constexpr std::chrono::seconds kPatience{20};

    /// Starts the simulator with its device linked at `link`; `options` go after the ones this
    /// class needs. Call WaitReady before using the device.
    explicit SimProcess(std::string link, std::vector<std::string> options = {});
    /// Stops the simulator by its process id if it still runs.
    ~SimProcess();

    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    pid_t Pid() const { return child_.Pid(); }
    const std::string& Link() const { return link_; }

    /// Waits for the "ready <device>" line; false (and a test failure) when it did not come.
    bool WaitReady();

    /// Sends one command line and returns the line that answers it ("ok silence",
    /// "ready /dev/pts/4", "status ..."); empty (and a test failure) when none came in time.
    std::string Command(const std::string& line);
    /// Sends a command whose answer must be "ok <line>"; false (and a test failure) otherwise.
    bool Expect(const std::string& line);
    /// "reconnect": a new device behind the same link. False (and a test failure) when the
    /// simulator did not report it ready.
    bool Reconnect();

    /// The next line of its standard output; empty (and a test failure) when none came in time.
    std::string ReadLine();

    /// How many requests the simulated controller has received, from its status line.
    int Requests();

    /// From now on, the `nth` request that arrives makes the simulator hang up its device (the
    /// thread that follows the log sends "hangup"); its "ok hangup" is left for the drill to read.
    void HangUpAtRequest(int nth);

    /// The simulator's log so far (requests, replies and anything it reported), for failure
    /// messages.
    std::string Log() const;

    /// Stops it with SIGTERM and returns its exit code; nothing (and a failure) when it did not
    /// end in time.
    std::optional<int> Stop();

private:
    void Send(const std::string& line);
    void FollowLog();

    std::string link_;
    test::ChildProcess child_;
    int logFd_ = -1; ///< its standard error, which the follower reads

    mutable std::mutex mutex_; ///< guards what both threads touch: stdin, the log, the counts
    std::string log_;
    int logged_ = 0;   ///< requests seen in the log
    int hangUpAt_ = 0; ///< logged_ value that triggers the hang-up; 0: none armed
    std::atomic<bool> stopFollowing_{false};
    std::thread follower_;
};

} // namespace kt70::e2e
