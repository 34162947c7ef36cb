/*
 * Turns decimal text into doubles, floats and integers, either leniently from the leading part or
 * strictly from the whole text. Both ways strip blanks and the sign themselves, measure the digits
 * with MantissaLength and let ConvertDecimal do the conversion. The lenient path stops before an
 * exponent, so "1e5" gives 1 there and 100000 from ParseNumber. Integer results go through one
 * rounding template that refuses values outside the type.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kt70 {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Converts an already validated decimal text (digits, one optional point, optional exponent).
double ConvertDecimal(std::string_view text, bool negative) {
    double value = 0;
    // from_chars takes no leading '+', so callers pass the text with its sign already removed, and
    // negative carries it.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone: tell overflow from underflow by the magnitude the
        // text would have.
        value = std::strtod(std::string(text).c_str(), nullptr);
    }
    (void)end;
    return negative ? -value : value;
}

// Length of the leading "digits [. digits]" part of text, with at least one digit.
size_t MantissaLength(std::string_view text) {
    size_t i = 0;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // "5." and ".5" both give 2, while a lone "." has no digit and gives 0.
    return digits > 0 ? i : 0;
}

template <typename Int> std::optional<Int> RoundHalfEven(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    double lower = std::floor(value);
    double fraction = value - lower; // exact for every finite double
    double rounded = lower;
    // 2.5 has lower 2, which is even, and stays 2; 3.5 has lower 3 and goes to 4. For -2.5 floor
    // gives -3, which is odd, so the result is -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) {
        rounded = lower + 1.0;
    }
    // The range is tested after rounding and before the cast, since casting a value that does not
    // fit is undefined. For int16_t, 32767.4 passes as 32767, while 32767.5 becomes 32768 and is
    // refused.
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Int>::max())) {
        return std::nullopt;
    }
    return static_cast<Int>(rounded);
}

} // namespace

double LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string_view rest = text.substr(i);
    size_t length = MantissaLength(rest);
    if (length == 0) {
        return 0.0;
    }
    double value = ConvertDecimal(rest.substr(0, length), negative);
    return value == 0.0 ? 0.0 : value; // no negative zero
}

float LeadingFloat(std::string_view text) {
    const double value = LeadingNumber(text);
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        return value > 0 ? std::numeric_limits<float>::infinity()
                         : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

int16_t LeadingInt16(std::string_view text) {
    const double value = LeadingNumber(text);
    if (std::optional<int16_t> number = ToInt16(value)) {
        return *number;
    }
    // Reached for values beyond the range, infinities included; the sign picks the limit, so
    // "-40000" gives -32768.
    return value > 0 ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int16_t>::min();
}

std::optional<double> ParseNumber(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    size_t length = MantissaLength(text);
    if (length == 0) {
        return std::nullopt;
    }
    if (length < text.size()) {
        // Only an exponent may follow: e or E, an optional sign, at least one digit.
        size_t i = length;
        if (text[i] != 'e' && text[i] != 'E') {
            return std::nullopt;
        }
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        // "1e" and "1e+" end here: an exponent without digits is refused.
        if (i == text.size()) {
            return std::nullopt;
        }
        for (; i < text.size(); ++i) {
            if (!IsDigit(text[i])) {
                return std::nullopt;
            }
        }
    }
    // The exponent goes along, so "1.5e3" gives 1500. One too large, as in "1e400", yields an
    // infinity and not an empty result.
    double value = ConvertDecimal(text, negative);
    return value == 0.0 ? 0.0 : value;
}

std::optional<int16_t> ToInt16(double value) {
    return RoundHalfEven<int16_t>(value);
}
std::optional<int32_t> ToInt32(double value) {
    return RoundHalfEven<int32_t>(value);
}

} // namespace kt70
