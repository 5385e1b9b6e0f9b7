// The FT-990's number forms and their conversions from and to the plain
// signed 32-bit integers the host sees (frequencies and offsets in hertz).
// Pure functions without state. Every division and remainder truncates
// toward zero, as C++ does; nothing here can overflow.
#ifndef KOV_FT990_FT990_ENCODING_H
#define KOV_FT990_FT990_ENCODING_H

#include <array>
#include <cstdint>

#include "link/cat_bytes.h"

// P1..P4 of the set-frequency frame: packed-BCD pairs, lowest pair first.
using CatFrequencyBytes = std::array<uint8_t, 4>;
// Bytes +1, +2, +3 of a memory-channel block: 24-bit count of 10 Hz steps.
using MemoryFrequencyBytes = std::array<uint8_t, 3>;
// Bytes +5 (high) and +6 (low) of a status block.
using OffsetBytes = std::array<uint8_t, 2>;
// P1..P3 of the clarifier frame: |d % 100|, |d / 100|, sign byte.
using ClarifierChangeBytes = std::array<uint8_t, 3>;

// High nibble x 10 + low nibble; nibbles above 9 count with their binary
// value (0xFF gives 165).
constexpr int32_t DecodeBcdByte(uint8_t byte) { return (byte >> 4) * 10 + (byte & 0x0F); }

// One packed-BCD pair of the low 8 bits of value, taken unsigned; callers
// pass 0..99.
constexpr uint8_t EncodeBcdByte(int32_t value) {
    const unsigned u = LowByte(value);
    return static_cast<uint8_t>((((u / 10) << 4) + (u % 10)) & 0xFF);
}

// The frequency in units of 10 Hz as eight BCD digits; the 1 Hz digit is cut,
// digits above 100 MHz are dropped.
constexpr CatFrequencyBytes EncodeCatFrequency(int32_t hertz) {
    const int32_t q = hertz / 10;
    return {EncodeBcdByte(q % 100), EncodeBcdByte((q % 10000) / 100),
            EncodeBcdByte((q % 1000000) / 10000), EncodeBcdByte((q % 100000000) / 1000000)};
}

// Four BCD pairs: 10 Hz, 1 kHz, 100 kHz and 10 MHz digits. A VFO block's
// frequency is read as DecodeBcdFrequency(0, +1, +2, +3), in whole kilohertz.
constexpr int32_t DecodeBcdFrequency(uint8_t tens, uint8_t thousands, uint8_t hundredThousands,
                                     uint8_t tenMillions) {
    return DecodeBcdByte(tens) * 10 + DecodeBcdByte(thousands) * 1000 +
           DecodeBcdByte(hundredThousands) * 100000 + DecodeBcdByte(tenMillions) * 10000000;
}

// The count of 10 Hz steps, least significant byte first; only its low 24
// bits survive.
constexpr MemoryFrequencyBytes EncodeMemoryFrequency(int32_t hertz) {
    const int32_t q = hertz / 10;
    return {LowByte(q), LowByte(q / 256), LowByte(q / 65536)};
}

// 0 .. 167,772,150 Hz.
constexpr int32_t DecodeMemoryFrequency(uint8_t low, uint8_t middle, uint8_t high) {
    return (high * 65536 + middle * 256 + low) * 10;
}

// The offset as a 16-bit two's-complement number, high byte first: 300 gives
// 01 2C, -300 gives FE D4.
constexpr OffsetBytes EncodeOffsetBytes(int32_t offset) {
    const uint32_t bits = static_cast<uint32_t>(offset);
    return {static_cast<uint8_t>((bits >> 8) & 0xFF), static_cast<uint8_t>(bits & 0xFF)};
}

// The two bytes as a 16-bit two's-complement number: 01 2C reads as 300,
// FE D4 as -300, FF 38 as -200.
constexpr int32_t DecodeOffsetBytes(uint8_t high, uint8_t low) {
    return static_cast<int16_t>(static_cast<uint16_t>((high << 8) | low));
}

// P1 = |d % 100| and P2 = |d / 100| as plain binary numbers (low 8 bits),
// P3 = 0xFF for a negative d, else 0x00.
constexpr ClarifierChangeBytes EncodeClarifierChange(int32_t difference) {
    const int32_t remainder = difference % 100; // -99..99
    const int32_t quotient = difference / 100;  // never INT32_MIN, so negation is safe
    return {LowByte(remainder < 0 ? -remainder : remainder),
            LowByte(quotient < 0 ? -quotient : quotient),
            static_cast<uint8_t>(difference < 0 ? 0xFF : 0x00)};
}

#endif
