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

} // namespace kt70
