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

/// The whole text as a decimal number (surrounding blanks allowed, an optional sign, digits with
/// at most one decimal point, an optional exponent). Empty when anything else is in the text.
std::optional<double> ParseNumber(std::string_view text);

/// Rounds to the nearest integer with halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
/// Empty when the value is not finite or the result does not fit: overflow is never wrapped.
std::optional<int16_t> ToInt16(double value);
std::optional<int32_t> ToInt32(double value);

} // namespace kt70
