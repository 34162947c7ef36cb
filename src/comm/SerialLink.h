#pragma once

#include "SerialDevices.h"
#include "SerialPort.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kt70 {

/// Why the last exchange of the link failed.
enum class LinkError {
    None,       ///< the last exchange returned a reply
    NotOpen,    ///< the link was not open
    NoReply,    ///< three attempts without a carriage return (silence, or an empty frame)
    LateReply,  ///< a reply began ("<") in an attempt but its carriage return came too late
    Garbled,    ///< bytes came, but never the beginning of a reply
    PortFailed, ///< the device failed during the exchange (hang-up, I/O error)
    Cancelled,  ///< the exchange gate called the exchange off before anything was sent
};

/// A serial port that could not be opened.
struct OpenFailure {
    std::string portName; ///< the name the operator chose: "COM" + port number
    std::string device;   ///< the device it resolved to, e.g. "/dev/ttyS2"
    int error = 0;        ///< errno of the failed open; 0 when it failed before reaching the port
    std::string detail;   ///< with error 0: what went wrong, when it is known
    /// With EBUSY: the program that holds the device, when it could be found.
    std::optional<PortHolder> holder;
};

/// The one serial port through which the program reaches the controller: opening it by port
/// number, closing it, and exchanging one request frame for one reply with three attempts of
/// five reads each.
class SerialLink {
public:
    /// Maps a port number to a device path.
    using Resolver = std::function<std::string(int portNumber)>;
    /// Told once for every failed OpenLink.
    using OpenFailureHandler = std::function<void(const OpenFailure&)>;

    enum class TraceEvent {
        Sent,      ///< a frame was written (once per attempt)
        Received,  ///< the reply Transact returns
        Abandoned, ///< an attempt ended without a carriage return; the text it collected
        Discarded, ///< stale bytes thrown away: before a send, after a resent frame, or in an
                   ///< attempt before the beginning of its reply
        Finished   ///< a Transact on the open link has ended; the frame. LastError() says how
    };
    using TraceHook = std::function<void(TraceEvent, std::string_view bytes)>;
    /// Asked before every exchange on the open link, between the exchanges of a longer
    /// sequence: it may run more urgent exchanges of its own first (those are not gated again),
    /// and returns false to call this exchange off, which then fails with LinkError::Cancelled
    /// and puts nothing on the line.
    using ExchangeGate = std::function<bool()>;

    /// Every frame, request or reply, begins with this character.
    static constexpr char kFrameStart = '<';
    static constexpr int kAttempts = 3;
    static constexpr int kReadsPerAttempt = 5;
    static constexpr int kReadSize = 100;
    /// After an exchange that had to resend its frame, the controller may still owe replies to
    /// the earlier sends; each comes about one attempt after the one before. The line counts as
    /// quiet after one empty read more than an attempt has.
    static constexpr int kQuietReads = kReadsPerAttempt + 1;
    /// A line that never falls quiet is left after the reads of two whole exchanges.
    static constexpr int kMostDrainReads = 2 * kAttempts * kReadsPerAttempt;

    explicit SerialLink(SerialPort& port);

    /// Opens the port "COM<PortNumber>" through the resolver. 0 when the port is open afterwards
    /// (also when it already was: the open port is kept even if PortNumber changed), -1 when the
    /// open failed; the failure handler has then been told.
    int16_t OpenLink();

    /// Closes the port if it is open. Always 0.
    int16_t CloseLink();

    /// Sends the frame and returns the reply from its beginning ("<") up to and including its
    /// carriage return, with whatever arrived after it in the same read; the empty text when no
    /// complete reply came or the link is not open. Never throws.
    ///
    /// Bytes waiting before the first send belong to an earlier exchange and are thrown away.
    /// Within an attempt, bytes before the beginning of the reply are stale too (the rest of a
    /// reply an earlier attempt gave up on, noise): thrown away, and the attempt goes on reading
    /// for its reply. When the frame had to be sent more than once, the line is read until it is
    /// quiet, so that the replies to the other sends cannot be taken for the answer to a later
    /// request.
    ///
    /// Every exchange on the open link ends with a Finished trace event, after LastError() has
    /// been set.
    std::string Transact(std::string_view frame);

    bool LinkOpen() const { return linkOpen_; }
    int16_t PortNumber() const { return portNumber_; }
    void SetPortNumber(int16_t portNumber) { portNumber_ = portNumber; }

    void SetResolver(Resolver resolver);
    void SetOpenFailureHandler(OpenFailureHandler handler);
    void SetTraceHook(TraceHook hook);
    void SetExchangeGate(ExchangeGate gate);

    LinkError LastError() const { return lastError_; }

private:
    void Trace(TraceEvent event, std::string_view bytes) const;
    /// Transact's attempts and reads on the open link.
    std::string Exchange(std::string_view frame);
    struct AttemptResult {
        std::string reply;      ///< from its frame start to its carriage return and beyond
        std::string unfinished; ///< without a reply: what came after the last stale end
        bool bytesCame = false; ///< anything at all was read, stale or not
        bool portFailed = false;
    };
    /// The five reads of one attempt after its send.
    AttemptResult Attempt();
    /// Throws away whatever is waiting on the port.
    void DiscardWaiting();
    /// Reads and throws away until kQuietReads reads in a row bring nothing. False when the
    /// port failed meanwhile. Sets `replyBegan` (when given) if a frame start was among the bytes.
    bool DrainUntilQuiet(bool* replyBegan = nullptr);

    SerialPort& port_;
    bool linkOpen_ = false;
    int16_t portNumber_ = 1;
    Resolver resolver_;
    OpenFailureHandler openFailureHandler_;
    TraceHook traceHook_;
    ExchangeGate gate_;
    bool inGate_ = false; ///< the gate runs: its own exchanges pass without asking it again
    LinkError lastError_ = LinkError::None;
};

} // namespace kt70
