#include "ft736r/ft736r_frequency.h"

#include "link/cat_bytes.h"

namespace {

constexpr int32_t LAST_FREQUENCY_BELOW_1000_MHZ = 999999999;
// The radio marks a top group of 100 and more (1000 MHz and up) by adding 63:
// 100 goes out as 163 (0xA3).
constexpr int32_t TOP_GROUP_OFFSET_FROM_1000_MHZ = 63;

} // namespace

Ft736FrequencyBytes EncodeFt736Frequency(int32_t frequency) {
    const int32_t tens = frequency / 10;
    const int32_t top = frequency <= LAST_FREQUENCY_BELOW_1000_MHZ
                            ? (tens % 100000000) / 1000000
                            : (tens % 1000000000) / 1000000 + TOP_GROUP_OFFSET_FROM_1000_MHZ;
    return Ft736FrequencyBytes{LowByte(tens % 100), LowByte((tens % 10000) / 100),
                               LowByte((tens % 1000000) / 10000), LowByte(top)};
}
