// kov_ft73's frame writer and reply reader: the frame goes out in one
// five-byte write, the reply comes in one byte per read.
#include "link/cat_link.h"

APIRET WriteCatFrame(HFILE handle, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t opcode) {
    const uint8_t frame[5] = {p1, p2, p3, p4, opcode};
    uint32_t written = 0;
    return DosWrite(handle, frame, sizeof frame, &written);
}

APIRET ReadCatReply(HFILE handle, uint8_t *byte0, uint8_t *byte1, uint8_t *byte2, uint8_t *byte3,
                    uint8_t *byte4) {
    uint8_t reply[5] = {};
    APIRET result = NO_ERROR;
    for (uint8_t &position : reply) {
        uint32_t received = 0;
        // A time-out leaves the position as it was and moves on; an error
        // ends the reply here.
        result = DosRead(handle, &position, 1, &received);
        if (result != NO_ERROR) break;
    }
    *byte0 = reply[0];
    *byte1 = reply[1];
    *byte2 = reply[2];
    *byte3 = reply[3];
    *byte4 = reply[4];
    return result;
}
