/*
 * Builds request frames for the controller, and checks and decodes the replies. Both request
 * builders go through Frame, which adds the check code and the carriage return; RegisterText,
 * EncodeWord and EncodeLong produce the pieces they take. On the way back JudgeReply sorts a reply
 * by station, marker, length and digits. FindReplyMarker gives the 1-based position from which
 * ReplyField cuts a word, and the Decode functions undo the byte swap. The decoders accept short
 * or malformed fields without complaint, so a caller that needs real values has to judge the reply
 * first.
 */
#include "FrameCodec.h"

#include "RegisterMap.h"

#include <cstddef>
#include <initializer_list>

namespace kt70 {
namespace {

constexpr std::string_view kReadPrefix = "<02#RDD";
constexpr std::string_view kWritePrefix = "<02#WDD";
constexpr char kTerminator = '\r';
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Appends the two upper-case hexadecimal digits of one byte.
void AppendByte(std::string& out, uint32_t byte) {
    out += kHexDigits[(byte >> 4) & 0xF];
    out += kHexDigits[byte & 0xF];
}

std::string Frame(std::string_view prefix, std::string_view start, std::string_view end,
                  std::string_view data) {
    std::string frame;
    frame.reserve(prefix.size() + start.size() + end.size() + data.size() + 3);
    frame.append(prefix).append(start).append(end).append(data);
    // The code covers everything from "<" to the last data character, so it must be computed
    // before the terminator is added.
    frame += CheckCode(frame);
    frame += kTerminator;
    return frame;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The characters of a field at the given 0-based positions, in that order; positions beyond
// the field's end contribute nothing.
std::string Reorder(std::string_view field, std::initializer_list<size_t> positions) {
    std::string digits;
    for (size_t position : positions) {
        if (position < field.size()) {
            digits += field[position];
        }
    }
    return digits;
}

// Reads the hexadecimal number at the start of the text (at most eight characters reach here).
// Up to four digits make a 16-bit two's-complement value, five to eight a 32-bit one.
int32_t ReadHex(std::string_view text) {
    uint32_t value = 0;
    size_t digits = 0;
    for (char c : text) {
        int digit = HexDigitValue(c);
        if (digit < 0 || digits == 8) {
            break;
        }
        value = (value << 4) | static_cast<uint32_t>(digit);
        ++digits;
    }
    if (digits <= 4) {
        return static_cast<int16_t>(static_cast<uint16_t>(value));
    }
    return static_cast<int32_t>(value);
}

// Word digits: the high byte (characters 3-4) before the low byte (characters 1-2).
std::string WordDigits(std::string_view field) {
    return Reorder(field, {2, 3, 0, 1});
}

} // namespace

std::string BuildReadRequest(std::string_view start, std::string_view end) {
    return Frame(kReadPrefix, start, end, {});
}

std::string BuildWriteRequest(std::string_view start, std::string_view end, std::string_view data) {
    return Frame(kWritePrefix, start, end, data);
}

std::string CheckCode(std::string_view text) {
    uint32_t x = 0;
    for (char c : text) {
        x ^= static_cast<unsigned char>(c);
    }
    std::string code;
    AppendByte(code, x);
    return code;
}

std::string EncodeWord(int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    std::string text;
    AppendByte(text, bits & 0xFF);
    AppendByte(text, bits >> 8);
    return text;
}

// 70000 is 0x00011170: the high half 0001 becomes "0100", the low half 1170 becomes "7011",
// together "01007011".
std::string EncodeLong(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    return EncodeWord(static_cast<int16_t>(static_cast<uint16_t>(bits >> 16))) +
           EncodeWord(static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF)));
}

std::string RegisterText(int address) {
    if (address < 0 || address > limits::kHighestRegister) {
        return {};
    }
    std::string text(5, '0');
    // Digits fill in from the right and the loop ends when the number is used up, leaving the
    // leading zeros: 5010 becomes "05010", 0 stays "00000".
    for (size_t i = text.size(); i-- > 0 && address > 0; address /= 10) {
        text[i] = static_cast<char>('0' + address % 10);
    }
    return text;
}

int ReplyRefusalCode(std::string_view reply) {
    const size_t mark = reply.find('!');
    if (mark == std::string_view::npos || mark + 2 >= reply.size()) {
        return -1;
    }
    const char tens = reply[mark + 1];
    const char ones = reply[mark + 2];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') {
        return -1;
    }
    return (tens - '0') * 10 + (ones - '0');
}

int FindReplyMarker(std::string_view reply) {
    const size_t position = reply.find('$');
    return position == std::string_view::npos ? 0 : static_cast<int>(position) + 1;
}

