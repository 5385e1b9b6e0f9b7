// DosDevIOCtl on Linux: the DCB, the bit rate and the line control of a
// COM port through termios, and the input flush.
// No heap, no C++ runtime: this file is linked into the driver modules.
#include "platform/linux_port.h"
#include "platform/os2_services.h"

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>

using linux_port::ClaimSettings;
using linux_port::IsOpenDescriptor;
using linux_port::PortSettings;
using linux_port::SettingsFor;

namespace {

// Reads an errno value, so a caller passes it straight after the failing call, before anything
// else can change it. ENOTTY, which a descriptor that is not a terminal gives, becomes
// ERROR_INVALID_CATEGORY.
APIRET MapControlError(int error) {
    switch (error) {
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOTTY:
        return ERROR_INVALID_CATEGORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// TCSANOW makes the change at once instead of waiting for queued output. An interrupted call is
// repeated with the same settings; any other failure ends the loop with its mapped code.
APIRET ApplyTermios(int fd, const termios &settings) {
    for (;;) {
        if (tcsetattr(fd, TCSANOW, &settings) == 0) return NO_ERROR;
        if (errno != EINTR) return MapControlError(errno);
    }
}

// tcsetattr succeeds when any part of a change took; a device that cannot
// do a rate or a character format leaves its own instead. Read the settings
// back and count that as a refusal.
APIRET ApplyTermiosChecked(int fd, const termios &settings, tcflag_t cflagBits) {
    const APIRET result = ApplyTermios(fd, settings);
    if (result != NO_ERROR) return result;
    termios applied{};
    if (tcgetattr(fd, &applied) != 0) return MapControlError(errno);
    // The character format is compared only in the bits the caller names, but both speeds are
    // compared on every call, even with a mask of 0.
    if ((applied.c_cflag & cflagBits) != (settings.c_cflag & cflagBits) ||
        cfgetospeed(&applied) != cfgetospeed(&settings) ||
        cfgetispeed(&applied) != cfgetispeed(&settings))
        return ERROR_INVALID_PARAMETER;
    return NO_ERROR;
}

// Builds the packet from two sources: the time-outs and flag bytes from the handle's slot, the
// handshaking and the XON/XOFF characters from the device's current termios. The caller's packet
// is written only on success; ErrorChar, BreakChar and Trailing come back as 0.
APIRET QueryDcb(int fd, const PortSettings &port, DcbPacket *packet) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return MapControlError(errno);
    DcbPacket result{};
    result.WriteTimeout = port.WriteTimeout;
    result.ReadTimeout = port.ReadTimeout;
    result.Flags1 = port.Flags1;
    result.Flags2 = port.Flags2;
    if (settings.c_cflag & CRTSCTS) {
        result.Flags1 |= 0x08; // CTS output handshaking
        // The top two bits form one field, so it is cleared before the new value goes in: the
        // default 0x40 becomes 0x80, not 0xC0.
        result.Flags2 = static_cast<uint8_t>((result.Flags2 & 0x3F) | 0x80); // RTS handshaking
    }
    if (settings.c_iflag & IXON) result.Flags2 |= 0x01;
    if (settings.c_iflag & IXOFF) result.Flags2 |= 0x02;
    result.Flags3 = port.Flags3;
    result.XonChar = settings.c_cc[VSTART];
    result.XoffChar = settings.c_cc[VSTOP];
    *packet = result;
    return NO_ERROR;
}

// The device is changed first and the slot last, so when termios refuses, DosRead and DosWrite
// keep the time-outs they had.
APIRET SetDcb(int fd, PortSettings *port, const DcbPacket &packet) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return MapControlError(errno);
    // Handshaking on the inputs only: the radio never holds us off, so no
    // CTS/DSR/DCD output handshaking and no software flow control.
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // OpenCatPort sends Flags2 as 0x80, which has neither low bit, so IXON and IXOFF both stay off
    // for the CAT link.
    if (packet.Flags2 & 0x01) settings.c_iflag |= IXON;
    if (packet.Flags2 & 0x02) settings.c_iflag |= IXOFF;
    const APIRET result = ApplyTermios(fd, settings);
    if (result != NO_ERROR) return result;
    // Assert DTR and RTS where the device has modem-control lines; a
    // pseudo-terminal has none, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIS, &lines);
    // Kept in units of 0.01 s; DosWrite and DosRead convert on each call, so 10 gives 100 ms.
    port->WriteTimeout = packet.WriteTimeout;
    port->ReadTimeout = packet.ReadTimeout;
    port->Flags1 = packet.Flags1;
    port->Flags2 = packet.Flags2;
    port->Flags3 = packet.Flags3;
    return NO_ERROR;
}

APIRET SetBitRate(int fd, PortSettings *port, uint16_t bitsPerSecond) {
    bool known = false;
    const speed_t speed = linux_port::SpeedFor(bitsPerSecond, &known);
    // Leave before termios is touched: SpeedFor returns B0 for an unknown rate, and setting B0
    // asks a terminal to hang up.
    if (!known) return ERROR_INVALID_PARAMETER;
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return MapControlError(errno);
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    const APIRET result = ApplyTermiosChecked(fd, settings, 0);
    // CharacterNs divides by this rate to time the bytes on the wire, so it changes only once the
    // device has confirmed the speed.
    if (result == NO_ERROR) port->BitsPerSecond = bitsPerSecond;
    return result;
}

APIRET SetLineControl(int fd, PortSettings *port, const LineControlPacket &line) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return MapControlError(errno);
    tcflag_t size = 0;
    switch (line.DataBits) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        size = CS8;
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    // Every format bit is cleared first, so the cases below only add bits and nothing of the
    // earlier format survives.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    settings.c_cflag |= size;
    switch (line.Parity) {
    case 0:
        break;
    case 1:
        settings.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        settings.c_cflag |= PARENB;
        break;
    case 3:
        // CMSPAR turns parity into a fixed bit, and PARODD then picks its value: set for mark,
        // clear for space.
        settings.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 4:
        settings.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    switch (line.StopBits) {
    case 0:
        break;
    case 1: // one and a half stop bits exist only with 5 data bits
        if (line.DataBits != 5) return ERROR_INVALID_PARAMETER;
        settings.c_cflag |= CSTOPB;
        break;
    case 2:
        // With five data bits CSTOPB means one and a half stop bits, so two cannot be expressed.
        if (line.DataBits == 5) return ERROR_INVALID_PARAMETER;
        settings.c_cflag |= CSTOPB;
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    const APIRET result =
        ApplyTermiosChecked(fd, settings, CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    if (result != NO_ERROR) return result;
    // Counted in half bits so that one and a half stop bits stay a whole number. 8 data bits, no
    // parity and 2 stop bits give 2 * (1 + 8) + 4 = 22, about 2.29 ms a character at 4800 bit/s.
    port->HalfBitsPerChar = linux_port::HalfBitsPerCharOf(settings.c_cflag);
    // A break lasts until it is cleared, so a zero here also ends one started by an earlier call.
    if (line.TransmitBreak != 0)
        (void)ioctl(fd, TIOCSBRK);
    else
        (void)ioctl(fd, TIOCCBRK);
    return NO_ERROR;
}

// TCIFLUSH drops only input that was received and not yet read; output still queued goes out
// untouched.
APIRET FlushInput(int fd) {
    for (;;) {
        if (tcflush(fd, TCIFLUSH) == 0) return NO_ERROR;
        if (errno != EINTR) return MapControlError(errno);
    }
}

} // namespace

APIRET DosDevIOCtl(HFILE handle, uint32_t category, uint32_t function, void *parameters,
                   uint32_t parameterLength, uint32_t * /*parameterLengthInOut*/, void *data,
                   uint32_t dataLength, uint32_t * /*dataLengthInOut*/) {
    if (!IsOpenDescriptor(handle)) return ERROR_INVALID_HANDLE;
    const int fd = static_cast<int>(handle);
    // Handled before the slot lookup, so a flush needs no settings and works even when the table
    // is full.
    if (category == IOCTL_GENERAL) {
        if (function == DEV_FLUSHINPUT) return FlushInput(fd);
        return ERROR_INVALID_PARAMETER;
    }
    if (category != IOCTL_ASYNC) return ERROR_INVALID_CATEGORY;
    // A handle that did not come from DosOpen gets a slot on first use.
    PortSettings *port = SettingsFor(handle);
    // Claim only after a failed lookup: ClaimSettings refills the slot with defaults, which would
    // undo the time-outs set earlier.
    if (port == nullptr) port = ClaimSettings(handle);
    if (port == nullptr) return ERROR_TOO_MANY_OPEN_FILES;
    switch (function) {
    case ASYNC_GETDCBINFO: {
        if (data == nullptr || dataLength < sizeof(DcbPacket)) return ERROR_INVALID_PARAMETER;
        DcbPacket packet{};
        const APIRET result = QueryDcb(fd, *port, &packet);
        // Copied bytewise through a local packet, so the caller's buffer needs no particular
        // alignment and stays untouched on failure.
        if (result == NO_ERROR) memcpy(data, &packet, sizeof packet);
        return result;
    }
    case ASYNC_SETDCBINFO: {
        if (parameters == nullptr || parameterLength < sizeof(DcbPacket))
            return ERROR_INVALID_PARAMETER;
        DcbPacket packet{};
        memcpy(&packet, parameters, sizeof packet);
        return SetDcb(fd, port, packet);
    }
    case ASYNC_SETBAUDRATE: {
        // The rate travels as 16 bits, so 57600 is the highest entry of the rate table that can be
        // asked for here.
        if (parameters == nullptr || parameterLength < 2) return ERROR_INVALID_PARAMETER;
        uint16_t bitsPerSecond = 0;
        memcpy(&bitsPerSecond, parameters, sizeof bitsPerSecond);
        return SetBitRate(fd, port, bitsPerSecond);
    }
    case ASYNC_SETLINECTRL: {
        if (parameters == nullptr || parameterLength < sizeof(LineControlPacket))
            return ERROR_INVALID_PARAMETER;
        LineControlPacket line{};
        memcpy(&line, parameters, sizeof line);
        return SetLineControl(fd, port, line);
    }
    default:
        return ERROR_INVALID_PARAMETER;
    }
}
