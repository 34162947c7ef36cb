/*
 * Checks that binary floating-point values become the decimals a reader expects when cut, rounded
 * or printed. The table tests convert a number, apply one operation and compare the result with a
 * literal; the last test covers values that have no decimal form.
 */
#include "model/DecimalNumber.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kt70 {
namespace {

// Dereferences the result unchecked, so value must be finite.
DecimalNumber Of(float value) {
    return *DecimalNumber::FromFloat(value);
}

// Cutting goes towards zero: -5.678 to two decimals gives -5.67, not -5.68.
TEST(DecimalNumber, CutsOnTheSevenDigitFormNeverRoundingUp) {
    struct Case {
        float value;
        int decimals;
        float expected;
    };
    const Case cases[] = {
        {12.34f, 2, 12.34f}, {12.34f, 1, 12.3f}, {12.345f, 1, 12.3f},  {9.999f, 2, 9.99f},
        {99.99f, 1, 99.9f},  {150.7f, 0, 150.f}, {0.129f, 2, 0.12f},   {-5.678f, 2, -5.67f},
        {0.05f, 1, 0.0f},    {1.25f, 1, 1.2f},   {999.95f, 0, 999.f},  {99.95f, 1, 99.9f},
        {0.1f, 1, 0.1f},     {0.3f, 1, 0.3f},    {123.456f, 0, 123.f}, {0.f, 2, 0.f},
    };
    for (const Case& c : cases) {
        // The comparison is exact, so the cut decimal must convert to the very float the literal
        // denotes.
        EXPECT_EQ(Of(c.value).TruncatedTo(c.decimals).ToFloat(), c.expected)
            << c.value << " to " << c.decimals;
    }
}

// 2.5 gives "3" and 0.125 gives "0.13", where rounding halves to even would give 2 and 0.12. A
// carry may add a digit, as 99.96 to "100.0", and -0.04 loses its sign once it rounds to zero.
TEST(DecimalNumber, FixedTextRoundsHalfAwayFromZero) {
    struct Case {
        double value;
        bool asFloat;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {0.05, true, 1, "0.1"},    {2.5, true, 0, "3"},         {9.999, true, 2, "10.00"},
        {99.96, true, 1, "100.0"}, {0, true, 2, "0.00"},        {-2.5, true, 0, "-3"},
        {-0.04, true, 1, "0.0"},   {12.34, true, 1, "12.3"},    {1234, false, 0, "1234"},
        {25.3, false, 1, "25.3"},  {12.345, false, 2, "12.35"}, {0.125, false, 2, "0.13"},
        {1e-9, false, 2, "0.00"},  {999.95, true, 1, "1000.0"}, {-1.5, false, 1, "-1.5"},
    };
    for (const Case& c : cases) {
        auto decimal = c.asFloat ? DecimalNumber::FromFloat(static_cast<float>(c.value))
                                 : DecimalNumber::FromDouble(c.value);
        EXPECT_EQ(decimal->ToFixed(c.decimals), c.text) << c.value;
    }
}

TEST(DecimalNumber, ShortTextDropsTrailingZerosAndTheLeadingZero) {
    struct Case {
        float value;
        const char* text;
    };
    // 0.0001 stays plain while 2e-5 takes an exponent of at least two digits. One third stops at
    // seven digits, and zero keeps its only digit.
    const Case cases[] = {
        {200.f, "200"},
        {12.3f, "12.3"},
        {999.9f, "999.9"},
        {0.5f, ".5"},
        {-0.5f, "-.5"},
        {0.f, "0"},
        {-3.f, "-3"},
        {0.01f, ".01"},
        {1234567.f, "1234567"},
        {1.5e8f, "1.5E+08"},
        {2e-5f, "2E-05"},
        {0.0001f, ".0001"},
        {1.0f / 3.0f, ".3333333"},
        {100.25f, "100.25"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Of(c.value).ToShortText(), c.text) << c.value;
    }
}

// The factories return a result that tests false here, which is what callers must check before
// dereferencing.
TEST(DecimalNumber, RejectsInfinitiesAndNaN) {
    EXPECT_FALSE(DecimalNumber::FromFloat(INFINITY));
    EXPECT_FALSE(DecimalNumber::FromFloat(NAN));
    EXPECT_FALSE(DecimalNumber::FromDouble(-INFINITY));
}

} // namespace
} // namespace kt70
