/*
 * Pins down the text format of the frames exchanged with the controller, mostly through tables of
 * inputs and expected results. On the way out, numbers become reordered hex digits and the request
 * builders add prefix, register range and check code. On the way back, FindReplyMarker locates the
 * dollar sign, ReplyField cuts a field relative to it, and the decoders turn that field into a
 * number or flags. Damaged or short input gives an empty text, zero or the digits read so far, so
 * these steps can be chained without checks in between.
 */
#include "comm/FrameCodec.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace kt70 {
namespace {

TEST(CheckCode, IsTheXorOfAllCharactersInTwoUpperCaseDigits) {
    struct Case {
        std::string text;
        const char* code;
    };
    const Case cases[] = {
        {"", "00"},                  // nothing to combine
        {"\n", "0A"},                // below 16: leading zero
        {"AB", "03"},                // 0x41 ^ 0x42
        {"A", "41"},                 //
        {"<02#RDD0501005010", "4F"}, // read of 05010
        {"<02#WDD08726087260100", "4B"},
        {"<02#WDD07021070212C01", "3A"},
        {std::string("\x80\x01", 2), "81"}, // a non-ASCII byte still gives two digits
        {"zz", "00"},
    };
    for (const Case& c : cases) {
        // Where char is signed, the byte 0x80 is negative, and widening it carelessly would set
        // higher bits and print more than two digits. Equal characters cancel out, which is why
        // "zz" gives 00.
        EXPECT_EQ(CheckCode(c.text), c.code) << '"' << c.text << '"';
    }
}

TEST(RequestFrames, CarryPrefixRangeDataCheckCodeAndCarriageReturn) {
    // The two equal register texts cancel in the XOR, so 4F is the code of the prefix "<02#RDD"
    // alone, and a read of any single register has it.
    EXPECT_EQ(BuildReadRequest("05010", "05010"), "<02#RDD05010050104F\r");
    // Seven characters of prefix, two registers of five, two of check code and the carriage
    // return.
    EXPECT_EQ(BuildReadRequest("05010", "05010").size(), 20u);
    EXPECT_EQ(BuildWriteRequest("08726", "08726", "0100"), "<02#WDD087260872601004B\r");
    // Arguments go in unchecked: a data length that does not match the range is the caller's.
    EXPECT_EQ(BuildWriteRequest("08726", "08727", "0100"), "<02#WDD08726087270100"
                                                           "4A\r");
}

TEST(RegisterText, HasFiveDigitsWithLeadingZeros) {
    EXPECT_EQ(RegisterText(0), "00000");
    EXPECT_EQ(RegisterText(7), "00007");
    EXPECT_EQ(RegisterText(5010), "05010");
    EXPECT_EQ(RegisterText(8739), "08739");
    EXPECT_EQ(RegisterText(10000), "10000");
    EXPECT_EQ(RegisterText(99999), "99999");
    // A number no frame can name gives no text rather than a malformed field.
    EXPECT_EQ(RegisterText(-1), "");
    // The first number that needs six digits.
    EXPECT_EQ(RegisterText(100000), "");
    EXPECT_EQ(RegisterText(INT_MIN), "");
}

// The value is taken as its 16-bit two's complement pattern and its two bytes are swapped: 300 is
// 0x012C and becomes "2C01", -2 is 0xFFFE and becomes "FEFF".
TEST(EncodeWord, WritesTheLowByteFirst) {
    struct Case {
        int16_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0000"},      {1, "0100"},      {100, "6400"},    {300, "2C01"},
        {-1, "FFFF"},     {-2, "FEFF"},     {-32768, "0080"}, {32767, "FF7F"},
        {0x1234, "3412"}, {0x00AB, "AB00"}, {2049, "0108"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeWord(c.value), c.text) << c.value;
    }
}

// Each half is written as EncodeWord would write it, but the halves keep their order. 65536 is
// 0x00010000, so its high half gives "0100" and its low half "0000".
TEST(EncodeLong, WritesTheHighHalfFirstEachHalfLowByteFirst) {
    struct Case {
        int32_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "00000000"},          {1, "00000100"},         {65535, "0000FFFF"},
        {65536, "01000000"},      {-1, "FFFFFFFF"},        {-2, "FFFFFEFF"},
        {0x12345678, "34127856"}, {INT32_MIN, "00800000"}, {INT32_MAX, "FF7FFFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeLong(c.value), c.text) << c.value;
    }
}

// Characters three and four are put before one and two, then hex digits are read until something
// else appears. "2C1G" becomes "1G2C" and gives 1, although its first two characters are valid
// digits.
TEST(DecodeWord, ReadsTheReorderedDigitsUpToTheFirstNonDigit) {
    struct Case {
        const char* field;
        int16_t value;
    };
    // In "01 0" the blank comes first after reordering and must end the number at once; a parser
    // that skips leading blanks, as strtol does, would give 1.
    const Case cases[] = {
        // Whole words, in either case.
        {"0100", 1},
        {"2C01", 300},
        {"FFFF", -1},
        {"0080", -32768},
        {"FF7F", 32767},
        {"0000", 0},
        {"0010", 0x1000},
        {"2c01", 300},
        {"ffff", -1},
        {"fF7f", 32767},
        // Cut short: missing characters are skipped ("ABC" reads as "CAB").
        {"AB", 171},
        {"ABC", 0xCAB},
        {"A", 10},
        {"", 0},
        // The first non-digit of the reordered text ends the number.
        {"0G00", 0},
        {"01G0", 0},
        {"G100", 0},
        {"01 0", 0},
        {"2C1G", 1},
        {"$", 0},
        {"\r", 0},
        // Characters after the fourth are not part of the word.
        {"0100FFFF", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeWord(c.field), c.value) << '"' << c.field << '"';
    }
}

// Uses the same reordering as DecodeWord: "0001" is 0x0100 and sets flag 8 only, while the single
// digit "F" sets flags 0 to 3.
TEST(DecodeWordBits, SetsFlagNForBitN) {
    // Builds the expected flags from a plain number, so the table can state each case as the
    // word's value.
    auto flagsOf = [](unsigned bits) {
        WordFlags flags{};
        for (size_t n = 0; n < 16; ++n) {
            flags[n] = static_cast<int16_t>((bits >> n) & 1u);
        }
        return flags;
    };
    struct Case {
        const char* field;
        unsigned bits;
    };
    const Case cases[] = {
        {"0100", 0x0001}, {"0001", 0x0100}, {"FFFF", 0xFFFF}, {"0080", 0x8000}, {"0000", 0},
        {"", 0},          {"0G00", 0},      {"a5c3", 0xC3A5}, {"F", 0x000F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeWordBits(c.field), flagsOf(c.bits)) << '"' << c.field << '"';
    }
}

// Each group of four is reordered like a word, and reading stops at the first non-digit. The count
// of digits read then picks the width: "FFFF00GG" becomes "FFFFGG00", four digits, hence the
// 16-bit -1, while "FFFF0GFF" becomes "FFFFFF0G", seven digits, hence 0x0FFFFFF0.
TEST(DecodeLong, ReadsTheHighHalfFirst) {
    struct Case {
        const char* field;
        int32_t value;
    };
    const Case cases[] = {
        {"00000100", 1},
        {"0000FFFF", 65535},
        {"01000000", 65536},
        {"FFFFFEFF", -2},
        {"FFFFFFFF", -1},
        {"fffffeff", -2},
        {"00800000", INT32_MIN},
        {"FF7FFFFF", INT32_MAX},
        {"34127856", 0x12345678},
        // Up to four digits are a 16-bit value, five to eight a 32-bit one.
        {"FFFF", -1},
        {"0080", -32768},
        {"FF", 255},
        {"0080FF", 0x8000FF},
        {"FFFF0GFF", 0x0FFFFFF0},
        {"FFFF00GG", -1},
        {"", 0},
        {"G0000100", 0},
        {"0000010", 1},
        {"0000010000", 1}, // characters beyond eight are not read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeLong(c.field), c.value) << '"' << c.field << '"';
    }
}

TEST(Codec, DecodesWhatItEncodes) {
    // Covers all 65536 words. The counter is an int because an int16_t could never exceed
    // INT16_MAX and end the loop.
    for (int v = INT16_MIN; v <= INT16_MAX; ++v) {
        const auto value = static_cast<int16_t>(v);
        const std::string text = EncodeWord(value);
        // Fatal checks stop at the first mismatch instead of reporting thousands.
        ASSERT_EQ(DecodeWord(text), value) << text;
        const WordFlags flags = DecodeWordBits(text);
        for (size_t n = 0; n < 16; ++n) {
            ASSERT_EQ(flags[n], static_cast<int16_t>((static_cast<uint16_t>(value) >> n) & 1u))
                << text << " bit " << n;
        }
    }
    // Samples 9365 values across the range, as trying all of them would take too long. The counter
    // has 64 bits because the last step goes beyond INT32_MAX.
    for (int64_t v = INT32_MIN; v <= INT32_MAX; v += 65521 * 7) {
        const auto value = static_cast<int32_t>(v);
        ASSERT_EQ(DecodeLong(EncodeLong(value)), value) << EncodeLong(value);
    }
    // The stride can miss these edges, where the sign changes or a carry passes between the
    // halves.
    for (int32_t value : {INT32_MIN, INT32_MAX, -1, 0, 1, 65535, 65536, -65536, -65537}) {
        EXPECT_EQ(DecodeLong(EncodeLong(value)), value) << EncodeLong(value);
    }
}

// Positions count from 1, which leaves 0 free to mean that there is no marker: in "<02$" the
// dollar sign is the fourth character.
TEST(FindReplyMarker, GivesThePositionOfTheFirstDollar) {
    struct Case {
        const char* reply;
        int marker;
    };
    const Case cases[] = {
        {"", 0},                     // no reply at all
        {"<02!0155\r", 0},           // refused: no marker
        {"$", 1},                    // a lone marker is accepted
        {"<02$RD0100ZZ\r", 4},       // the reply's own check code is never examined
        {"<02$WD$$0100\r", 4},       // the first of several
        {"garbage\r<02$WD3A\r", 12}, // whatever stands before it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindReplyMarker(c.reply), c.marker) << '"' << c.reply << '"';
    }
}

// The two characters after the marker are skipped, and k counts steps of four characters whatever
// the length. With the marker at 4, field 0 starts at character 7 and field 1 at 11; the eight
// characters of the long fill steps 1 and 2, so the next word is k = 3.
TEST(ReplyField, TakesTheCharactersFromMarkerPlusThreePlusFourK) {
    const std::string reply = "<02$RD" + EncodeWord(300) + EncodeLong(-2) + "FFFF" + "7\r";
    const int marker = FindReplyMarker(reply);
    ASSERT_EQ(marker, 4);
    EXPECT_EQ(ReplyField(reply, marker, 0, 4), "2C01");
    EXPECT_EQ(ReplyField(reply, marker, 1, 8), "FFFFFEFF");
    EXPECT_EQ(ReplyField(reply, marker, 3, 4), "FFFF");
    EXPECT_EQ(ReplyField(reply, marker, 4, 4), "7\r"); // only what exists
    EXPECT_EQ(ReplyField(reply, marker, 5, 4), "");
    // Starts in the middle of the long and runs into the next word: fields are cut by position,
    // not by meaning.
    EXPECT_EQ(ReplyField(reply, marker, 2, 8), "FEFFFFFF");

    EXPECT_EQ(DecodeWord(ReplyField(reply, marker, 0, 4)), 300);
    EXPECT_EQ(DecodeLong(ReplyField(reply, marker, 1, 8)), -2);
    EXPECT_EQ(DecodeWord(ReplyField(reply, marker, 3, 4)), -1);
    EXPECT_EQ(DecodeWord(ReplyField(reply, marker, 9, 4)), 0); // missing field: 0
}

TEST(ReplyField, ReadsFromTheFirstMarkerAndFieldsOfALoneMarkerAreEmpty) {
    const std::string twoMarkers = "<02$RD0100$$0200\r";
    EXPECT_EQ(ReplyField(twoMarkers, FindReplyMarker(twoMarkers), 0, 4), "0100");
    // Later dollar signs count as ordinary data.
    EXPECT_EQ(ReplyField(twoMarkers, FindReplyMarker(twoMarkers), 1, 4), "$$02");

    const std::string lone = "$";
    const int marker = FindReplyMarker(lone);
    // Even field 0 would start at character 4 of a text that has one, so each field is empty and
    // decodes to 0.
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(ReplyField(lone, marker, k, 4), "");
        EXPECT_EQ(DecodeWord(ReplyField(lone, marker, k, 4)), 0);
        EXPECT_EQ(DecodeLong(ReplyField(lone, marker, k, 8)), 0);
    }
}

TEST(ReplyField, GivesTheEmptyTextForNonsensicalArguments) {
    const std::string reply = "<02$RD01000200\r";
    struct Case {
        int marker;
        int k;
        int length;
    };
    // Several of these would hit real characters if computed blindly. Marker 0 or k = -1 points at
    // character 3, and with a 32-bit int that wraps, 4 * INT_MAX becomes -4 and 4 * INT_MIN
    // becomes 0, which would look like field 0.
    const Case cases[] = {
        {0, 0, 4},       {-1, 0, 4},      {4, -1, 4},
        {4, 0, 0},       {4, 0, -4},      {100, 0, 4},
        {INT_MAX, 0, 4}, {4, INT_MAX, 4}, {INT_MAX, INT_MAX, 8},
        {INT_MIN, 1, 4}, {4, INT_MIN, 4}, {4, 0, INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplyField(reply, c.marker, c.k, c.length), "")
            << c.marker << ' ' << c.k << ' ' << c.length;
    }
    // A length beyond the reply is no error: the rest of it.
    EXPECT_EQ(ReplyField(reply, 4, 1, INT_MAX), "0200\r");
}

} // namespace
} // namespace kt70
