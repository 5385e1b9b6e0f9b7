// kov_ft99's radio half: the opening frames and the record's fixed content,
// the once-per-open status download into the two VFO copies, the choice of
// copy, and the data items served from the current copy.
#include <cstring>

#include "ft990/ft990_encoding.h"
#include "ft990/ft990_state.h"
#include "interface/kov_driver.h"
#include "link/cat_link.h"

namespace {

constexpr uint8_t OPCODE_STATUS_REQUEST = 0x10;
constexpr uint8_t OPCODE_SET_FREQUENCY = 0x0A;
constexpr uint8_t OPCODE_SET_MODE = 0x0C;
constexpr uint8_t OPCODE_SET_FILTER = 0x8C;
constexpr uint8_t OPCODE_CLARIFIER = 0x09;
constexpr uint8_t CLARIFIER_CHANGE_P4 = 0x81;

constexpr uint32_t CLOSE_TONE_HZ = 1000;
constexpr uint32_t CLOSE_TONE_MS = 100;

constexpr size_t VFO_VALUE = offsetof(Ft990TransceiverRecord, Vfo) + offsetof(ShortItem, Value);
constexpr size_t LIST332_VALUE =
    offsetof(Ft990TransceiverRecord, List332) + offsetof(ShortItem, Value);
static_assert(VFO_VALUE == 236 && LIST332_VALUE == 336, "record offsets");

constexpr int STATUS_REPLY_BLOCKS_PER_PASS = 4;

// What KOVOpen writes into the host's record: every Value and switch 0.
constexpr Ft990TransceiverRecord MakeDefaultRecord() {
    Ft990TransceiverRecord record{};
    record.Filter.Kind = KIND_OFFERED;
    record.Filter.Count = 4;
    record.Frequency.Kind = KIND_OFFERED;
    record.Frequency.Param = 1;
    record.Frequency.Low = 0;
    record.Frequency.High = 29999999;
    record.Frequency.Mark = 1;
    record.Mode.Kind = KIND_OFFERED;
    record.Mode.Count = 11; // one fewer than the twelve mode names
    record.List224.Kind = KIND_OFFERED;
    record.List224.Count = 89;
    record.Vfo.Kind = KIND_OFFERED;
    record.Vfo.Count = 2;
    record.Plain264.Kind = KIND_PLAIN;
    record.Clarifier.Kind = KIND_CLARIFIER;
    record.Clarifier.Param = 2;
    record.Clarifier.High = 9999;
    record.Clarifier.Low = -9999;
    record.Clarifier.Mark = 1;
    record.List324.Kind = KIND_OFFERED;
    record.List324.Count = 2;
    record.List332.Kind = KIND_OFFERED;
    record.List332.Count = 2;
    return record;
}

constexpr Ft990TransceiverRecord DEFAULT_RECORD = MakeDefaultRecord();

void ReadStatusBlock(HFILE handle, StatusBlock *block) {
    uint32_t received = 0;
    // A short or failed read leaves the rest of the block as it was.
    (void)DosRead(handle, block, sizeof *block, &received);
}

// Maps VFO block `vfo` + 1 into copy `vfo`.
void MapVfoBlock(int vfo) {
    const ChannelValues values = DecodeVfoBlock(StatusImage[STATUS_BLOCK_VFO_A + vfo]);
    CurrentVfo = 0;
    Ft990TransceiverRecord &copy = VfoRecords[vfo];
    StoreChannelFields(&copy, values);
    copy.List332.Value = 0;
    copy.Vfo.Value = vfo;
}

// The first KOVQueryStatus after an open: one request, 1,493 bytes read.
void DownloadStatus(HFILE handle, void *record) {
    StatusDownloaded = 1;
    (void)WriteCatRequest(handle, 0x00, 0x00, 0x00, 0x00, OPCODE_STATUS_REQUEST);
    uint8_t reply[5];
    (void)ReadCatReply(handle, &reply[0], &reply[1], &reply[2], &reply[3], &reply[4]);
    ReadStatusBlock(handle, &StatusImage[0]);
    // Blocks 1..92 in passes of four; the counter is tested after each pass.
    uint8_t block = 1;
    do {
        for (int i = 0; i < STATUS_REPLY_BLOCKS_PER_PASS; ++i)
            ReadStatusBlock(handle, &StatusImage[block + i]);
        block = static_cast<uint8_t>(block + STATUS_REPLY_BLOCKS_PER_PASS);
    } while (block < STATUS_BLOCK_COUNT);
    static_assert((STATUS_BLOCK_COUNT - 1) % STATUS_REPLY_BLOCKS_PER_PASS == 0,
                  "the passes end exactly at the last block");
    for (int vfo = 0; vfo < VFO_COUNT; ++vfo)
        MapVfoBlock(vfo);
    // The host gets the copy in use, as every later KOVQueryStatus hands it
    // back, so it never shows one VFO's values under the other's name.
    memcpy(record, &VfoRecords[CurrentVfo], sizeof VfoRecords[CurrentVfo]);
}

Ft990TransceiverRecord &CurrentCopy() { return VfoRecords[CurrentVfo]; }

// Reads the host's data-item record of the shape the item code addresses.
template <typename Item> Item ReadItem(const void *source) {
    Item item;
    memcpy(&item, source, sizeof item);
    return item;
}

template <typename Item> void WriteItem(void *destination, const Item &item) {
    memcpy(destination, &item, sizeof item);
}

// Query images: zero but for the fields carried.
ShortItem ShortImage(int32_t value) {
    ShortItem image{};
    image.Value = value;
    return image;
}

RangeItem RangeImage(int32_t value) {
    RangeItem image{};
    image.Value = value;
    return image;
}

OffsetItem OffsetImage(int32_t value, int32_t switchA, int32_t switchB) {
    OffsetItem image{};
    image.Value = value;
    image.SwitchA = switchA;
    image.SwitchB = switchB;
    return image;
}

void SendClarifierChange(HFILE handle, int32_t newOffset) {
    Ft990TransceiverRecord &copy = CurrentCopy();
    // Stored minus new, wrapping as 32-bit two's complement.
    const int32_t difference = static_cast<int32_t>(static_cast<uint32_t>(copy.Clarifier.Value) -
                                                    static_cast<uint32_t>(newOffset));
    const ClarifierChangeBytes p = EncodeClarifierChange(difference);
    (void)WriteCatFrame(handle, p[0], p[1], p[2], CLARIFIER_CHANGE_P4, OPCODE_CLARIFIER);
    copy.Clarifier.Value = newOffset;
}

} // namespace

