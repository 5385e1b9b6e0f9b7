// The FT-736R's frequency form for the set-frequency frame.
#ifndef KOV_FT736R_FT736R_FREQUENCY_H
#define KOV_FT736R_FT736R_FREQUENCY_H

#include <cstdint>

// The frequencies that the Frequency item offers, in Hz. The radio's byte
// form exists only for these; the driver sends nothing for others.
constexpr int32_t FT736_FREQUENCY_LOW = 0;
constexpr int32_t FT736_FREQUENCY_HIGH = 1299999999;

// P1..P4 of the set-frequency frame, P1 sent first.
struct Ft736FrequencyBytes {
    uint8_t P1;
    uint8_t P2;
    uint8_t P3;
    uint8_t P4;
};

// The frequency in units of 10 Hz as four two-digit groups, lowest group in
// P1, each held as a plain number 0..99 (not packed BCD). From 1000 MHz on,
// P4 holds the 1000, 100 and 10 MHz digits as one number plus 63. The 1 Hz
// digit is dropped, never rounded.
Ft736FrequencyBytes EncodeFt736Frequency(int32_t frequency);

#endif
