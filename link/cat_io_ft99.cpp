// kov_ft99's frame writer and reply reader: the frame goes out one byte per
// write, the reply comes in with one five-byte read.
#include "link/cat_link.h"

APIRET WriteCatFrame(HFILE handle, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t opcode) {
    const uint8_t frame[5] = {p1, p2, p3, p4, opcode};
    APIRET result = NO_ERROR;
    for (const uint8_t &byte : frame) {
        uint32_t written = 0;
        // Every byte is attempted; only the opcode's result is reported.
        result = DosWrite(handle, &byte, 1, &written);
    }
    return result;
}

APIRET ReadCatReply(HFILE handle, uint8_t *byte0, uint8_t *byte1, uint8_t *byte2, uint8_t *byte3,
                    uint8_t *byte4) {
    uint8_t reply[5] = {};
    uint32_t received = 0;
    const APIRET result = DosRead(handle, reply, sizeof reply, &received);
    *byte0 = reply[0];
    *byte1 = reply[1];
    *byte2 = reply[2];
    *byte3 = reply[3];
    *byte4 = reply[4];
    return result;
}
