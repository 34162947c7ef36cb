#include "SerialLink.h"

#include "model/PortNames.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <utility>

namespace kt70 {

SerialLink::SerialLink(SerialPort& port) : port_(port) {}

void SerialLink::SetResolver(Resolver resolver) {
    resolver_ = std::move(resolver);
}

void SerialLink::SetOpenFailureHandler(OpenFailureHandler handler) {
    openFailureHandler_ = std::move(handler);
}

void SerialLink::SetTraceHook(TraceHook hook) {
    traceHook_ = std::move(hook);
}

void SerialLink::SetExchangeGate(ExchangeGate gate) {
    gate_ = std::move(gate);
}

int16_t SerialLink::OpenLink() {
    if (linkOpen_) {
        return 0;
    }
    OpenFailure failure;
    try {
        failure.portName = PortName(portNumber_);
        failure.device = resolver_ ? resolver_(portNumber_) : DefaultDevice(portNumber_);
        failure.error = port_.Open(failure.device);
        if (failure.error == 0) {
            linkOpen_ = true;
            // Whatever the device received before we took it answers nothing we will ask.
            DiscardWaiting();
            return 0;
        }
        if (failure.error == EBUSY) {
            // Looked for at once: the program that holds the port may let it go any moment.
            failure.holder = FindPortHolder(failure.device);
        }
    } catch (const std::exception& error) {
        // Whatever went wrong, the port must not stay half open behind a closed link.
        failure.error = 0;
        failure.detail = error.what();
        port_.Close();
    } catch (...) {
        failure.error = 0;
        failure.detail = "unknown exception";
        port_.Close();
    }
    linkOpen_ = false;
    if (openFailureHandler_) {
        try {
            openFailureHandler_(failure);
        } catch (...) {
            // The operator could not be told; the result still says the port is unusable.
        }
    }
    return -1;
}

int16_t SerialLink::CloseLink() {
    if (linkOpen_) {
        port_.Close();
    }
    linkOpen_ = false;
    return 0;
}

void SerialLink::Trace(TraceEvent event, std::string_view bytes) const {
    if (traceHook_) {
        traceHook_(event, bytes);
    }
}

void SerialLink::DiscardWaiting() {
    const std::string stale = port_.DiscardInput();
    if (!stale.empty()) {
        Trace(TraceEvent::Discarded, stale);
    }
}

bool SerialLink::DrainUntilQuiet(bool* replyBegan) {
    std::string stale;
    bool portOk = true;
    int quiet = 0;
    for (int read = 0; read < kMostDrainReads && quiet < kQuietReads; ++read) {
        std::array<char, kReadSize> buffer{};
        const int n = port_.Read(buffer.data(), kReadSize);
        if (n < 0) {
            portOk = false;
            break;
        }
        quiet = n == 0 ? quiet + 1 : 0;
        stale.append(buffer.data(), static_cast<size_t>(std::min(n, kReadSize)));
    }
    if (!stale.empty()) {
        Trace(TraceEvent::Discarded, stale);
    }
    if (replyBegan != nullptr && stale.find(kFrameStart) != std::string::npos) {
        *replyBegan = true;
    }
    return portOk;
}

std::string SerialLink::Transact(std::string_view frame) {
    if (!linkOpen_) {
        lastError_ = LinkError::NotOpen;
        return {};
    }
    if (gate_ && !inGate_) {
        inGate_ = true;
        bool go = true;
        try {
            go = gate_();
        } catch (...) {
            // A gate that fails holds nothing back.
        }
        inGate_ = false;
        if (!go) {
            lastError_ = LinkError::Cancelled;
            return {};
        }
        if (!linkOpen_) { // the gate's own exchanges lost the port
            lastError_ = LinkError::NotOpen;
            return {};
        }
    }
    std::string reply = Exchange(frame);
    try {
        Trace(TraceEvent::Finished, frame);
    } catch (...) {
        // A hook that fails cannot undo the exchange; the reply stands.
    }
    return reply;
}

std::string SerialLink::Exchange(std::string_view frame) {
    try {
        // A reply that came after its exchange gave up would otherwise answer this request.
        DiscardWaiting();

        std::string reply;
        bool replyBegan = false; // some attempt saw the beginning of a reply it could not finish
        bool bytesCame = false;  // some attempt got bytes, wanted or not
        int attempt = 0;
        for (; attempt < kAttempts && reply.empty(); ++attempt) {
            // An empty frame (a request that could not be built) puts nothing on the line, but
            // still waits out the attempts like any request the controller does not answer.
            if (!frame.empty() && !port_.Write(frame)) {
                lastError_ = LinkError::PortFailed;
                return {};
            }
            Trace(TraceEvent::Sent, frame);

            AttemptResult result = Attempt();
            if (result.portFailed) {
                lastError_ = LinkError::PortFailed;
                return {};
            }
            bytesCame = bytesCame || result.bytesCame;
            reply = std::move(result.reply);
            if (reply.empty()) {
                replyBegan = replyBegan || result.unfinished.find(kFrameStart) != std::string::npos;
                Trace(TraceEvent::Abandoned, result.unfinished);
            }
        }

        // Every send after the first may still be answered, late, by the controller.
        const bool resent = attempt > 1 && !frame.empty();
        if (reply.empty()) {
            // A reply that only comes while the line is read for quiet came too late as well.
            if (resent && !DrainUntilQuiet(&replyBegan)) {
                lastError_ = LinkError::PortFailed;
                return {};
            }
            lastError_ = replyBegan  ? LinkError::LateReply
                         : bytesCame ? LinkError::Garbled
                                     : LinkError::NoReply;
            return {};
        }
        lastError_ = LinkError::None;
        Trace(TraceEvent::Received, reply);
        if (resent) {
            // A port that fails now fails the next exchange; this reply has arrived whole.
            DrainUntilQuiet();
        }
        return reply;
    } catch (...) {
        lastError_ = LinkError::PortFailed;
        return {};
    }
}

SerialLink::AttemptResult SerialLink::Attempt() {
    AttemptResult result;
    // What this attempt has collected since the last carriage return it threw away.
    std::string& text = result.unfinished;
    int staleReads = 0;
    for (int read = 0; read < kReadsPerAttempt; ++read) {
        std::array<char, kReadSize> buffer{};
        const int n = port_.Read(buffer.data(), kReadSize);
        if (n < 0) {
            result.portFailed = true;
            return result;
        }
        std::string_view chunk(buffer.data(), static_cast<size_t>(std::min(n, kReadSize)));
        const size_t lastKept = chunk.find_last_not_of(' ');
        chunk = chunk.substr(0, lastKept == std::string_view::npos ? 0 : lastKept + 1);
        result.bytesCame = result.bytesCame || !chunk.empty();
        text.append(chunk);
        bool staleRead = false;

        // A carriage return ends a reply, which begins at the last frame start before it.
        // Whatever comes before that beginning answers nothing this attempt asked: the rest of
        // a reply an earlier attempt gave up on, or noise. It is thrown away, and a carriage
        // return without a beginning before it takes the attempt's text up to it along.
        for (size_t end = text.find('\r'); end != std::string::npos; end = text.find('\r')) {
            const size_t begin = text.rfind(kFrameStart, end);
            const size_t stale = begin == std::string::npos ? end + 1 : begin;
            if (stale > 0) {
                Trace(TraceEvent::Discarded, std::string_view(text).substr(0, stale));
                staleRead = true;
            }
            if (begin != std::string::npos) {
                result.reply = text.substr(begin);
                text.clear();
                return result;
            }
            text.erase(0, stale);
        }
        // The five reads are for the reply, and a long one needs all of them: a read that
        // brought stale bytes (the rest of a reply an earlier attempt gave up on, noise) is not
        // counted, nor one whose bytes cannot begin a reply. Only as many such reads again are
        // let pass, so a line full of noise cannot stretch an attempt without end.
        staleRead = staleRead || (!chunk.empty() && text.find(kFrameStart) == std::string::npos);
        if (staleRead && staleReads < kReadsPerAttempt) {
            ++staleReads;
            --read;
        }
    }
    return result;
}

} // namespace kt70
