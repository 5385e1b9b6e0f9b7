// What the Linux implementation of the OS/2 services shares between its
// files: the per-handle table of what termios cannot hold, and the clock of
// the bytes on the wire. Internal to platform/; no heap, no C++ runtime.
#ifndef KOV_PLATFORM_LINUX_PORT_H
#define KOV_PLATFORM_LINUX_PORT_H

#include <cstdint>
#include <termios.h>

#include "platform/os2_services.h"

namespace linux_port {

constexpr uint16_t kDefaultTimeout = 6000; // OS/2's 60 s until the DCB is set
constexpr uint8_t kFlags3NormalReadTimeout = 0x02;
constexpr int64_t kNsPerMs = 1'000'000;

struct PortSettings {
    uint16_t WriteTimeout;
    uint16_t ReadTimeout;
    uint8_t Flags1;
    uint8_t Flags2;
    uint8_t Flags3;
    bool InUse;
    HFILE Handle;
    uint32_t BitsPerSecond;  // 0 when the device's speed is not known
    uint8_t HalfBitsPerChar; // start, data, parity and stop bits, in half bits
    int64_t OutputDoneNs;    // when the bytes written so far have left the wire
};

bool IsOpenDescriptor(HFILE handle);
PortSettings *SettingsFor(HFILE handle);
// A slot with default settings for a handle just opened (or first seen);
// nullptr when every slot is taken.
PortSettings *ClaimSettings(HFILE handle);

// Line rates termios knows: B4800 for 4800, and back; `known` false for others.
speed_t SpeedFor(uint16_t bitsPerSecond, bool *known);
uint8_t HalfBitsPerCharOf(tcflag_t cflag);
// How long one character takes on the wire; 0 when the speed is unknown.
int64_t CharacterNs(const PortSettings &port);

int64_t NowNs();
// Written bytes go out one after the other, after those queued before them.
void QueueOnWire(PortSettings *port, uint32_t bytes);
// When everything written so far has left the wire (see port_table.cpp).
int64_t OutputDrained(int fd, const PortSettings *port, int64_t now);
// Waits until fd is ready for `events` or the deadline passes. Returns the
// poll revents, 0 on time-out, -1 on error (errno set).
int WaitReady(int fd, short events, int64_t deadlineNs);

// The wire tap (wire_tap.cpp): when the environment names a descriptor in
// KOV_WIRE_TAP_FD, the bytes each read and write moved go to it as records
// of kTapHeaderSize bytes (the direction, kTapWritten or kTapRead, then the
// length, low byte first) and the bytes. A record is one write of at most
// PIPE_BUF bytes, never waited for: one that does not fit is dropped.
constexpr uint8_t kTapWritten = 'W';
constexpr uint8_t kTapRead = 'R';
constexpr uint32_t kTapHeaderSize = 3;
constexpr uint32_t kTapRecordMax = 4096; // PIPE_BUF on Linux
void TapCopy(uint8_t direction, const unsigned char *bytes, uint32_t count);

} // namespace linux_port

#endif
