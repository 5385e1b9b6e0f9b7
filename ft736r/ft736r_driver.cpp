// The FT-736R radio half: open defaults, the cached record, frequency and
// mode, and the S-meter. The radio's state is never read back; the cache
// holds what the host last set.
#include <cstddef>
#include <cstring>

#include "ft736r/ft736r_frequency.h"
#include "interface/kov_driver.h"
#include "interface/record_field.h"
#include "link/cat_bytes.h"
#include "link/cat_link.h"

namespace {

constexpr uint8_t OPCODE_OPEN_FIRST = 0x00;
constexpr uint8_t OPCODE_OPEN_SECOND = 0x88;
constexpr uint8_t OPCODE_SET_FREQUENCY = 0x0A;
constexpr uint8_t OPCODE_SET_MODE = 0x0C;

constexpr uint16_t MODE_COUNT = 6; // LSB, USB, CW, CW Narrow, FM, FM Narrow

constexpr Ft736TransceiverRecord MakeDefaultRecord() {
    Ft736TransceiverRecord record{};
    record.Plain80.Kind = KIND_PLAIN;
    record.Frequency.Kind = KIND_OFFERED;
    record.Frequency.Param = 1;
    record.Frequency.Low = FT736_FREQUENCY_LOW;
    record.Frequency.High = FT736_FREQUENCY_HIGH;
    record.Frequency.Mark = 1;
    record.Mode.Kind = KIND_OFFERED;
    record.Mode.Count = MODE_COUNT;
    record.Plain264.Kind = KIND_PLAIN;
    return record;
}

constexpr Ft736TransceiverRecord DEFAULT_RECORD = MakeDefaultRecord();

// What the host last set since the last successful open; zero at load. A
// failed open and KOVClose leave it alone.
Ft736TransceiverRecord CachedRecord;

// Returns 0 for a frequency the radio's form cannot carry: outside the
// item's bounds it is neither sent nor kept, and the host learns of it.
uint32_t SetFrequency(HFILE handle, const void *item) {
    const int32_t frequency = LoadInt32(item, offsetof(RangeItem, Value));
    if (frequency < FT736_FREQUENCY_LOW || frequency > FT736_FREQUENCY_HIGH) return 0;
    const Ft736FrequencyBytes bytes = EncodeFt736Frequency(frequency);
    (void)WriteCatFrame(handle, bytes.P1, bytes.P2, bytes.P3, bytes.P4, OPCODE_SET_FREQUENCY);
    CachedRecord.Frequency.Value = frequency;
    return 1;
}

void SetMode(HFILE handle, const void *item) {
    const int32_t mode = LoadInt32(item, offsetof(ShortItem, Value));
    // The radio gets the low byte untranslated; the cache keeps all 32 bits.
    (void)WriteCatFrame(handle, LowByte(mode), 0x00, 0x00, 0x00, OPCODE_SET_MODE);
    CachedRecord.Mode.Value = mode;
}

} // namespace

extern "C" {

uint32_t KOVOpen(uint32_t *handle, uint8_t port, void *record) {
    if (!OpenCatPort(handle, port, record, sizeof(Ft736TransceiverRecord))) return 0;
    HFILE portHandle;
    memcpy(&portHandle, handle, sizeof portHandle);
    // The radio does not answer these; a lost frame goes unnoticed.
    (void)WriteCatFrame(portHandle, 0x00, 0x00, 0x00, 0x00, OPCODE_OPEN_FIRST);
    (void)WriteCatFrame(portHandle, 0x00, 0x00, 0x00, 0x00, OPCODE_OPEN_SECOND);
    memcpy(record, &DEFAULT_RECORD, sizeof DEFAULT_RECORD);
    memcpy(&CachedRecord, record, sizeof CachedRecord);
    return 1;
}

uint32_t KOVClose(uint32_t handle) { return CloseCatPort(handle); }

// The second argument is the FT-990's VFO choice; this radio has no VFO item.
uint32_t KOVQueryStatus(uint32_t, uint8_t *, void *record) {
    memcpy(record, &CachedRecord, sizeof CachedRecord);
    return 1;
}

uint32_t KOVSetData(uint32_t handle, uint8_t code, const void *item) {
    // Stored whether or not the frame reached the radio.
    if (code == ITEM_FREQUENCY) return SetFrequency(handle, item);
    if (code == ITEM_MODE) SetMode(handle, item);
    return 1;
}

uint32_t KOVQueryData(uint32_t, uint8_t code, void *item) {
    // Only Value travels back; kinds, counts and bounds stay 0.
    if (code == ITEM_FREQUENCY) {
        RangeItem image{};
        image.Value = CachedRecord.Frequency.Value;
        memcpy(item, &image, sizeof image);
    } else if (code == ITEM_MODE) {
        ShortItem image{};
        image.Value = CachedRecord.Mode.Value;
        memcpy(item, &image, sizeof image);
    }
    return 1;
}

uint32_t KOVQueryMemory(uint32_t, uint32_t, void *) { return 0; }
uint32_t KOVSetMemory(uint32_t, uint32_t, const void *) { return 0; }

float KOVQuerySMeter(uint32_t handle) { return QueryCatSMeter(handle); }

} // extern "C"
