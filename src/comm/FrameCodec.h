#pragma once

// Text of the controller's register protocol: request frames, their check code, the wire form
// of 16-bit and 32-bit register values, and where the data words of a reply stand.
//
// A word travels as four hexadecimal digits, low byte first (1 is "0100"). A 32-bit value fills
// two registers, high half first, each half low byte first (1 is "00000100"). Nothing here has
// state, fails or throws: malformed text decodes to the values the rules below define.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kt70 {

/// "<02#RDD" + start + end + check code + CR. Start and end are five-digit register texts and
/// go into the frame as they are.
std::string BuildReadRequest(std::string_view start, std::string_view end);

/// "<02#WDD" + start + end + data + check code + CR. The data is already encoded, one word per
/// register; its length is not compared with the range.
std::string BuildWriteRequest(std::string_view start, std::string_view end, std::string_view data);

/// XOR of all character codes as two upper-case hexadecimal digits ("00" for the empty text).
std::string CheckCode(std::string_view text);

/// Four upper-case hexadecimal digits, low byte first: 300 is "2C01", -1 is "FFFF".
std::string EncodeWord(int16_t value);

/// Eight digits: the high half, then the low half, each as EncodeWord. 65536 is "01000000".
std::string EncodeLong(int32_t value);

/// A register number as the five decimal digits of a frame ("05010"). Empty for a number
/// outside 0..99999, which no frame can name.
std::string RegisterText(int address);

/// 1-based position of the first '$' of a reply, 0 when there is none. A reply is accepted when
/// this is greater than 0.
int FindReplyMarker(std::string_view reply);

/// The code of a refusal: the two decimal digits after the first '!' of a reply ("<02!05..." is
/// 5); -1 when the reply has no '!' or no two digits follow it.
int ReplyRefusalCode(std::string_view reply);

/// True when a reply with a marker can answer the request: from its "$" on, "$RD" with one word
/// per register of a read request's range, or "$WD" for a write request, then two characters
/// of check code (not examined) and the carriage return. A reply to some other request, or one
/// cut short or run together with another, fails this. Requests of neither kind are not judged.
bool ReplyAnswers(std::string_view request, std::string_view reply);

/// How a reply that came whole answers its request.
enum class ReplyVerdict {
    Accepted,   ///< "$" and, for a read or write request, the kind and length it asks for
    Refused,    ///< the controller's refusal: "!" right after the station address
    NoMarker,   ///< from our station, but neither "$" nor a refusal
    WrongReply, ///< "$", but of another kind or length: the answer to some other request
    Garbled,    ///< unreadable: not from our station ("<02"), or data words that are not hex
};

struct ReplyJudgement {
    ReplyVerdict verdict = ReplyVerdict::NoMarker;
    int refusalCode = -1; ///< Refused: the controller's code 0..99 when the reply carries one
};

/// Judges a reply as the link returns it (from its "<" on) for the request it was sent for. A
/// reply is read only when it comes from our station, and its values only when every character
/// of its data words is a hexadecimal digit, so noise never turns into a value.
ReplyJudgement JudgeReply(std::string_view request, std::string_view reply);

/// Data word k of a reply (k = 0 for the request's start register): the `length` characters
/// from the 1-based position marker + 3 + 4k, or as many of them as the reply holds (maybe none).
/// Empty for a marker below 1, a negative k or a length below 1.
std::string ReplyField(std::string_view reply, int marker, int k, int length);

/// A word field as a signed 16-bit value. The digits are read in the order characters 3, 4,
/// 1, 2 (characters the field lacks are skipped); upper or lower case; the first character that
/// is not a hexadecimal digit ends the number; no digit gives 0. "2C01" is 300, "AB" is 171,
/// "0G00" is 0.
int16_t DecodeWord(std::string_view field);

/// Bit n of a word field (digits read as DecodeWord), each 0 or 1.
using WordFlags = std::array<int16_t, 16>;
WordFlags DecodeWordBits(std::string_view field);

/// A long field as a signed 32-bit value: digits in the order characters 3-4, 1-2, 7-8, 5-6,
/// read as DecodeWord does. Up to four digits are a 16-bit two's-complement value ("FFFF" is
/// -1), five to eight digits a 32-bit one ("0000FFFF" is 65535, "FFFFFFFF" is -1).
int32_t DecodeLong(std::string_view field);

} // namespace kt70
