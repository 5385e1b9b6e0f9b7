// The S-meter request and its reply, the same frame on both radios; the
// frame writer and reply reader are each module's own.
#include "interface/smeter_reading.h"
#include "link/cat_link.h"

namespace {

constexpr uint8_t OPCODE_READ_METER = 0xF7;

} // namespace

float QueryCatSMeter(HFILE handle) {
    // Reply bytes 0..3 all land in one variable, leaving byte 3, the
    // reading; byte 4 is not looked at. The reply buffer starts cleared, so
    // a byte that never came, a read error before it, or a refused request
    // all read as 0.
    uint8_t reading = 0;
    uint8_t discarded = 0;
    if (WriteCatRequest(handle, 0x00, 0x00, 0x00, 0x00, OPCODE_READ_METER) == NO_ERROR)
        (void)ReadCatReply(handle, &reading, &reading, &reading, &reading, &discarded);
    return static_cast<float>(static_cast<double>(reading) * SMETER_STEP);
}
