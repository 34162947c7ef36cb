#pragma once

// brivonkt70-sim's serving loop: the simulated controller on a pseudo-terminal, controlled by
// command lines on standard input. One thread; poll() waits on standard input, the
// pseudo-terminal's master, the opens and closes of its slave and a signalfd for SIGTERM/SIGINT,
// and wakes at least every 50 ms to move the simulated clock with real time.

#include "PseudoTerminal.h"
#include "ReplyQueue.h"
#include "SimController.h"
#include "SimFaults.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kt70 {

struct ServerOptions {
    /// The line's rate (10 bits per byte): a request is answered only once its bytes would have
    /// arrived at it, and replies leave at it; 0: no pacing.
    int baud = 38400;
    std::string link;       ///< symbolic link to the slave, kept up to date; empty: none
    bool verbose = false;   ///< every request and reply on standard error
    bool exitOnEof = false; ///< the end of standard input stops the simulator
};

class SimServer {
public:
    /// Between the pieces of a reply that is delivered in pieces.
    static constexpr std::chrono::milliseconds kPieceGap{5};
    /// A late CR follows the rest of its reply after the console's five reads of 100 ms.
    static constexpr std::chrono::milliseconds kLateCrDelay{600};
    static constexpr std::chrono::milliseconds kClockTick{50};

    SimServer(SimController& controller, ReplyFaults& faults, ServerOptions options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    /// Serves until "quit", SIGTERM or SIGINT (or the end of standard input with exitOnEof).
    /// `signalFd` reports the stop signals (they must be blocked). 0 on a clean stop, 1 when
    /// the pseudo-terminal or the link could not be set up.
    int Run(int signalFd);

private:
    using Clock = std::chrono::steady_clock;

    bool Connect();
    void HangUp();
    void MoveClock();
    void ReadRequests();
    void Answer(const std::string& frame, Clock::time_point arrived);
    void FollowUse();
    void PeerLeft();
    void WriteDue();
    std::chrono::nanoseconds ByteTime() const;
    size_t NextBurst(const QueuedPiece& piece) const;
    Clock::time_point StartOf(const QueuedPiece& piece) const;
    Clock::time_point DeliveryOf(const QueuedPiece& piece) const;
    std::chrono::nanoseconds UntilNextWrite() const;
    void ReadControl();
    void RunControl(std::string_view line);
    std::string StatusLine() const;
    void Say(const std::string& line);
    void Log(const char* direction, std::string_view bytes);

    SimController& controller_;
    ReplyFaults& faults_;
    ServerOptions options_;
    PseudoTerminal pty_;
    OwnLink link_;
    bool stop_ = false;
    bool failed_ = false;
    bool stdinOpen_ = true;
    bool peerGone_ = true; ///< no program has the device open
    bool blocked_ = false; ///< the slave's input is full; waiting for the program to read
    std::string partialFrame_;
    std::string partialLine_;
    ReplyQueue outgoing_;
    Clock::time_point lineFreeAt_;   ///< when the last byte written has arrived at the baud rate
    Clock::time_point nextWriteAt_;  ///< where on the line the rest of a started piece begins
    Clock::time_point requestsInAt_; ///< when the last request byte read arrived at the baud rate
    Clock::time_point clockAt_;      ///< real time up to which the simulated clock has moved
};

} // namespace kt70
