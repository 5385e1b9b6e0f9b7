// kov_ft99's DriverState members (all zero at load) and the conversions
// between status blocks and the record fields they carry.
#include "ft990/ft990_state.h"

#include <cstring>

#include "ft990/ft990_encoding.h"
#include "interface/record_field.h"

// Translates between the radio's 16-byte status blocks and the host's record, with ChannelValues
// as the go-between, and defines the storage the driver keeps between calls. After a download, the
// VFO blocks pass through DecodeVfoBlock and StoreChannelFields into VfoRecords. Memory channels
// stay as raw blocks in StatusImage: a query decodes one into the host's record, and a set loads
// the record's fields and encodes them back into the block.
int32_t StatusDownloaded;
Ft990TransceiverRecord VfoRecords[VFO_COUNT];
uint8_t CurrentVfo;
StatusBlock StatusImage[STATUS_BLOCK_COUNT];

namespace {

constexpr uint8_t SWITCH_A_BIT = 0x01;
constexpr uint8_t SWITCH_B_BIT = 0x02;

constexpr size_t FREQUENCY_VALUE =
    offsetof(Ft990TransceiverRecord, Frequency) + offsetof(RangeItem, Value);
constexpr size_t CLARIFIER_VALUE =
    offsetof(Ft990TransceiverRecord, Clarifier) + offsetof(OffsetItem, Value);
constexpr size_t SWITCH_A =
    offsetof(Ft990TransceiverRecord, Clarifier) + offsetof(OffsetItem, SwitchA);
constexpr size_t SWITCH_B =
    offsetof(Ft990TransceiverRecord, Clarifier) + offsetof(OffsetItem, SwitchB);
constexpr size_t MODE_VALUE = offsetof(Ft990TransceiverRecord, Mode) + offsetof(ShortItem, Value);
constexpr size_t FILTER_VALUE =
    offsetof(Ft990TransceiverRecord, Filter) + offsetof(ShortItem, Value);

// These offsets are used for raw access through a void pointer, so a shifted record layout must
// stop the build here instead of reading or writing the wrong fields.
static_assert(FREQUENCY_VALUE == 192 && CLARIFIER_VALUE == 284 && SWITCH_A == 292 &&
                  SWITCH_B == 296 && MODE_VALUE == 204 && FILTER_VALUE == 52,
              "the carrier fields lie where the host expects them");

// Everything but the frequency reads the same in VFO and memory blocks.
ChannelValues DecodeBlockExceptFrequency(const StatusBlock &block) {
    // The leading 0 is a placeholder for Frequency, which each caller must fill in. Switches come
    // out as exactly 0 or 1, mode and filter as 0..255.
    return ChannelValues{0,
                         DecodeOffsetBytes(block.OffsetBytes[0], block.OffsetBytes[1]),
                         (block.SwitchBits & SWITCH_A_BIT) != 0 ? 1 : 0,
                         (block.SwitchBits & SWITCH_B_BIT) != 0 ? 1 : 0,
                         block.ModeByte,
                         block.FilterByte};
}

} // namespace

ChannelValues DecodeVfoBlock(const StatusBlock &block) {
    ChannelValues values = DecodeBlockExceptFrequency(block);
    // Bytes 50 42 01 give 50,000 + 4,200,000 + 10,000,000 = 14,250,000 Hz.
    values.Frequency = DecodeBcdFrequency(0, block.FrequencyBytes[0], block.FrequencyBytes[1],
                                          block.FrequencyBytes[2]);
    return values;
}

ChannelValues DecodeMemoryBlock(const StatusBlock &block) {
    ChannelValues values = DecodeBlockExceptFrequency(block);
    // Lowest byte first: 68 BE 15 is 1,425,000 steps, or 14,250,000 Hz.
    values.Frequency = DecodeMemoryFrequency(block.FrequencyBytes[0], block.FrequencyBytes[1],
                                             block.FrequencyBytes[2]);
    return values;
}

void EncodeMemoryBlock(const ChannelValues &values, StatusBlock *block) {
    // The 1 Hz digit is lost, so 14,250,005 reads back as 14,250,000. KOVSetMemory rejects
    // negative frequencies before calling.
    const MemoryFrequencyBytes frequency = EncodeMemoryFrequency(values.Frequency);
    memcpy(block->FrequencyBytes, frequency.data(), frequency.size());
    // Only 16 bits are kept: an offset of 40000 would read back as -25536.
    const OffsetBytes offset = EncodeOffsetBytes(values.Clarifier);
    memcpy(block->OffsetBytes, offset.data(), offset.size());
    // Clear both switch bits first, so that a switch turned off does not keep its old bit: F1 with
    // A off and B on becomes F2.
    uint8_t switches = block->SwitchBits & static_cast<uint8_t>(~(SWITCH_A_BIT | SWITCH_B_BIT));
    if (values.SwitchA != 0) switches |= SWITCH_A_BIT;
    if (values.SwitchB != 0) switches |= SWITCH_B_BIT;
    block->SwitchBits = switches;
    block->ModeByte = LowByte(values.Mode);
    block->FilterByte = LowByte(values.Filter);
}

ChannelValues LoadChannelFields(const void *record) {
    return ChannelValues{LoadInt32(record, FREQUENCY_VALUE), LoadInt32(record, CLARIFIER_VALUE),
                         LoadInt32(record, SWITCH_A),        LoadInt32(record, SWITCH_B),
                         LoadInt32(record, MODE_VALUE),      LoadInt32(record, FILTER_VALUE)};
}

// Kinds, counts and limits already in the record survive, so a record prepared with defaults stays
// valid.
void StoreChannelFields(void *record, const ChannelValues &values) {
    StoreInt32(record, FREQUENCY_VALUE, values.Frequency);
    StoreInt32(record, CLARIFIER_VALUE, values.Clarifier);
    StoreInt32(record, SWITCH_A, values.SwitchA);
    StoreInt32(record, SWITCH_B, values.SwitchB);
    StoreInt32(record, MODE_VALUE, values.Mode);
    StoreInt32(record, FILTER_VALUE, values.Filter);
}
