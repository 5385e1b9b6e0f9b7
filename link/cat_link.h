// The serial CAT link: port setup and release, and the five-byte command
// frame with its reply. The frame writer and reply reader exist in two
// variants, one per module (cat_io_ft99.cpp, cat_io_ft73.cpp); a module links
// exactly one of them.
#ifndef KOV_LINK_CAT_LINK_H
#define KOV_LINK_CAT_LINK_H

#include <cstddef>
#include <cstdint>

#include "platform/os2_services.h"

constexpr uint16_t CAT_BIT_RATE = 4800;
constexpr uint16_t CAT_TIMEOUT_CENTISECONDS = 10;
constexpr uint32_t CAT_SETTLE_DELAY_MS = 100;
constexpr uint8_t CAT_OPCODE_CLOSE = 0x80;

// Sends P1..P4 then the opcode. Returns the OS/2 code of the (last) write.
APIRET WriteCatFrame(HFILE handle, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t opcode);

// Sends a frame that the radio answers. Whatever input is already waiting (a
// reply that came too late for its own request, noise on the line) is
// discarded first, so the bytes read next belong to this request. The
// flush's result is not looked at: a device that cannot flush still gets
// its request. Returns WriteCatFrame's result.
APIRET WriteCatRequest(HFILE handle, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4,
                       uint8_t opcode);

// Asks for the S-meter and reads its reply: the radio's meter byte times
// SMETER_STEP (interface/smeter_reading.h); 0 when the request or any
// byte up to the reading was lost.
float QueryCatSMeter(HFILE handle);

// Collects a five-byte reply into the five destinations (which may alias:
// later bytes overwrite earlier ones). The reply buffer starts cleared, so a
// byte that never arrived reads as 0. Returns the OS/2 code of the last read.
APIRET ReadCatReply(HFILE handle, uint8_t *byte0, uint8_t *byte1, uint8_t *byte2, uint8_t *byte3,
                    uint8_t *byte4);

// The first half of KOVOpen: clears the host's record (recordSize bytes),
// opens COM<port> and configures it for the CAT link, then lets the line
// settle. Returns true when the radio half may follow. LastError holds the
// code of the last port step either way; on failure the port may stay open
// in *handle.
bool OpenCatPort(uint32_t *handle, uint8_t port, void *record, size_t recordSize);

// Sends the closing frame and closes the handle; LastError gets the close's
// code. Returns 1 when the handle was closed, else 0.
uint32_t CloseCatPort(uint32_t handle);

#endif
