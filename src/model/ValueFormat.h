#pragma once

#include <string>

namespace kt70 {

/// The program's format patterns "##0", "##0.0", "##0.00", "0.0" and "0.00" all come down to a
/// number of decimals: at least one integer digit, no grouping, "-" for negative values, the
/// decimals rounded half away from zero on the value's decimal form (7 significant digits for a
/// float, 15 for a double), "." as decimal point. The empty text for an infinity or NaN.
std::string FormatFixed(float value, int decimals);
std::string FormatFixed(double value, int decimals);

/// A pattern step time: one decimal, and a text of five or more characters cut to its first
/// three, so 100 shows "100" and 5.5 shows "5.5".
std::string FormatStepTime(float value);

/// An LED time by its size: two decimals below 10, one below 100, none from 100 on.
std::string FormatByMagnitude(float value);

} // namespace kt70
