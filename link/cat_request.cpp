// Requests that expect a reply: stale input is dropped before the frame goes
// out. Shared by both modules; the frame writer is each module's own.
#include "link/cat_link.h"

APIRET WriteCatRequest(HFILE handle, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4,
                       uint8_t opcode) {
    uint8_t command = 0;
    uint8_t reserved = 0;
    (void)DosDevIOCtl(handle, IOCTL_GENERAL, DEV_FLUSHINPUT, &command, sizeof command, nullptr,
                      &reserved, sizeof reserved, nullptr);
    return WriteCatFrame(handle, p1, p2, p3, p4, opcode);
}
