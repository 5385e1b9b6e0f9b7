// Host-side helpers for the FT-736R driver tests.
#ifndef KOV_TESTS_FT736R_TEST_SUPPORT_H
#define KOV_TESTS_FT736R_TEST_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ft736r_test {

using Bytes = std::vector<uint8_t>;

constexpr size_t kRecordSize = 360;

inline void PutLe32(Bytes &bytes, size_t at, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline int32_t GetLe32(const Bytes &bytes, size_t at) {
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

// Host memory at an odd address, as a host may hand it over. It is exactly
// `size` bytes long, so a write past its end shows under the sanitizers.
class HostMemory {
public:
    HostMemory(size_t size, uint8_t fill) : storage_(size + 1, fill) {}
    uint8_t *data() { return storage_.data() + 1; }
    Bytes Contents() const { return Bytes(storage_.begin() + 1, storage_.end()); }
    void PutLe32(size_t at, int32_t value) { ft736r_test::PutLe32(storage_, at + 1, value); }

private:
    Bytes storage_;
};

} // namespace ft736r_test

#endif
