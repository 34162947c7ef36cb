#include "FrameTrace.h"

namespace kt70 {

std::string EscapeBytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() + 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\r':
            text += "\\r";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\\':
            text += "\\\\"; // so that "\r" in the trace always means a carriage return
            break;
        default:
            if (byte >= 0x20 && byte < 0x7F) {
                text += c;
            } else {
                text += "\\x";
                text += kHex[byte >> 4];
                text += kHex[byte & 0x0F];
            }
        }
    }
    return text;
}

std::string TraceLine(SerialLink::TraceEvent event, std::string_view bytes) {
    const char* prefix = "-> ";
    if (event == SerialLink::TraceEvent::Received) {
        prefix = "<- ";
    } else if (event == SerialLink::TraceEvent::Abandoned) {
        prefix = "<x ";
    } else if (event == SerialLink::TraceEvent::Discarded) {
        prefix = "<# ";
    }
    return prefix + EscapeBytes(bytes);
}

void WriteTrace(std::ostream& stream, SerialLink::TraceEvent event, std::string_view bytes) {
    // The end of an exchange has no bytes of its own: what went on the line is traced.
    if (event == SerialLink::TraceEvent::Finished) {
        return;
    }
    // One write per line, flushed at once: when the controller hangs, the last frame sent must
    // already show, and a line never mixes with what another thread writes.
    stream << (TraceLine(event, bytes) + '\n') << std::flush;
}

void TraceLinkTo(SerialLink& link, std::ostream& stream) {
    link.SetTraceHook([&stream](SerialLink::TraceEvent event, std::string_view bytes) {
        WriteTrace(stream, event, bytes);
    });
}

} // namespace kt70
