#pragma once

#include <cstdint>
#include <optional>

namespace kt70 {

// The controller holds LED times as raw counts and step times in tenths of a second; the
// program holds LED times as raw / 1000 and step times in seconds. Divisions are float32
// divisions; products are float32 products rounded to an integer with halves to the even
// neighbour. Empty when a value does not fit its register.

float LedTimeFromRaw(int32_t raw);
std::optional<int32_t> LedTimeToRaw(float value);

float StepTimeFromRaw(int16_t tenths);
std::optional<int16_t> StepTimeToRaw(float seconds);

/// The scale the controller counts its LED temperatures in; it is switched by the TEMP setting.
enum class TemperatureScale { Celsius, Fahrenheit };

/// A temperature in degrees of `from` as degrees of `to`.
double ConvertTemperature(double degrees, TemperatureScale from, TemperatureScale to);

} // namespace kt70
