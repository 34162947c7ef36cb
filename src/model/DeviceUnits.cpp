/*
 * Converts between controller counts and the program's units by fixed factors, and between the two
 * temperature scales.
 */
#include "DeviceUnits.h"

#include "NumberText.h"

namespace kt70 {

float LedTimeFromRaw(int32_t raw) {
    return static_cast<float>(raw) / 1000.0f;
}

std::optional<int32_t> LedTimeToRaw(float value) {
    return ToInt32(value * 1000.0f);
}

float StepTimeFromRaw(int16_t tenths) {
    return static_cast<float>(tenths) / 10.0f;
}

std::optional<int16_t> StepTimeToRaw(float seconds) {
    return ToInt16(seconds * 10.0f);
}

double ConvertTemperature(double degrees, TemperatureScale from, TemperatureScale to) {
    if (from == to) {
        return degrees;
    }
    // The scales differ here, so the target alone picks the formula: 100 Celsius gives 212, and
    // 212 Fahrenheit gives 100.
    return to == TemperatureScale::Fahrenheit ? degrees * 9.0 / 5.0 + 32.0
                                              : (degrees - 32.0) * 5.0 / 9.0;
}

} // namespace kt70
