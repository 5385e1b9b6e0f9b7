// The parameter bytes of a CAT frame made from the host's numbers: a plain
// header, pure functions only, for both modules.
#ifndef KOV_LINK_CAT_BYTES_H
#define KOV_LINK_CAT_BYTES_H

#include <cstdint>

// The low eight bits of value, as the radio gets them; the rest is dropped.
constexpr uint8_t LowByte(int32_t value) { return static_cast<uint8_t>(value & 0xFF); }

#endif
