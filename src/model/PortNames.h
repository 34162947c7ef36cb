#pragma once

#include <string>

namespace kt70 {

/// "COM" followed by the port number in decimal: "COM3".
std::string PortName(int portNumber);
/// The device of a port without a configured mapping: COM<n> is /dev/ttyS<n-1>.
std::string DefaultDevice(int portNumber);

} // namespace kt70
