/*
 * Takes port numbers to device paths: text in the port's own environment variable wins, and an
 * unset or empty variable falls back to /dev/ttyS and the number less one.
 */
#include "tools/hostlib/port_device.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace hostlib {
namespace {

TEST(PortDevicePath, TheVariableElseTheSerialPortBelowItsNumber) {
    struct Case {
        int port;
        const char *variable; // nullptr: unset
        const char *device;
    };
    // Port 12 gives ttyS11. Port 0 has no number below it, so its path is empty unless the
    // variable names a device.
    const Case cases[] = {
        {1, nullptr, "/dev/ttyS0"},
        {1, "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {1, "", "/dev/ttyS0"},
        {12, nullptr, "/dev/ttyS11"},
        {0, nullptr, ""},
        {0, "", ""},
        {0, "/tmp/radio", "/tmp/radio"},
        {255, nullptr, "/dev/ttyS254"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        const std::string variable = PortVariable(c.port);
        EXPECT_EQ(variable, "KOV_COM" + std::to_string(c.port));
        if (c.variable != nullptr)
            setenv(variable.c_str(), c.variable, 1);
        else
            unsetenv(variable.c_str());
        EXPECT_EQ(PortDevicePath(c.port), c.device);
        unsetenv(variable.c_str());
    }
}

} // namespace
} // namespace hostlib
