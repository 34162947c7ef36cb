/*
 * Builds port names and device paths by plain concatenation, whatever number comes in.
 */
#include "PortNames.h"

namespace kt70 {

std::string PortName(int portNumber) {
    return "COM" + std::to_string(portNumber);
}

std::string DefaultDevice(int portNumber) {
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

} // namespace kt70
