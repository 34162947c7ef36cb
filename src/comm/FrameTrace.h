#pragma once

#include "SerialLink.h"

#include <ostream>
#include <string>
#include <string_view>

namespace kt70 {

/// The bytes as one line of printable text: CR, LF and tab as \r, \n, \t, a backslash as \\,
/// every other byte outside the printable ASCII range as \xHH.
std::string EscapeBytes(std::string_view bytes);

/// One trace line for a link event: "-> " for a frame sent, "<- " for a reply, "<x " for the
/// text of an attempt that ended without a carriage return, "<# " for stale bytes thrown away;
/// then the escaped bytes.
std::string TraceLine(SerialLink::TraceEvent event, std::string_view bytes);

/// Writes the trace line of one link event to `stream` in one write, flushed; the end of an
/// exchange (TraceEvent::Finished) writes nothing.
void WriteTrace(std::ostream& stream, SerialLink::TraceEvent event, std::string_view bytes);

/// Writes every frame and reply of the link to `stream`, one line each, as it happens.
void TraceLinkTo(SerialLink& link, std::ostream& stream);

} // namespace kt70
