// Port setup and release, shared by both modules.
#include <cstdio>
#include <cstring>

#include "interface/driver_state.h"
#include "link/cat_link.h"

namespace {

void SoundControlBlockRefused() {
    DosBeep(500, 100);
    DosBeep(1500, 100);
    DosBeep(500, 100);
}

void SoundLineControlRefused() { DosBeep(1500, 100); }

} // namespace

bool OpenCatPort(uint32_t *handle, uint8_t port, void *record, size_t recordSize) {
    // Cleared before any port step, so a failed open hands back zeros.
    memset(record, 0, recordSize);

    char deviceName[12];
    snprintf(deviceName, sizeof deviceName, "COM%d", static_cast<int>(port));

    uint32_t action = 0;
    LastError = DosOpen(deviceName, handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                        OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr);
    if (LastError != NO_ERROR) return false;

    DcbPacket dcb{};
    LastError = DosDevIOCtl(*handle, IOCTL_ASYNC, ASYNC_GETDCBINFO, nullptr, 0, nullptr, &dcb,
                            sizeof dcb, nullptr);
    if (LastError != NO_ERROR) return false;

    // Change the time-outs and the handshake flags; keep the device's own
    // time-out processing mode and special characters.
    dcb.WriteTimeout = CAT_TIMEOUT_CENTISECONDS;
    dcb.ReadTimeout = CAT_TIMEOUT_CENTISECONDS;
    dcb.Flags1 = DCB_FLAGS1_DTR_HANDSHAKE;
    dcb.Flags2 = DCB_FLAGS2_RTS_HANDSHAKE;
    LastError = DosDevIOCtl(*handle, IOCTL_ASYNC, ASYNC_SETDCBINFO, &dcb, sizeof dcb, nullptr,
                            nullptr, 0, nullptr);
    if (LastError != NO_ERROR) {
        SoundControlBlockRefused();
        return false;
    }

    uint16_t bitRate = CAT_BIT_RATE;
    LastError = DosDevIOCtl(*handle, IOCTL_ASYNC, ASYNC_SETBAUDRATE, &bitRate, sizeof bitRate,
                            nullptr, nullptr, 0, nullptr);
    if (LastError != NO_ERROR) return false;

    LineControlPacket line{8, 0, 2, 0}; // 8 data bits, no parity, 2 stop bits
    LastError = DosDevIOCtl(*handle, IOCTL_ASYNC, ASYNC_SETLINECTRL, &line, sizeof line, nullptr,
                            nullptr, 0, nullptr);
    if (LastError != NO_ERROR) {
        SoundLineControlRefused();
        return false;
    }

    DosSleep(CAT_SETTLE_DELAY_MS);
    return true;
}

uint32_t CloseCatPort(uint32_t handle) {
    (void)WriteCatFrame(handle, 0x00, 0x00, 0x00, 0x00, CAT_OPCODE_CLOSE);
    LastError = DosClose(handle);
    return LastError == NO_ERROR ? 1 : 0;
}