extern "C" {

uint32_t KOVOpen(uint32_t *handle, uint8_t port, void *record) {
    StatusDownloaded = 0;
    if (!OpenCatPort(handle, port, record, KOV_FT990_RECORD_SIZE)) return 0;
    (void)WriteCatFrame(*handle, 0x00, 0x00, 0x00, 0x00, 0x00);
    (void)WriteCatFrame(*handle, 0x00, 0x00, 0x00, 0x01, 0x0E);
    (void)WriteCatFrame(*handle, 0x00, 0x00, 0x00, 0x01, 0x04);
    memcpy(record, &DEFAULT_RECORD, sizeof DEFAULT_RECORD);
    for (Ft990TransceiverRecord &copy : VfoRecords)
        copy = DEFAULT_RECORD;
    return 1;
}

uint32_t KOVClose(uint32_t handle) {
    (void)DosBeep(CLOSE_TONE_HZ, CLOSE_TONE_MS);
    StatusDownloaded = 0;
    return CloseCatPort(handle);
}

uint32_t KOVQueryStatus(uint32_t handle, uint8_t *vfo, void *record) {
    if (StatusDownloaded == 0) {
        DownloadStatus(handle, record);
        return 1;
    }
    // The low byte of the host's Vfo Value chooses the copy; a value that
    // addresses neither copy keeps the current one.
    const uint8_t chosen = static_cast<const unsigned char *>(record)[VFO_VALUE];
    if (chosen < VFO_COUNT) CurrentVfo = chosen;
    memcpy(record, &VfoRecords[CurrentVfo], sizeof VfoRecords[CurrentVfo]);
    *vfo = CurrentVfo;
    return 1;
}

uint32_t KOVSetData(uint32_t handle, uint8_t code, const void *item) {
    Ft990TransceiverRecord &copy = CurrentCopy();
    switch (code) {
    case ITEM_FILTER: {
        const int32_t filter = ReadItem<ShortItem>(item).Value;
        (void)WriteCatFrame(handle, 0x00, 0x00, 0x00, LowByte(filter), OPCODE_SET_FILTER);
        copy.Filter.Value = filter;
        break;
    }
    case ITEM_FREQUENCY: {
        const int32_t frequency = ReadItem<RangeItem>(item).Value;
        // No form of the radio carries a negative frequency.
        if (frequency < 0) return 0;
        const CatFrequencyBytes p = EncodeCatFrequency(frequency);
        (void)WriteCatFrame(handle, p[0], p[1], p[2], p[3], OPCODE_SET_FREQUENCY);
        copy.Frequency.Value = frequency;
        break;
    }
    case ITEM_MODE: {
        const int32_t mode = ReadItem<ShortItem>(item).Value;
        (void)WriteCatFrame(handle, 0x00, 0x00, 0x00, LowByte(mode), OPCODE_SET_MODE);
        copy.Mode.Value = mode;
        break;
    }
    case ITEM_CLARIFIER_B:
    case ITEM_CLARIFIER_A:
        SendClarifierChange(handle, ReadItem<OffsetItem>(item).Value);
        break;
    default:
        break;
    }
    return 1;
}

uint32_t KOVQueryData(uint32_t, uint8_t code, void *item) {
    const Ft990TransceiverRecord &copy = CurrentCopy();
    const OffsetItem &clarifier = copy.Clarifier;
    switch (code) {
    case ITEM_FILTER:
        WriteItem(item, ShortImage(copy.Filter.Value));
        break;
    case ITEM_FREQUENCY:
        WriteItem(item, RangeImage(copy.Frequency.Value));
        break;
    case ITEM_MODE:
        WriteItem(item, ShortImage(copy.Mode.Value));
        break;
    case ITEM_CLARIFIER_B:
        WriteItem(item, OffsetImage(clarifier.Value, 0, clarifier.SwitchB));
        break;
    case ITEM_CLARIFIER_A:
        WriteItem(item, OffsetImage(clarifier.Value, clarifier.SwitchA, 0));
        break;
    default:
        break;
    }
    return 1;
}

} // extern "C"
