/*
 * Turns binary floats into a sign, a string of decimal digits and a power of ten, and does the
 * cutting, rounding and printing on that form. The two public factories print the value with
 * snprintf and pass the text to FromScientific, which hands its digits to the constructor. The
 * constructor brings them to one normal form that the other methods count on: empty digits mean
 * zero, and the first digit is otherwise non-zero. No method changes the object it is called on.
 */
#include "DecimalNumber.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kt70 {
namespace {

// Adds one to a string of decimal digits ("199" gives "200", "99" gives "100").
std::string Increment(std::string digits) {
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    // The carry ran past the first digit. An empty string also ends here and gives "1", which
    // ToFixed relies on.
    return "1" + digits;
}

} // namespace

DecimalNumber::DecimalNumber(bool negative, std::string digits, int exponent)
    : negative_(negative), digits_(std::move(digits)), exponent_(exponent) {
    size_t first = digits_.find_first_not_of('0');
    if (first == std::string::npos) {
        digits_.clear();
        negative_ = false;
        exponent_ = 0;
        return;
    }
    digits_.erase(0, first);
    // A non-zero digit remains here, so back() is valid and the loop ends. Each dropped zero
    // raises the exponent: 1234000 with exponent -5 becomes 1234 with -2.
    while (digits_.back() == '0') {
        digits_.pop_back();
        ++exponent_;
    }
}

std::optional<DecimalNumber> DecimalNumber::FromScientific(const char* text) {
    // text is "[-]d.ddd...e[+-]xx" as printed by "%.Ne".
    bool negative = *text == '-';
    if (negative) {
        ++text;
    }
    std::string digits;
    const char* p = text;
    for (; *p != 'e'; ++p) {
        if (*p != '.') {
            digits += *p;
        }
    }
    int exponent = std::atoi(p + 1);
    // Removing the point scales the digits by ten per decimal place: "1.234000e+01" gives 1234000
    // with exponent 1 - 6 = -5.
    int shift = static_cast<int>(digits.size()) - 1;
    return DecimalNumber(negative, std::move(digits), exponent - shift);
}

std::optional<DecimalNumber> DecimalNumber::FromFloat(float value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.6e", static_cast<double>(value));
    return FromScientific(text);
}

std::optional<DecimalNumber> DecimalNumber::FromDouble(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", value);
    return FromScientific(text);
}

DecimalNumber DecimalNumber::TruncatedTo(int decimals) const {
    int cut = -decimals - exponent_; // digits to drop from the right
    if (cut <= 0) {
        return *this;
    }
    // All digits fall away, as when .05 is cut to one decimal; the result is a zero without sign.
    if (cut >= static_cast<int>(digits_.size())) {
        return DecimalNumber(false, "", 0);
    }
    return DecimalNumber(negative_, digits_.substr(0, digits_.size() - cut), exponent_ + cut);
}

std::string DecimalNumber::ToFixed(int decimals) const {
    // The integer count of units of 10^-decimals, rounded half away from zero.
    std::string units;
    int cut = -decimals - exponent_;
    if (cut <= 0) {
        units = digits_ + std::string(-cut, '0');
    } else if (cut > static_cast<int>(digits_.size())) {
        units = "";
    } else {
        // When cut equals the digit count, keep is 0 and the first digit alone decides: to one
        // decimal, .06 gives "1" (0.1), while .04 leaves units empty (0.0).
        size_t keep = digits_.size() - cut;
        units = digits_.substr(0, keep);
        if (digits_[keep] >= '5') {
            units = Increment(units);
        }
    }
    if (units.empty()) {
        units = "0";
    }
    // A negative value that rounds to zero loses its sign: -.04 to one decimal is "0.0".
    bool zero = units.find_first_not_of('0') == std::string::npos;

    // Place the decimal point, with at least one digit before it.
    if (static_cast<int>(units.size()) <= decimals) {
        units.insert(0, decimals + 1 - units.size(), '0');
    }
    std::string text = (negative_ && !zero) ? "-" : "";
    size_t integerDigits = units.size() - decimals;
    text += units.substr(0, integerDigits);
    if (decimals > 0) {
        text += '.';
        text += units.substr(integerDigits);
    }
    return text;
}

std::string DecimalNumber::ToShortText() const {
    if (digits_.empty()) {
        return "0";
    }
    std::string text = negative_ ? "-" : "";
    int length = static_cast<int>(digits_.size());
    // Zero or negative for values below .1: .0001 gives -3 and is written out, .00002 gives -4 and
    // becomes "2E-05".
    int integerDigits = length + exponent_; // digits before the point
    if (integerDigits > 7 || integerDigits < -3) {
        text += digits_.substr(0, 1);
        if (length > 1) {
            text += '.';
            text += digits_.substr(1);
        }
        int exponent = integerDigits - 1;
        char tail[16];
        std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return text + tail;
    }
    if (exponent_ >= 0) {
        return text + digits_ + std::string(exponent_, '0');
    }
    if (integerDigits > 0) {
        return text + digits_.substr(0, integerDigits) + "." + digits_.substr(integerDigits);
    }
    return text + "." + std::string(-integerDigits, '0') + digits_;
}

float DecimalNumber::ToFloat() const {
    if (digits_.empty()) {
        return 0.0f;
    }
    std::string text = digits_ + "e" + std::to_string(exponent_);
    float value = 0.0f;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves value unchanged when out of range.
        value = std::strtof(text.c_str(), nullptr); // gives the infinity or the zero
    }
    return negative_ ? -value : value;
}

} // namespace kt70
