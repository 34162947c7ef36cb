#include "model/ValueFormat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kt70 {
namespace {

TEST(ValueFormat, StepTimeKeepsOneDecimalAndCutsLongTextsToThree) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {{5.5f, "5.5"},  {99.9f, "99.9"},  {100.f, "100"}, {999.f, "999"},
                          {0.f, "0.0"},   {12.34f, "12.3"}, {5.f, "5.0"},   {0.05f, "0.1"},
                          {150.f, "150"}, {-10.5f, "-10"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FormatStepTime(c.value), c.text) << c.value;
    }
}

TEST(ValueFormat, ByMagnitudeChoosesDecimalsBeforeRounding) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {{200.f, "200"},    {12.3f, "12.3"},   {9.99f, "9.99"}, {0.f, "0.00"},
                          {9.999f, "10.00"}, {99.96f, "100.0"}, {100.f, "100"},  {1.5f, "1.50"},
                          {12.5f, "12.5"},   {999.f, "999"},    {0.12f, "0.12"}, {-5.f, "-5.00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FormatByMagnitude(c.value), c.text) << c.value;
    }
}

TEST(ValueFormat, DoublesUseFifteenDigitsAndFailuresGiveEmptyText) {
    EXPECT_EQ(FormatFixed(253 / 10.0, 1), "25.3");
    EXPECT_EQ(FormatFixed(1234 / 100.0, 2), "12.34");
    EXPECT_EQ(FormatFixed(1234 / 100.0, 1), "12.3");
    EXPECT_EQ(FormatFixed(-5 / 10.0, 1), "-0.5");
    EXPECT_EQ(FormatFixed(2147483647 / 10.0, 1), "214748364.7");
    EXPECT_EQ(FormatFixed(NAN, 1), "");
    EXPECT_EQ(FormatStepTime(INFINITY), "");
    EXPECT_EQ(FormatByMagnitude(NAN), "");
}

} // namespace
} // namespace kt70
