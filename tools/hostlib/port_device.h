// The device behind COM<n>, found the way the platform layer finds it, so
// that hosts can lock it and name it in messages.
#ifndef KOV_HOSTLIB_PORT_DEVICE_H
#define KOV_HOSTLIB_PORT_DEVICE_H

#include <string>

namespace hostlib {

// $KOV_COM<port> when set and not empty, else /dev/ttyS<port-1>; "" for
// COM0 without KOV_COM0, which has no default.
std::string PortDevicePath(int port);

// The variable that names COM<port>'s device: "KOV_COM1".
std::string PortVariable(int port);

} // namespace hostlib

#endif
