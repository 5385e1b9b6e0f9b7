// kov_ft99's memory channels, kept in the status image (channel n is block
// n + 3), and the S-meter.
#include "ft990/ft990_encoding.h"
#include "ft990/ft990_state.h"
#include "interface/kov_driver.h"
#include "link/cat_link.h"

namespace {

constexpr uint8_t OPCODE_MEMORY_WRITE = 0x03;

StatusBlock &ChannelBlock(uint32_t channel) {
    return StatusImage[STATUS_BLOCK_FIRST_CHANNEL + channel];
}

} // namespace

extern "C" {

uint32_t KOVSetMemory(uint32_t handle, uint32_t channel, const void *record) {
    if (channel >= MEMORY_CHANNEL_COUNT) return 0;
    const ChannelValues values = LoadChannelFields(record);
    // No form of the radio carries a negative frequency.
    if (values.Frequency < 0) return 0;
    EncodeMemoryBlock(values, &ChannelBlock(channel));
    (void)WriteCatFrame(handle, 0x00, 0x00, 0x00, static_cast<uint8_t>(channel),
                        OPCODE_MEMORY_WRITE);
    return 1;
}

uint32_t KOVQueryMemory(uint32_t, uint32_t channel, void *record) {
    if (channel >= MEMORY_CHANNEL_COUNT) return 0;
    StoreChannelFields(record, DecodeMemoryBlock(ChannelBlock(channel)));
    return 1;
}

float KOVQuerySMeter(uint32_t handle) { return QueryCatSMeter(handle); }

} // extern "C"
