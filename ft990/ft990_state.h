// kov_ft99's part of DriverState, the 16-byte blocks of the FT-990's status
// download, and the six record fields that a VFO block or a memory channel
// carries.
#ifndef KOV_FT990_FT990_STATE_H
#define KOV_FT990_FT990_STATE_H

#include <cstddef>
#include <cstdint>

#include "interface/driver_state.h"
#include "interface/kov_driver.h"

// One block of the status reply, as the driver reads VFO and memory blocks.
struct StatusBlock {
    uint8_t Unused0;
    uint8_t FrequencyBytes[3]; // VFO blocks: BCD kHz; memory blocks: binary 10 Hz count
    uint8_t SwitchBits;        // bit 0 SwitchA, bit 1 SwitchB
    uint8_t OffsetBytes[2];    // high byte first
    uint8_t ModeByte;
    uint8_t FilterByte;
    uint8_t Unused9[7];
};
static_assert(sizeof(StatusBlock) == 16, "a status block is 16 bytes");

constexpr int STATUS_BLOCK_COUNT = 93; // block 0, VFO A, VFO B, 90 channels
constexpr int STATUS_BLOCK_VFO_A = 1;  // VFO B follows it
constexpr int STATUS_BLOCK_FIRST_CHANNEL = 3;
constexpr uint32_t MEMORY_CHANNEL_COUNT = 90;
constexpr int VFO_COUNT = 2;

static_assert(STATUS_BLOCK_FIRST_CHANNEL + MEMORY_CHANNEL_COUNT == STATUS_BLOCK_COUNT,
              "channels fill the status image");

// 0 after KOVOpen and KOVClose; 1 once KOVQueryStatus has started the download.
extern int32_t StatusDownloaded;
// The cached records: index 0 VFO A, index 1 VFO B.
extern Ft990TransceiverRecord VfoRecords[VFO_COUNT];
// Index into VfoRecords of the copy in use; always 0 or 1.
extern uint8_t CurrentVfo;
// The radio's status reply after its first five bytes.
extern StatusBlock StatusImage[STATUS_BLOCK_COUNT];

// The record fields that a block carries, as the host sees them.
struct ChannelValues {
    int32_t Frequency;
    int32_t Clarifier;
    int32_t SwitchA;
    int32_t SwitchB;
    int32_t Mode;
    int32_t Filter;
};

// A VFO block: frequency in BCD whole kilohertz.
ChannelValues DecodeVfoBlock(const StatusBlock &block);
// A memory-channel block: frequency as a binary count of 10 Hz steps.
ChannelValues DecodeMemoryBlock(const StatusBlock &block);
// Writes a memory-channel block's frequency, switch bits 0 and 1, offset,
// mode and filter; bytes 0 and 9..15 and switch bits 2..7 keep their values.
void EncodeMemoryBlock(const ChannelValues &values, StatusBlock *block);

// The six fields of a TransceiverRecord anywhere in memory (a host record
// need not be aligned); no other byte is read or written.
ChannelValues LoadChannelFields(const void *record);
void StoreChannelFields(void *record, const ChannelValues &values);

#endif