bool ReplyAnswers(std::string_view request, std::string_view reply) {
    const bool read = request.starts_with(kReadPrefix);
    if (!read && !request.starts_with(kWritePrefix)) {
        return true;
    }
    // The register texts of a built request are five digits each.
    const auto number = [&request](size_t from) {
        int value = 0;
        for (size_t i = from; i < from + 5; ++i) {
            if (i >= request.size() || request[i] < '0' || request[i] > '9') {
                return -1;
            }
            value = value * 10 + (request[i] - '0');
        }
        return value;
    };
    // Both prefixes are seven characters long, so this offset holds for write requests too.
    const size_t prefix = kReadPrefix.size();
    const int start = number(prefix);
    const int end = number(prefix + 5);
    // A missing digit makes number return -1; for the end register that is caught by end < start,
    // since start is at least 0 by then.
    if (start < 0 || end < start) {
        return false;
    }

    const size_t marker = reply.find('$');
    if (marker == std::string_view::npos) {
        return false;
    }
    const std::string_view kind = read ? "RD" : "WD";
    if (reply.substr(marker + 1, kind.size()) != kind) {
        return false;
    }
    const size_t terminator = reply.find(kTerminator, marker);
    if (terminator == std::string_view::npos) {
        return false;
    }
    constexpr size_t kCheckChars = 2;
    // Registers 05010 to 05011 are two words, so eight data characters and two check characters
    // must stand between "$RD" and the carriage return; a write reply has just the two.
    const size_t words = read ? static_cast<size_t>(end - start + 1) : 0;
    const size_t dataBegin = marker + 1 + kind.size();
    return terminator >= dataBegin && terminator - dataBegin == 4 * words + kCheckChars;
}

ReplyJudgement JudgeReply(std::string_view request, std::string_view reply) {
    constexpr std::string_view kStation = "<02";
    if (!reply.starts_with(kStation)) {
        return {ReplyVerdict::Garbled};
    }
    const size_t marker = reply.find('$');
    // The marker is looked for before "!", so a reply holding "$" is never taken as a refusal.
    if (marker != std::string_view::npos) {
        if (!ReplyAnswers(request, reply)) {
            return {ReplyVerdict::WrongReply};
        }
        // A read's words stand between "$RD" and the two characters of the check code, which
        // ReplyAnswers has counted.
        if (request.starts_with(kReadPrefix)) {
            const size_t first = marker + 3;
            const size_t last = reply.find(kTerminator, marker) - 2;
            for (size_t i = first; i < last; ++i) {
                if (HexDigitValue(reply[i]) < 0) {
                    return {ReplyVerdict::Garbled};
                }
            }
        }
        return {ReplyVerdict::Accepted};
    }
    // The "!" must directly follow the station; a refusal without two digits after it still counts
    // as Refused, with code -1.
    if (reply.size() > kStation.size() && reply[kStation.size()] == '!') {
        return {ReplyVerdict::Refused, ReplyRefusalCode(reply)};
    }
    return {ReplyVerdict::NoMarker};
}

// In a reply that begins "<02$RD2C01" the marker is 4, so word 0 starts at index 6, right after
// "$RD", and word 1 at index 10. substr shortens a field that runs past the end.
std::string ReplyField(std::string_view reply, int marker, int k, int length) {
    if (marker < 1 || k < 0 || length < 1) {
        return {};
    }
    // 0-based index of the field's first character; 64-bit so that no k can overflow it.
    const long long first = static_cast<long long>(marker) + 2 + 4LL * k;
    if (first >= static_cast<long long>(reply.size())) {
        return {};
    }
    return std::string(reply.substr(static_cast<size_t>(first), static_cast<size_t>(length)));
}

int16_t DecodeWord(std::string_view field) {
    return static_cast<int16_t>(ReadHex(WordDigits(field)));
}

WordFlags DecodeWordBits(std::string_view field) {
    // The cast to 16 unsigned bits drops the sign extension of ReadHex, so bit 15 is read like the
    // others: "0180" is 0x8001 and sets flags 0 and 15.
    const auto bits = static_cast<uint16_t>(ReadHex(WordDigits(field)));
    WordFlags flags{};
    for (size_t n = 0; n < flags.size(); ++n) {
        flags[n] = static_cast<int16_t>((bits >> n) & 1u);
    }
    return flags;
}

// Undoes EncodeLong: "01007011" is reordered to "00011170", which is 70000. A field cut to four
// characters is read as a signed 16-bit value instead.
int32_t DecodeLong(std::string_view field) {
    return ReadHex(Reorder(field, {2, 3, 0, 1, 6, 7, 4, 5}));
}

} // namespace kt70
