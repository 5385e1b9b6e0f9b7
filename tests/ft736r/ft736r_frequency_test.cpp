/*
 * Runs a table of hertz values through EncodeFt736Frequency and checks the four result bytes in P1
 * to P4 order. Encode gathers them into an array, so one EXPECT_EQ compares them all.
 */
#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "ft736r/ft736r_frequency.h"

namespace {

struct EncodingCase {
    int32_t hertz;
    std::array<uint8_t, 4> bytes; // P1..P4
};

std::array<uint8_t, 4> Encode(int32_t hertz) {
    const Ft736FrequencyBytes b = EncodeFt736Frequency(hertz);
    return {b.P1, b.P2, b.P3, b.P4};
}

TEST(EncodeFt736Frequency, GivesTwoDigitGroupsAndShiftsTheTopGroupFrom1000MHz) {
    // 1234567890 Hz loses its last digit and splits into 123, 45, 67 and 89. P1 is 89 (0x59) and
    // P4 is 123 + 63 = 186 (0xBA).
    const EncodingCase cases[] = {
        {145000000, {0x00, 0x00, 0x32, 0x0E}},  {144390000, {0x00, 0x5A, 0x2B, 0x0E}},
        {439250000, {0x00, 0x32, 0x5C, 0x2B}},  {50000000, {0x00, 0x00, 0x00, 0x05}},
        {999999999, {0x63, 0x63, 0x63, 0x63}},  {1000000000, {0x00, 0x00, 0x00, 0xA3}},
        {1296100000, {0x00, 0x00, 0x3D, 0xC0}}, {1299999999, {0x63, 0x63, 0x63, 0xC0}},
        {0, {0x00, 0x00, 0x00, 0x00}},          {9, {0x00, 0x00, 0x00, 0x00}},
        {145000009, {0x00, 0x00, 0x32, 0x0E}},  {1000000009, {0x00, 0x00, 0x00, 0xA3}},
        {1234567890, {0x59, 0x43, 0x2D, 0xBA}},
    };
    for (const EncodingCase &c : cases) {
        SCOPED_TRACE(c.hertz);
        EXPECT_EQ(Encode(c.hertz), c.bytes);
    }
}

} // namespace
