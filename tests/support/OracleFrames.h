#pragma once

// Request frames written out by hand from the protocol, not with the program's codec, so that a
// test compares what the program sends with an independent account of it: the body, the XOR of
// its characters as two upper-case hex digits, CR.

#include <cstdint>
#include <cstdio>
#include <string>

namespace kt70::test {

/// `text` with its XOR check code and the closing CR.
inline std::string Framed(const std::string& text) {
    unsigned x = 0;
    for (char c : text) {
        x ^= static_cast<unsigned char>(c);
    }
    char code[3];
    std::snprintf(code, sizeof code, "%02X", x);
    return text + code + "\r";
}

/// A register number as a frame carries it: five decimal digits.
inline std::string Register(int address) {
    char text[6];
    std::snprintf(text, sizeof text, "%05d", address);
    return text;
}

/// A word as a frame carries it: four upper-case hex digits, low byte first.
inline std::string Word(int value) {
    const unsigned u = static_cast<uint16_t>(value);
    char text[5];
    std::snprintf(text, sizeof text, "%02X%02X", u & 0xFFu, u >> 8);
    return text;
}

/// A read request for the registers `start` to `end` (five digits each).
inline std::string ReadRequest(const std::string& start, const std::string& end) {
    return Framed("<02#RDD" + start + end);
}
inline std::string ReadRequest(int start, int end) {
    return ReadRequest(Register(start), Register(end));
}

/// A write request of `data` (the words as the frame carries them) to `start` to `end`.
inline std::string WriteRequest(const std::string& start, const std::string& end,
                                const std::string& data) {
    return Framed("<02#WDD" + start + end + data);
}
inline std::string WriteRequest(int start, int end, const std::string& data) {
    return WriteRequest(Register(start), Register(end), data);
}

} // namespace kt70::test
