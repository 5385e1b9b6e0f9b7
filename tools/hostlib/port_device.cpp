/*
 * Turns a COM number into a device path: the environment variable wins, otherwise COM3 becomes
 * /dev/ttyS2, and a negative port gives an empty path.
 */
#include "tools/hostlib/port_device.h"

#include <cstdlib>

namespace hostlib {

std::string PortVariable(int port) { return "KOV_COM" + std::to_string(port); }

std::string PortDevicePath(int port) {
    if (port < 0) return {};
    const char *configured = std::getenv(PortVariable(port).c_str());
    if (configured != nullptr && *configured != '\0') return configured;
    if (port == 0) return {};
    return "/dev/ttyS" + std::to_string(port - 1);
}

} // namespace hostlib
