// The OS/2 control-program services that the link code calls, with OS/2's
// own argument lists and return-code numbers. os2_linux.cpp implements them
// on Linux; the unit tests link a recording fake in their place.
#ifndef KOV_PLATFORM_OS2_SERVICES_H
#define KOV_PLATFORM_OS2_SERVICES_H

#include <cstdint>

using APIRET = uint32_t;
using HFILE = uint32_t;

// Return codes (OS/2 numbering).
constexpr APIRET NO_ERROR = 0;
constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr APIRET ERROR_ACCESS_DENIED = 5;
constexpr APIRET ERROR_INVALID_HANDLE = 6;
constexpr APIRET ERROR_WRITE_FAULT = 29;
constexpr APIRET ERROR_READ_FAULT = 30;
constexpr APIRET ERROR_GEN_FAILURE = 31;
constexpr APIRET ERROR_SHARING_VIOLATION = 32;
constexpr APIRET ERROR_INVALID_PARAMETER = 87;
constexpr APIRET ERROR_OPEN_FAILED = 110;
constexpr APIRET ERROR_INVALID_CATEGORY = 117;

// DosOpen arguments.
constexpr uint32_t FILE_NORMAL = 0x0000;
constexpr uint32_t OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
constexpr uint32_t OPEN_ACCESS_READWRITE = 0x0002;
constexpr uint32_t OPEN_SHARE_DENYNONE = 0x0040;

// DosDevIOCtl: category 1, asynchronous serial.
constexpr uint32_t IOCTL_ASYNC = 0x01;
constexpr uint32_t ASYNC_SETBAUDRATE = 0x41;
constexpr uint32_t ASYNC_SETLINECTRL = 0x42;
constexpr uint32_t ASYNC_SETDCBINFO = 0x53;
constexpr uint32_t ASYNC_GETDCBINFO = 0x73;

// DosDevIOCtl: category 0x0B, general device control. Flushing the input
// discards every byte received and not yet read; its parameter packet (the
// command byte) and its data packet are one reserved zero byte each.
constexpr uint32_t IOCTL_GENERAL = 0x0B;
constexpr uint32_t DEV_FLUSHINPUT = 0x01;

// The device control block as the serial driver reads and writes it, plus
// the one trailing byte that the query and the set both pass (12 bytes).
struct DcbPacket {
    uint16_t WriteTimeout; // units of 0.01 s
    uint16_t ReadTimeout;  // units of 0.01 s
    uint8_t Flags1;        // DTR control, output handshaking
    uint8_t Flags2;        // flow control, character replacement
    uint8_t Flags3;        // time-out processing, buffering
    uint8_t ErrorChar;
    uint8_t BreakChar;
    uint8_t XonChar;
    uint8_t XoffChar;
    uint8_t Trailing;
};
static_assert(sizeof(DcbPacket) == 12, "DCB packet is 12 bytes");

constexpr uint8_t DCB_FLAGS1_DTR_HANDSHAKE = 0x02;
constexpr uint8_t DCB_FLAGS2_RTS_HANDSHAKE = 0x80;

struct LineControlPacket {
    uint8_t DataBits;
    uint8_t Parity;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t StopBits; // 0 one, 1 one and a half, 2 two
    uint8_t TransmitBreak;
};
static_assert(sizeof(LineControlPacket) == 4, "line-control packet is 4 bytes");

APIRET DosOpen(const char *fileName, HFILE *handle, uint32_t *action, uint32_t initialSize,
               uint32_t attribute, uint32_t openFlag, uint32_t openMode, void *extendedAttributes);

// Lengths in and out are optional (nullptr), as the link code passes them.
APIRET DosDevIOCtl(HFILE handle, uint32_t category, uint32_t function, void *parameters,
                   uint32_t parameterLength, uint32_t *parameterLengthInOut, void *data,
                   uint32_t dataLength, uint32_t *dataLengthInOut);

APIRET DosWrite(HFILE handle, const void *buffer, uint32_t length, uint32_t *written);
APIRET DosRead(HFILE handle, void *buffer, uint32_t length, uint32_t *bytesRead);
APIRET DosBeep(uint32_t frequencyHz, uint32_t durationMs);
APIRET DosSleep(uint32_t milliseconds);
APIRET DosClose(HFILE handle);

// Not an OS/2 service: the platform's clock of the line, for the host
// (through the module table). The CLOCK_MONOTONIC time in nanoseconds at
// which every byte written to the handle so far has left the wire; -1 when
// the handle is not an open port.
int64_t KovWireIdleNs(uint32_t handle);

#endif
