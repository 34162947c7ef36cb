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

bool SerialLink::DrainUntilQuiet() {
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
    return portOk;
}

std::string SerialLink::Transact(std::string_view frame) {
    if (!linkOpen_) {
        lastError_ = LinkError::NotOpen;
        return {};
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
        int attempt = 0;
        for (; attempt < kAttempts && reply.empty(); ++attempt) {
            // An empty frame (a request that could not be built) puts nothing on the line, but
            // still waits out the attempts like any request the controller does not answer.
            if (!frame.empty() && !port_.Write(frame)) {
                lastError_ = LinkError::PortFailed;
                return {};
            }
            Trace(TraceEvent::Sent, frame);

            // Each attempt collects its own text; bytes still arriving from an earlier attempt
            // of this exchange answer the same request and simply become the beginning of this
            // one.
            std::string text;
            for (int read = 0; read < kReadsPerAttempt; ++read) {
                std::array<char, kReadSize> buffer{};
                const int n = port_.Read(buffer.data(), kReadSize);
                if (n < 0) {
                    lastError_ = LinkError::PortFailed;
                    return {};
                }
                std::string_view chunk(buffer.data(), static_cast<size_t>(std::min(n, kReadSize)));
                const size_t lastKept = chunk.find_last_not_of(' ');
                chunk = chunk.substr(0, lastKept == std::string_view::npos ? 0 : lastKept + 1);

                // Earlier chunks held no carriage return, so only the new one is searched. The
                // search starts where the new chunk begins in the text, not at the count of
                // bytes read so far: blanks cut from an earlier chunk would otherwise push the
                // start past a carriage return that has arrived.
                const size_t chunkBegin = text.size();
                text.append(chunk);
                if (text.find('\r', chunkBegin) != std::string::npos) {
                    reply = std::move(text);
                    break;
                }
            }
            if (reply.empty()) {
                Trace(TraceEvent::Abandoned, text);
            }
        }

        // Every send after the first may still be answered, late, by the controller.
        const bool resent = attempt > 1 && !frame.empty();
        if (reply.empty()) {
            lastError_ = LinkError::NoReply;
            if (resent && !DrainUntilQuiet()) {
                lastError_ = LinkError::PortFailed;
            }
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

} // namespace kt70
