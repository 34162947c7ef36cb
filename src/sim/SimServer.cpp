/*
 * Carries requests from a pseudo-terminal to the controller and brings the replies back at the
 * pace of a serial line. Bytes gather in a partial frame until a CR completes a request; the
 * controller's answer is shaped by the fault settings, queued in pieces, and written burst by
 * burst as each falls due. A reply starts only after its request would have fully arrived and the
 * line is free of the reply before it. The simulated clock is brought up to real time before a
 * request is handled, so answers reflect the present state.
 */
#include "SimServer.h"

#include "SimCommand.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <utility>

namespace kt70 {
namespace {

using std::chrono::milliseconds;

// Paced replies leave in bursts of about this much line time.
constexpr auto kBurstTime = milliseconds(10);
// Text without a CR that grows beyond this is line noise, not a request.
constexpr size_t kLongestFrame = 65536;

// The backslash is escaped too, so a logged "\x02" can only mean the byte 2. Without the unsigned
// cast, bytes from 0x80 could be negative and print with extra digits.
std::string Escaped(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            text += "\\r";
        } else if (byte < 0x20 || byte >= 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        } else {
            text += c;
        }
    }
    return text;
}

std::string_view Trimmed(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

} // namespace

SimServer::SimServer(SimController& controller, ReplyFaults& faults, ServerOptions options)
    : controller_(controller), faults_(faults), options_(std::move(options)) {}

SimServer::~SimServer() {
    HangUp();
}

