#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kt70 {

/// The numeric value of a text: the value of its leading numeric part (leading blanks, an
/// optional sign, digits with at most one decimal point), 0 when the text does not begin with a
/// number. "12abc" is 12, "1.2." is 1.2, "abc" and "" are 0. A part too long for a double gives
/// an infinity, which no integer conversion accepts.
double LeadingNumber(std::string_view text);

/// The leading number of a text as a float32: the nearest float, an infinity beyond the float
/// range (never an undefined conversion).
float LeadingFloat(std::string_view text);

/// The leading number of a text rounded to an integer with halves to even, held at the 16-bit
/// limits when it is beyond them (a box of three characters never gets there).
int16_t LeadingInt16(std::string_view text);

/// The whole text as a decimal number (surrounding blanks allowed, an optional sign, digits with
/// at most one decimal point, an optional exponent). Empty when anything else is in the text.
std::optional<double> ParseNumber(std::string_view text);

/// Rounds to the nearest integer with halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
/// Empty when the value is not finite or the result does not fit: overflow is never wrapped.
std::optional<int16_t> ToInt16(double value);
std::optional<int32_t> ToInt32(double value);

} // namespace kt70
