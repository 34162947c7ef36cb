#pragma once

#include <optional>
#include <string>

namespace kt70 {

/// A number in the decimal form the program shows and stores: a float32 taken with 7
/// significant digits, a float64 with 15. All rounding and cutting of shown and stored values
/// works on this form, so 12.34f cut to two decimals stays 12.34 although the binary value lies
/// just below it.
class DecimalNumber {
public:
    /// Empty for an infinity or NaN.
    static std::optional<DecimalNumber> FromFloat(float value);
    static std::optional<DecimalNumber> FromDouble(double value);

    /// The value cut toward zero to the given number of decimals (0 or more).
    DecimalNumber TruncatedTo(int decimals) const;

    /// Fixed-point text with exactly `decimals` decimals, rounded half away from zero, at least
    /// one digit before the point, "-" for negative values, "." as decimal point.
    std::string ToFixed(int decimals) const;

    /// The shortest text: no trailing zeros after the point, no point for whole values and no
    /// zero before the point between -1 and 1 ("200", "12.3", ".5", "-.25"); values of more than
    /// seven integer digits or below 0.0001 in scientific form ("1.5E+08", "2E-05").
    std::string ToShortText() const;

    /// The float32 nearest to the exact decimal value.
    float ToFloat() const;

    bool IsZero() const { return digits_.empty(); }

private:
    DecimalNumber(bool negative, std::string digits, int exponent);
    static std::optional<DecimalNumber> FromScientific(const char* text);

    // value = (negative ? -1 : 1) * digits * 10^exponent; digits has no leading or trailing zeros
    // and is empty for zero.
    bool negative_ = false;
    std::string digits_;
    int exponent_ = 0;
};

} // namespace kt70