int SimServer::Run(int signalFd) {
    if (!Connect()) {
        return 1;
    }
    // Without this the first MoveClock would count from the clock's epoch and advance the machine
    // by all that time.
    clockAt_ = Clock::now();
    while (!stop_) {
        std::array<pollfd, 4> fds{};
        fds[0] = {signalFd, POLLIN, 0};
        // A negative descriptor is ignored by ppoll, so the indexes stay fixed while standard
        // input has ended or the device is hung up.
        fds[1] = {stdinOpen_ ? STDIN_FILENO : -1, POLLIN, 0};
        short masterEvents = POLLIN;
        // POLLOUT is asked for only while blocked; a master with room would otherwise end every
        // wait at once.
        if (blocked_) {
            masterEvents |= POLLOUT;
        }
        fds[2] = {pty_.IsOpen() ? pty_.Master() : -1, masterEvents, 0};
        fds[3] = {pty_.IsOpen() ? pty_.UseEvents() : -1, POLLIN, 0};

        std::chrono::nanoseconds timeout = kClockTick;
        // While blocked, the front burst may be long overdue and would give a zero timeout turn
        // after turn; POLLOUT ends the wait instead.
        if (!outgoing_.Empty() && !blocked_) {
            timeout = std::min(timeout, UntilNextWrite());
        }
        // ppoll, not poll: a paced reply is due to the microsecond, not the millisecond.
        const timespec wait{static_cast<time_t>(timeout.count() / 1'000'000'000),
                            static_cast<long>(timeout.count() % 1'000'000'000)};
        if (::ppoll(fds.data(), fds.size(), &wait, nullptr) < 0 && errno != EINTR) {
            std::perror("brivonkt70-sim: poll");
            failed_ = true;
            break;
        }
        MoveClock();
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            [[maybe_unused]] const ssize_t ignored = ::read(signalFd, &info, sizeof info);
            break;
        }
        // Before the requests: a program that has left is not answered, and one that has just
        // opened the device has its first request read after its arrival is known.
        if ((fds[3].revents & POLLIN) != 0) {
            FollowUse();
        }
        // Readable bytes go before a hang-up reported with them, so requests already sent are
        // still read.
        if ((fds[2].revents & POLLIN) != 0) {
            ReadRequests();
        } else if ((fds[2].revents & (POLLHUP | POLLERR)) != 0) {
            PeerLeft();
        }
        if ((fds[2].revents & POLLOUT) != 0) {
            blocked_ = false;
        }
        // Writing follows reading, so an unpaced reply can leave in the same turn as its request.
        WriteDue();
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            ReadControl();
        }
    }
    HangUp();
    return failed_ ? 1 : 0;
}

// Any old device is dropped first, so a reconnect begins with no queued replies and no half
// request. "ready" is printed only once the link is in place; if the link fails, the new device is
// closed again.
bool SimServer::Connect() {
    HangUp();
    const std::string why = pty_.Open();
    if (!why.empty()) {
        std::fprintf(stderr, "brivonkt70-sim: %s\n", why.c_str());
        return false;
    }
    if (!options_.link.empty()) {
        const std::string linkWhy = link_.Publish(options_.link, pty_.SlavePath());
        if (!linkWhy.empty()) {
            std::fprintf(stderr, "brivonkt70-sim: %s\n", linkWhy.c_str());
            pty_.Close();
            return false;
        }
    }
    Say("ready " + pty_.SlavePath());
    return true;
}

// Only the line is reset: the controller keeps its state, and Run keeps its clock moving while
// there is no device.
void SimServer::HangUp() {
    if (pty_.IsOpen()) {
        pty_.Close();
        link_.Remove();
    }
    outgoing_.Clear();
    partialFrame_.clear();
    peerGone_ = true;
    blocked_ = false;
}

void SimServer::MoveClock() {
    // Only whole milliseconds are taken and the rest stays for the next call: after 12.7 ms the
    // machine advances 12 and 0.7 carries over. Setting clockAt_ to the present would lose that
    // fraction every time.
    const auto passed = std::chrono::floor<milliseconds>(Clock::now() - clockAt_);
    if (passed.count() > 0) {
        controller_.Advance(passed);
        clockAt_ += passed;
    }
}

// One read per turn of the serving loop: a program that writes without pause must not keep the
// simulator from writing its replies, reading its commands and seeing the stop signals.
void SimServer::ReadRequests() {
    std::array<char, 4096> buffer{};
    ssize_t n;
    do {
        n = ::read(pty_.Master(), buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN) {
        return;
    }
    if (n <= 0) {
        PeerLeft(); // EIO: the program closed the device
        return;
    }
    // The pseudo-terminal hands over at once what a serial line delivers a byte at a time.
    const std::chrono::nanoseconds byteTime = ByteTime();
    // Bytes read while earlier ones are still arriving on the simulated line queue up behind them;
    // after a pause, counting starts from now.
    requestsInAt_ = std::max(requestsInAt_, Clock::now());
    for (ssize_t i = 0; i < n; ++i) {
        partialFrame_ += buffer[static_cast<size_t>(i)];
        requestsInAt_ += byteTime;
        if (buffer[static_cast<size_t>(i)] == '\r') {
            // One read may hold several requests, each answered with its own arrival time, or just
            // part of one, which waits for the next read.
            Answer(std::exchange(partialFrame_, {}), requestsInAt_);
        } else if (partialFrame_.size() > kLongestFrame) {
            partialFrame_.clear();
        }
    }
}

void SimServer::Answer(const std::string& frame, Clock::time_point arrived) {
    MoveClock();
    Log("rx", frame);
    ShapedReply pieces = faults_.Shape(controller_.HandleRequest(frame));
    std::string onTime;
    std::string late;
    std::vector<QueuedPiece> queued;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // With no extra delay, the second piece follows the first after 5 ms, but after 600 ms if
        // it is the late one.
        const milliseconds gap = milliseconds(pieces[i].delayMs) + (pieces[i].late ? kLateCrDelay
                                                                    : i > 0        ? kPieceGap
                                                                            : milliseconds(0));
        (pieces[i].late ? late : onTime) += pieces[i].bytes;
        queued.push_back({pieces[i].bytes, gap, arrived});
    }
    // The whole reply is dropped, yet the request has already taken effect in the controller.
    if (!outgoing_.Add(std::move(queued))) {
        Log("tx dropped, the program reads no replies", onTime + late);
        return;
    }
    if (options_.verbose) {
        const size_t count = pieces.size() - (late.empty() ? 0 : 1);
        Log(count > 1 ? ("tx in " + std::to_string(count) + " pieces").c_str() : "tx",
            pieces.empty() ? "(silence)" : onTime);
        if (!late.empty()) {
            Log("tx late", late);
        }
    }
}

void SimServer::FollowUse() {
    const PseudoTerminal::UseChanges changes = pty_.TakeUseChanges();
    if (changes.allLeft) {
        // Also when the program came and went between two looks: it may have left the device
        // exclusive or unread bytes behind all the same.
        peerGone_ = false;
        PeerLeft();
    }
    // This comes last because PeerLeft marks the device as unused; another program may have opened
    // it since.
    peerGone_ = !changes.inUse;
}

// A departure can be noticed by a read, a write, a poll event or the use events; the early return
// handles it once. Clearing the queue keeps the next program from receiving replies meant for the
// last one.
void SimServer::PeerLeft() {
    if (peerGone_) {
        return;
    }
    peerGone_ = true;
    outgoing_.Clear();
    partialFrame_.clear();
    blocked_ = false;
    pty_.ResetForNextUser();
    if (options_.verbose) {
        std::fprintf(stderr, "-- device closed by the program\n");
    }
}

// At 38400 baud a byte takes 260416 ns, the fraction dropped. With pacing off it is 0, which adds
// no line time anywhere.
std::chrono::nanoseconds SimServer::ByteTime() const {
    // Ten bits per byte: start bit, eight data bits, stop bit.
    return options_.baud > 0 ? std::chrono::nanoseconds(10'000'000'000LL / options_.baud)
                             : std::chrono::nanoseconds(0);
}

size_t SimServer::NextBurst(const QueuedPiece& piece) const {
    if (options_.baud <= 0) {
        return piece.bytes.size();
    }
    // At 38400 baud 10 ms hold 38 bytes. At 300 baud a single byte takes longer than that and the
    // division gives 0, so at least one byte is sent to keep the queue moving.
    const auto perBurst = static_cast<size_t>(kBurstTime / ByteTime());
    return std::min(piece.bytes.size(), std::max<size_t>(perBurst, 1));
}

SimServer::Clock::time_point SimServer::StartOf(const QueuedPiece& piece) const {
    // The gap counts only before a piece begins. lineFreeAt_ moves on with every burst, so using
    // it for a started piece would add the gap again.
    return piece.started ? nextWriteAt_ : std::max(lineFreeAt_, piece.notBefore) + piece.gapBefore;
}

// A burst is handed over when its last byte would have arrived over the line, so that the
// program sees the end of a reply no earlier than on a real line.
SimServer::Clock::time_point SimServer::DeliveryOf(const QueuedPiece& piece) const {
    return StartOf(piece) + static_cast<long long>(NextBurst(piece)) * ByteTime();
}

std::chrono::nanoseconds SimServer::UntilNextWrite() const {
    if (outgoing_.Empty()) {
        return kClockTick;
    }
    // An overdue burst gives 0, because ppoll rejects a negative timeout.
    return std::max(std::chrono::nanoseconds(0), DeliveryOf(outgoing_.Front()) - Clock::now());
}

void SimServer::WriteDue() {
    while (!outgoing_.Empty() && pty_.IsOpen() && !peerGone_ && !blocked_) {
        const QueuedPiece& front = outgoing_.Front();
        if (Clock::now() < DeliveryOf(front)) {
            return;
        }
        // The start is taken before Consume changes the front piece. Line times advance from this
        // planned start, not from now, so late wake-ups do not add up over a long reply.
        const Clock::time_point start = StartOf(front);
        const ssize_t written = ::write(pty_.Master(), front.bytes.data(), NextBurst(front));
        if (written < 0) {
            if (errno == EAGAIN) {
                blocked_ = true; // the program is not reading; wait until there is room
            } else if (errno != EINTR) {
                PeerLeft();
            }
            return;
        }
        // A short write counts only the bytes that went out; the rest stays queued.
        lineFreeAt_ = start + written * ByteTime();
        nextWriteAt_ = lineFreeAt_;
        outgoing_.Consume(static_cast<size_t>(written));
    }
}

void SimServer::ReadControl() {
    std::array<char, 1024> buffer{};
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (n <= 0) {
        // This takes standard input out of the wait, where its end would be reported again every
        // turn.
        stdinOpen_ = false;
        RunControl(std::exchange(partialLine_, {})); // a last line without its newline
        if (options_.exitOnEof) {
            stop_ = true;
        }
        return;
    }
    partialLine_.append(buffer.data(), static_cast<size_t>(n));
    for (size_t end; (end = partialLine_.find('\n')) != std::string::npos;) {
        // The line is copied because erasing it from the buffer would leave a view of it dangling.
        const std::string line = partialLine_.substr(0, end);
        partialLine_.erase(0, end + 1);
        RunControl(line);
    }
}

void SimServer::RunControl(std::string_view line) {
    line = Trimmed(line);
    if (line.empty()) {
        return;
    }
    const ParsedCommand parsed = ParseSimCommand(line);
    if (!parsed.command) {
        Say("error " + parsed.error);
        return;
    }
    switch (parsed.command->kind) {
    case SimCommand::Kind::HangUp:
        HangUp();
        Say("ok hangup");
        return;
    case SimCommand::Kind::Reconnect:
        // Success needs no "ok", as Connect prints "ready" itself. A failure leaves the simulator
        // running without a device, open to another try.
        if (!Connect()) {
            Say("error reconnect failed");
        }
        return;
    case SimCommand::Kind::Status:
        Say(StatusLine());
        return;
    case SimCommand::Kind::Quit:
        // The loop stops at its next test, so further commands from the same read still run.
        stop_ = true;
        Say("ok quit");
        return;
    default:
        ApplyFaultCommand(*parsed.command, controller_, faults_);
        Say("ok " + std::string(line));
        return;
    }
}

std::string SimServer::StatusLine() const {
    const SimMachine& machine = controller_.Machine();
    std::string line = "status device=" + (pty_.IsOpen() ? pty_.SlavePath() : "(hung up)");
    line += " requests=" + std::to_string(controller_.RequestCount());
    line += " replies=" + faults_.Describe();
    line += " queued=" + std::to_string(outgoing_.Bytes());
    line += " dropped=" + std::to_string(outgoing_.Refused());
    line += " type=" + std::to_string(controller_.Register(reg::kActiveType));
    for (int channel = 1; channel <= limits::kChannelCount; ++channel) {
        // Disconnection is tested first, so such a channel shows "off" whatever its activity.
        const char* state = !machine.Connected(channel)    ? "off"
                            : machine.Irradiating(channel) ? "on"
                                                           : "idle";
        line += " ch" + std::to_string(channel) + "=" + state;
    }
    char flags[16];
    // The higher word is printed first, so flag 0 is the last bit of the eight digits: words
    // 0x0001 and 0x0010 give "00100001". The casts prevent sign extension of negative words.
    std::snprintf(flags, sizeof flags, "%04X%04X",
                  static_cast<uint16_t>(controller_.Register(reg::kErrorFlags + 1)),
                  static_cast<uint16_t>(controller_.Register(reg::kErrorFlags)));
    line += " errors=" + std::string(flags);
    line +=
        std::string(" interlock=") + (controller_.Register(reg::kInterlockState) ? "on" : "off");
    line += std::string(" contact=") + (machine.InterlockOpen() ? "open" : "closed");
    line += std::string(" calibrating=") + (machine.Calibrating() ? "yes" : "no");
    return line;
}

void SimServer::Say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is buffered, so without the flush a controlling program would wait for its
    // answer.
    std::fflush(stdout);
}

void SimServer::Log(const char* direction, std::string_view bytes) {
    if (options_.verbose) {
        std::fprintf(stderr, "%s %s\n", direction, Escaped(bytes).c_str());
    }
}

} // namespace kt70
