// The per-handle table of port settings that termios cannot hold, and the
// clock of the bytes on the wire: when what was written has left it.
// No heap, no C++ runtime: this file is linked into the driver modules.
#include "platform/linux_port.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace linux_port {

namespace {

// Ports open at once; a slot is keyed by its handle, so any descriptor
// number works.
constexpr int kMaxOpenPorts = 64;
PortSettings g_ports[kMaxOpenPorts];

struct Rate {
    uint32_t Bits;
    speed_t Speed;
};
constexpr Rate kRates[] = {{110, B110},      {150, B150},     {300, B300},     {600, B600},
                           {1200, B1200},    {1800, B1800},   {2400, B2400},   {4800, B4800},
                           {9600, B9600},    {19200, B19200}, {38400, B38400}, {57600, B57600},
                           {115200, B115200}};

uint32_t BitsPerSecondOf(speed_t speed) {
    for (const Rate &rate : kRates)
        if (rate.Speed == speed) return rate.Bits;
    return 0;
}

PortSettings DefaultSettings(HFILE handle) {
    PortSettings port{};
    port.WriteTimeout = kDefaultTimeout;
    port.ReadTimeout = kDefaultTimeout;
    port.Flags1 = 0x01;
    port.Flags2 = 0x40;
    port.Flags3 = kFlags3NormalReadTimeout;
    port.InUse = true;
    port.Handle = handle;
    port.HalfBitsPerChar = 20; // 8N1 until the device says otherwise
    termios settings{};
    if (tcgetattr(static_cast<int>(handle), &settings) == 0) {
        port.BitsPerSecond = BitsPerSecondOf(cfgetospeed(&settings));
        port.HalfBitsPerChar = HalfBitsPerCharOf(settings.c_cflag);
    }
    return port;
}

} // namespace

uint8_t HalfBitsPerCharOf(tcflag_t cflag) {
    int dataBits = 8;
    switch (cflag & CSIZE) {
    case CS5:
        dataBits = 5;
        break;
    case CS6:
        dataBits = 6;
        break;
    case CS7:
        dataBits = 7;
        break;
    default:
        break;
    }
    // Two stop bits are one and a half with five data bits.
    const int stopHalves = (cflag & CSTOPB) != 0 ? (dataBits == 5 ? 3 : 4) : 2;
    return static_cast<uint8_t>(2 * (1 + dataBits + ((cflag & PARENB) != 0 ? 1 : 0)) + stopHalves);
}

speed_t SpeedFor(uint16_t bitsPerSecond, bool *known) {
    for (const Rate &rate : kRates) {
        if (rate.Bits == bitsPerSecond) {
            *known = true;
            return rate.Speed;
        }
    }
    *known = false;
    return B0;
}

int64_t CharacterNs(const PortSettings &port) {
    if (port.BitsPerSecond == 0) return 0;
    return static_cast<int64_t>(port.HalfBitsPerChar) * 1'000'000'000 /
           (2 * static_cast<int64_t>(port.BitsPerSecond));
}

bool IsOpenDescriptor(HFILE handle) {
    return handle <= static_cast<HFILE>(INT_MAX) && fcntl(static_cast<int>(handle), F_GETFD) != -1;
}

PortSettings *SettingsFor(HFILE handle) {
    for (PortSettings &port : g_ports)
        if (port.InUse && port.Handle == handle) return &port;
    return nullptr;
}

// Slots of descriptors closed behind our back are taken over.
PortSettings *ClaimSettings(HFILE handle) {
    PortSettings *slot = SettingsFor(handle);
    for (PortSettings &port : g_ports) {
        if (slot != nullptr) break;
        if (!port.InUse || !IsOpenDescriptor(port.Handle)) slot = &port;
    }
    if (slot != nullptr) *slot = DefaultSettings(handle);
    return slot;
}

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A caller that comes
// in past its deadline (pre-empted, or a deadline already spent) still gets
// one look without waiting, so bytes that are there are never left behind.
int WaitReady(int fd, short events, int64_t deadlineNs) {
    for (;;) {
        const int64_t remaining = deadlineNs - NowNs();
        int64_t waitMs = remaining <= 0 ? 0 : (remaining + kNsPerMs - 1) / kNsPerMs;
        if (waitMs > INT_MAX) waitMs = INT_MAX;
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, static_cast<int>(waitMs));
        if (ready > 0) return entry.revents;
        if (ready == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

// The moment a read starts to count its time-out for the first byte: when
// everything written before it has left the wire, since the reply to the
// last frame cannot begin earlier. The port's own count of bytes still to
// send is believed where it is later than the model.
int64_t OutputDrained(int fd, const PortSettings *port, int64_t now) {
    if (port == nullptr) return now;
    int64_t drained = now > port->OutputDoneNs ? now : port->OutputDoneNs;
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        const int64_t device = now + queued * CharacterNs(*port);
        if (device > drained) drained = device;
    }
    return drained;
}

void QueueOnWire(PortSettings *port, uint32_t bytes) {
    if (port == nullptr || bytes == 0) return;
    const int64_t now = NowNs();
    const int64_t start = now > port->OutputDoneNs ? now : port->OutputDoneNs;
    port->OutputDoneNs = start + static_cast<int64_t>(bytes) * CharacterNs(*port);
}

} // namespace linux_port

int64_t KovWireIdleNs(uint32_t handle) {
    if (!linux_port::IsOpenDescriptor(handle)) return -1;
    return linux_port::OutputDrained(static_cast<int>(handle), linux_port::SettingsFor(handle),
                                     linux_port::NowNs());
}
