// A signed 32-bit field of a host's record, read or written bytewise: the
// host's records may sit at any address, so a field is never read in place.
// Both modules read the host's items and records through these.
#ifndef KOV_INTERFACE_RECORD_FIELD_H
#define KOV_INTERFACE_RECORD_FIELD_H

#include <cstddef>
#include <cstdint>
#include <cstring>

inline int32_t LoadInt32(const void *record, size_t offset) {
    int32_t value;
    memcpy(&value, static_cast<const unsigned char *>(record) + offset, sizeof value);
    return value;
}

inline void StoreInt32(void *record, size_t offset, int32_t value) {
    memcpy(static_cast<unsigned char *>(record) + offset, &value, sizeof value);
}

#endif
