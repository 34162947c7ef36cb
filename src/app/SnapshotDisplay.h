#pragma once

// How the pages turn a MonitorSnapshot into texts, colours and lamp states. Each page draws its
// own part of a snapshot; what two pages show alike is decided here once.

#include "ChannelWidgets.h"
#include "comm/MonitorSnapshot.h"

#include <QString>

#include <array>

class QLabel;
class QWidget;

namespace kt70::display {

QString Number(int value);
/// A value in tenths (or hundredths) shown with the given decimals, "." whatever the locale.
QString Scaled(double value, double divisor, int decimals);

/// "TYPE : n" of the TYPE the controller runs.
QString TypeText(const MonitorSnapshot& s);
/// The temperature of channel `ch` (0..3) in degrees with one decimal; empty while the channel
/// is not connected.
QString TemperatureText(const MonitorSnapshot& s, int ch);
/// The LedState the lamps of channel `ch` (0..3) show.
int LedStateOf(const MonitorSnapshot& s, int ch);
/// The error number of channel `ch` (0..3) in `label`: the first error set, white on red, or
/// " - " in the window's colours.
void ShowErrorCode(QLabel* label, const MonitorSnapshot& s, int ch);
/// The state lamps (lblStat) and the selection lamps (lblCH) of the four channels, in the
/// colours of the page's LED legend.
void ShowChannelLamps(const MonitorSnapshot& s, const std::array<QLabel*, kLedStates>& legend,
                      const std::array<QLabel*, 4>& stateLamps,
                      const std::array<QLabel*, 4>& selectLamps);
/// Decimals of every measured intensity: the sensor's range decides the resolution.
int IntensityDecimals(const MonitorSnapshot& s);

/// A lamp: "NAME ON" on cyan, or "NAME OFF" on button face.
void SetLamp(QLabel* lamp, const char* name, bool on);
/// Enables or disables `control` only when its own state (not the one it inherits from a
/// disabled parent) differs.
void SetEnabledIfChanged(QWidget* control, bool enabled);

} // namespace kt70::display
