// The part of each module's DriverState that both modules share.
#ifndef KOV_INTERFACE_DRIVER_STATE_H
#define KOV_INTERFACE_DRIVER_STATE_H

#include <cstdint>

// OS/2 return code of the last port step of KOVOpen or KOVClose. Zero at load;
// written only by the port setup and release, read only by KOVGetLastError.
extern uint32_t LastError;

#endif
