/*
 * Turns numbers into display text through their decimal form, with helpers that pick the decimals
 * or shorten the text.
 */
#include "ValueFormat.h"

#include "DecimalNumber.h"

namespace kt70 {

std::string FormatFixed(float value, int decimals) {
    auto decimal = DecimalNumber::FromFloat(value);
    return decimal ? decimal->ToFixed(decimals) : std::string();
}

std::string FormatFixed(double value, int decimals) {
    auto decimal = DecimalNumber::FromDouble(value);
    return decimal ? decimal->ToFixed(decimals) : std::string();
}

std::string FormatStepTime(float value) {
    std::string text = FormatFixed(value, 1);
    // 100 gives "100.0", five characters, and is cut to "100"; 99.9 gives four and stays whole.
    return text.size() < 5 ? text : text.substr(0, 3);
}

std::string FormatByMagnitude(float value) {
    int decimals = value < 10.0f ? 2 : value < 100.0f ? 1 : 0;
    return FormatFixed(value, decimals);
}

} // namespace kt70
