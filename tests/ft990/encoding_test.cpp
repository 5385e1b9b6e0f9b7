// Table tests of the FT-990's number forms, with the worked examples.
#include <gtest/gtest.h>

#include <climits>

#include "ft990/ft990_encoding.h"

namespace {

// The result is the high nibble times ten plus the low nibble, with no check for digits above 9:
// 0x3C gives 30 + 12 = 42 and 0xFF gives 150 + 15 = 165.
TEST(Ft990Encoding, DecodeBcdByte) {
    const struct {
        uint8_t byte;
        int32_t value;
    } cases[] = {{0x00, 0},  {0x09, 9},  {0x10, 10},  {0x42, 42},
                 {0x99, 99}, {0x3C, 42}, {0xA0, 100}, {0xFF, 165}};
    for (const auto &c : cases)
        EXPECT_EQ(DecodeBcdByte(c.byte), c.value) << std::hex << int{c.byte};
}

TEST(Ft990Encoding, EncodeBcdByte) {
    const struct {
        int32_t value;
        uint8_t byte;
    } cases[] = {{0, 0x00},
                 {7, 0x07},
                 {10, 0x10},
                 {42, 0x42},
                 {50, 0x50},
                 {99, 0x99},
                 // only the low 8 bits count: 256 + 12 encodes as 12
                 {268, 0x12}};
    for (const auto &c : cases)
        EXPECT_EQ(EncodeBcdByte(c.value), c.byte) << c.value;
    // The round trip holds for 0 to 99, the values that fit in two decimal digits.
    for (int v = 0; v <= 99; ++v)
        EXPECT_EQ(DecodeBcdByte(EncodeBcdByte(v)), v);
}

// The hertz value is divided by ten and cut into pairs of decimal digits, lowest pair first.
// 7050120 becomes 00 70 50 12 and is sent as 12 50 70 00. INT32_MAX gives 214748364, whose leading
// 2 does not fit.
TEST(Ft990Encoding, EncodeCatFrequency) {
    const struct {
        int32_t hertz;
        CatFrequencyBytes bytes;
    } cases[] = {
        {14195000, {0x00, 0x95, 0x41, 0x01}},
        {14195009, {0x00, 0x95, 0x41, 0x01}}, // the 1 Hz digit is cut, not rounded
        {7050120, {0x12, 0x50, 0x70, 0x00}},
        {7050125, {0x12, 0x50, 0x70, 0x00}},
        {29999999, {0x99, 0x99, 0x99, 0x02}},
        {0, {0x00, 0x00, 0x00, 0x00}},
        {9, {0x00, 0x00, 0x00, 0x00}},
        {10, {0x01, 0x00, 0x00, 0x00}},
        {999999990, {0x99, 0x99, 0x99, 0x99}},
        {1000000000, {0x00, 0x00, 0x00, 0x00}}, // eight digits of q only
        {INT32_MAX, {0x64, 0x83, 0x74, 0x14}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EncodeCatFrequency(c.hertz), c.bytes) << c.hertz;
}

TEST(Ft990Encoding, DecodeBcdFrequencyInvertsTheCatFormOnTheTenHertzGrid) {
    EXPECT_EQ(DecodeBcdFrequency(0, 0x95, 0x41, 0x01), 14195000);
    EXPECT_EQ(DecodeBcdFrequency(0, 0x00, 0x45, 0x01), 14500000);
    EXPECT_EQ(DecodeBcdFrequency(0x12, 0x50, 0x70, 0x00), 7050120);
    EXPECT_EQ(DecodeBcdFrequency(0x99, 0x99, 0x99, 0x02), 29999990);
    EXPECT_EQ(DecodeBcdFrequency(0, 0, 0, 0), 0);
    // Each byte decodes to 165, so the sum is 165 * 1010101 * 10 = 1666666650, which still fits in
    // int32_t.
    EXPECT_EQ(DecodeBcdFrequency(0xFF, 0xFF, 0xFF, 0xFF), 1666666650); // largest, no overflow
    // These are multiples of ten below 1 GHz. Other values would not read back, because encoding
    // drops the last digit and anything above eight digits.
    for (int32_t hertz : {0, 10, 1000, 7050120, 14195000, 29999990, 123456780}) {
        const CatFrequencyBytes p = EncodeCatFrequency(hertz);
        EXPECT_EQ(DecodeBcdFrequency(p[0], p[1], p[2], p[3]), hertz);
    }
    // With the first pair 0 the result is in whole kilohertz.
    for (uint8_t b : {0x01, 0x37, 0x99})
        EXPECT_EQ(DecodeBcdFrequency(0, b, b, b) % 1000, 0);
}

// Unlike the CAT form this is binary: hertz / 10 as 24 bits, low byte first. 14195000 gives
// 1419500, or 0x15A8EC, stored as EC A8 15.
TEST(Ft990Encoding, EncodeMemoryFrequency) {
    const struct {
        int32_t hertz;
        MemoryFrequencyBytes bytes;
    } cases[] = {
        {14195000, {0xEC, 0xA8, 0x15}},  {7050120, {0xF4, 0xC1, 0x0A}},
        {29999999, {0xBF, 0xC6, 0x2D}},  {0, {0x00, 0x00, 0x00}},
        {167772150, {0xFF, 0xFF, 0xFF}}, {167772160, {0x00, 0x00, 0x00}}, // wraps at 2^24
        {INT32_MAX, {0xCC, 0xCC, 0xCC}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EncodeMemoryFrequency(c.hertz), c.bytes) << c.hertz;
}

TEST(Ft990Encoding, DecodeMemoryFrequency) {
    EXPECT_EQ(DecodeMemoryFrequency(0xEC, 0xA8, 0x15), 14195000);
    // 29999999 encodes to these bytes but decodes to 29999990, as the units of hertz are not
    // stored.
    EXPECT_EQ(DecodeMemoryFrequency(0xBF, 0xC6, 0x2D), 29999990);
    EXPECT_EQ(DecodeMemoryFrequency(0xF4, 0xC1, 0x0A), 7050120);
    EXPECT_EQ(DecodeMemoryFrequency(0, 0, 0), 0);
    EXPECT_EQ(DecodeMemoryFrequency(0xFF, 0xFF, 0xFF), 167772150);
}

// The high byte comes first, the reverse of the memory frequency. -300 is 0xFED4, so the bytes are
// FE and D4, and decoding has to extend the sign.
TEST(Ft990Encoding, OffsetBytesAreSixteenBitTwosComplement) {
    const struct {
        int32_t offset;
        OffsetBytes bytes;
    } cases[] = {
        {300, {0x01, 0x2C}},   {9999, {0x27, 0x0F}},  {0, {0x00, 0x00}},      {255, {0x00, 0xFF}},
        {256, {0x01, 0x00}},   {-300, {0xFE, 0xD4}},  {-200, {0xFF, 0x38}},   {-1, {0xFF, 0xFF}},
        {-9999, {0xD8, 0xF1}}, {32767, {0x7F, 0xFF}}, {-32768, {0x80, 0x00}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(EncodeOffsetBytes(c.offset), c.bytes) << c.offset;
        EXPECT_EQ(DecodeOffsetBytes(c.bytes[0], c.bytes[1]), c.offset) << c.offset;
    }
    // Every offset of the Clarifier item's range reads back.
    for (int32_t offset = -9999; offset <= 9999; ++offset) {
        // ASSERT_EQ stops at the first mismatch, so one fault does not report up to 19999
        // failures.
        const OffsetBytes b = EncodeOffsetBytes(offset);
        ASSERT_EQ(DecodeOffsetBytes(b[0], b[1]), offset);
    }
    // Only 16 bits travel.
    EXPECT_EQ(EncodeOffsetBytes(65536 + 300), (OffsetBytes{0x01, 0x2C}));
    // The low 16 bits of INT32_MIN are all 0, so it encodes like an offset of 0.
    EXPECT_EQ(EncodeOffsetBytes(INT32_MIN), (OffsetBytes{0x00, 0x00}));
}

// P1 is the magnitude's remainder by 100, P2 its hundreds cut to 8 bits, and P3 the sign. For
// -1250 that is 50, 12 and 0xFF; rounding down would have made the hundreds -13. The magnitude of
// INT32_MIN, 2147483648, does not fit in int32_t, yet its row expects the exact remainder 48
// (0x30).
TEST(Ft990Encoding, EncodeClarifierChange) {
    const struct {
        int32_t difference;
        ClarifierChangeBytes bytes;
    } cases[] = {
        {-1250, {0x32, 0x0C, 0xFF}}, // P2 is 12, not 13: truncation toward zero
        {1250, {0x32, 0x0C, 0x00}},
        {500, {0x00, 0x05, 0x00}},
        {-9999, {0x63, 0x63, 0xFF}},
        {19998, {0x62, 0xC7, 0x00}},
        {-19998, {0x62, 0xC7, 0xFF}},
        {0, {0x00, 0x00, 0x00}},
        {-50, {0x32, 0x00, 0xFF}},
        {50, {0x32, 0x00, 0x00}},
        {-1, {0x01, 0x00, 0xFF}},
        {30000, {0x00, 0x2C, 0x00}}, // P2 keeps the low 8 bits of 300
        {INT32_MAX, {0x2F, 0x14, 0x00}},
        {INT32_MIN, {0x30, 0x14, 0xFF}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EncodeClarifierChange(c.difference), c.bytes) << c.difference;
}

// The conversions are usable at compile time.
static_assert(EncodeCatFrequency(14195000) == CatFrequencyBytes{0x00, 0x95, 0x41, 0x01});
// 0xFED4 is 65236, and 65236 - 65536 = -300. A wrong result here stops the build before any test
// runs.
static_assert(DecodeOffsetBytes(0xFE, 0xD4) == -300);

} // namespace
