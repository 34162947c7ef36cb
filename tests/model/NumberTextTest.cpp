/*
 * Checks the conversion of typed text to numbers and of numbers to integers. LeadingNumber takes
 * what it can from the start of a text and falls back to 0, while ParseNumber wants the whole text
 * to be a number and otherwise gives nothing. ToInt16 and ToInt32 round halves to even and report
 * a result out of range as an empty optional, whereas LeadingInt16 clamps it.
 */
#include "model/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kt70 {
namespace {

TEST(LeadingNumber, TakesTheLeadingNumericPart) {
    struct Case {
        const char* text;
        double value;
    };
    // Reading skips leading blanks and tabs and stops at the first character that cannot continue
    // the number. So "1.2." gives 1.2, "1,5" gives 1, and "1e3" gives 1 because exponents are not
    // read. A sign must touch its digits: "- 1" is 0.
    const Case cases[] = {
        {"", 0},    {"abc", 0},    {"12abc", 12}, {"1.2.", 1.2}, {".129", 0.129},
        {"-2", -2}, {"+7", 7},     {"  3x", 3},   {"4.5", 4.5},  {"-", 0},
        {".", 0},   {"-.5", -0.5}, {"1,5", 1},    {"1e3", 1},    {"c", 0},
        {"007", 7}, {"5.", 5},     {"\t9", 9},    {"- 1", 0},    {"0.05", 0.05},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(LeadingNumber, GivesAnInfinityForAPartTooLongForADouble) {
    std::string huge(400, '9');
    EXPECT_TRUE(std::isinf(LeadingNumber(huge)));
    EXPECT_FALSE(ToInt16(LeadingNumber(huge)).has_value());
    // At the other end, a number too small for a double becomes 0.
    EXPECT_EQ(LeadingNumber("0." + std::string(400, '0') + "1"), 0.0);
}

TEST(LeadingNumber, BoxConversionsNeverOverflow) {
    EXPECT_EQ(LeadingFloat("12.5x"), 12.5f);
    EXPECT_EQ(LeadingFloat(""), 0.0f);
    // A 1 with 50 zeros fits a double but not a float, whose largest value is about 3.4e38.
    EXPECT_EQ(LeadingFloat("1" + std::string(50, '0')), INFINITY);
    EXPECT_EQ(LeadingFloat("-1" + std::string(50, '0')), -INFINITY);
    EXPECT_EQ(LeadingInt16("2.5"), 2);
    EXPECT_EQ(LeadingInt16("3.5"), 4);
    EXPECT_EQ(LeadingInt16("99999"), 32767);
    EXPECT_EQ(LeadingInt16("-99999"), -32768);
    EXPECT_EQ(LeadingInt16("abc"), 0);
}

TEST(ParseNumber, AcceptsOnlyAWholeNumber) {
    EXPECT_EQ(ParseNumber("12"), 12.0);
    EXPECT_EQ(ParseNumber(" -3.5 "), -3.5);
    EXPECT_EQ(ParseNumber(".5"), 0.5);
    EXPECT_EQ(ParseNumber("1.5E+02"), 150.0);
    EXPECT_EQ(ParseNumber("2e-3"), 0.002);
    // Some of these would pass a looser reader: LeadingNumber takes 12 from "12abc", and the C
    // library's strtod accepts "inf", "nan" and "0x10".
    for (const char* bad :
         {"", " ", "abc", "12abc", "1.2.3", "1e", "1e+", "--1", "inf", "nan", "0x10", "1 2", "+"}) {
        EXPECT_FALSE(ParseNumber(bad).has_value()) << '"' << bad << '"';
    }
}

TEST(IntegerConversion, RoundsHalvesToTheEvenNeighbour) {
    struct Case {
        double value;
        int16_t expected;
    };
    // Rounding comes before the range check: 32767.4 rounds down to 32767 and fits, and -32768.5
    // goes to its even neighbour -32768, which is just in range.
    const Case cases[] = {{2.5, 2},    {3.5, 4}, {-2.5, -2},       {-3.5, -4},
                          {4.4999, 4}, {4.5, 4}, {5.5, 6},         {0.5, 0},
                          {-0.5, 0},   {1.5, 2}, {32767.4, 32767}, {-32768.5, -32768},
                          {123.0, 123}};
    for (const Case& c : cases) {
        EXPECT_EQ(ToInt16(c.value), c.expected) << c.value;
    }
    EXPECT_EQ(ToInt32(12300.0), 12300);
    EXPECT_EQ(ToInt32(2147483647.0), 2147483647);
    // 2147483648 does not fit a 32-bit int, so the minimum is written as a long long.
    EXPECT_EQ(ToInt32(-2147483648.5), -2147483648LL);
}

TEST(IntegerConversion, ReportsOverflowInsteadOfWrapping) {
    for (double bad :
         {32767.5, 32768.0, -32769.0, 1e10, double(INFINITY), -double(INFINITY), double(NAN)}) {
        EXPECT_FALSE(ToInt16(bad).has_value()) << bad;
    }
    for (double bad : {2147483647.5, 2147483648.0, -2147483649.0, double(NAN)}) {
        EXPECT_FALSE(ToInt32(bad).has_value()) << bad;
    }
}

} // namespace
} // namespace kt70
