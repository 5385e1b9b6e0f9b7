// Shared by kov_ft99's driver tests: a fresh module state and a reset fake
// before each test, byte helpers for host records, and the status reply.
#ifndef KOV_TESTS_FT990_FIXTURE_H
#define KOV_TESTS_FT990_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ft990/ft990_state.h"
#include "interface/kov_driver.h"
#include "tests/support/fake_platform.h"

namespace ft990test {

using Bytes = std::vector<uint8_t>;
using Record = std::array<uint8_t, KOV_FT990_RECORD_SIZE>;
using Block = std::array<uint8_t, 16>;

// Absolute offsets of the fields that change after KOVOpen.
constexpr size_t FILTER_VALUE = 52;
constexpr size_t FREQUENCY_VALUE = 192;
constexpr size_t MODE_VALUE = 204;
constexpr size_t VFO_VALUE = 236;
constexpr size_t CLARIFIER_VALUE = 284;
constexpr size_t SWITCH_A = 292;
constexpr size_t SWITCH_B = 296;
constexpr size_t LIST332_VALUE = 336;

inline int32_t GetI32(const uint8_t *bytes, size_t offset) {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[offset]) |
                                static_cast<uint32_t>(bytes[offset + 1]) << 8 |
                                static_cast<uint32_t>(bytes[offset + 2]) << 16 |
                                static_cast<uint32_t>(bytes[offset + 3]) << 24);
}
template <size_t N> int32_t GetI32(const std::array<uint8_t, N> &bytes, size_t offset) {
    return GetI32(bytes.data(), offset);
}
inline void PutI32(uint8_t *bytes, size_t offset, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(u >> (8 * i));
}
template <size_t N> void PutI32(std::array<uint8_t, N> &bytes, size_t offset, int32_t value) {
    PutI32(bytes.data(), offset, value);
}
inline void PutU16(uint8_t *bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The record a successful KOVOpen writes, built from the layout table byte
// by byte (not from the driver's own constant).
inline Record ExpectedDefaultRecord() {
    Record r{};
    r[48] = 3;
    PutU16(r.data(), 50, 4); // Filter
    r[176] = 3;
    PutI32(r, 180, 1);
    PutI32(r, 184, 0);
    PutI32(r, 188, 29999999);
    PutU16(r.data(), 196, 1); // Frequency
    r[200] = 3;
    PutU16(r.data(), 202, 11); // Mode
    r[224] = 3;
    PutU16(r.data(), 226, 89);
    r[232] = 3;
    PutU16(r.data(), 234, 2); // Vfo
    r[264] = 1;
    r[272] = 2;
    r[273] = 2;
    PutI32(r, 276, 9999);
    PutI32(r, 280, -9999);
    PutU16(r.data(), 288, 1); // Clarifier
    r[324] = 3;
    PutU16(r.data(), 326, 2);
    r[332] = 3;
    PutU16(r.data(), 334, 2);
    return r;
}

inline Bytes Frame(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t opcode) {
    return Bytes{p1, p2, p3, p4, opcode};
}

inline Block BlockBytes(const StatusBlock &block) {
    Block out{};
    memcpy(out.data(), &block, out.size());
    return out;
}

inline Record CopyBytes(int vfo) {
    Record out{};
    memcpy(out.data(), &VfoRecords[vfo], out.size());
    return out;
}

// A whole status reply: 5 reply bytes, then 93 blocks.
struct StatusReply {
    std::array<uint8_t, 5> Head{0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
    std::array<Block, STATUS_BLOCK_COUNT> Blocks{};

    StatusReply() {
        // Every block distinct, so misplaced bytes show.
        for (size_t b = 0; b < Blocks.size(); ++b)
            for (size_t i = 0; i < 16; ++i)
                Blocks[b][i] = static_cast<uint8_t>(b * 7 + i);
    }
    Bytes Wire() const {
        Bytes out(Head.begin(), Head.end());
        for (const Block &block : Blocks)
            out.insert(out.end(), block.begin(), block.end());
        return out;
    }
};

inline void ResetDriverState() {
    LastError = 0;
    StatusDownloaded = 0;
    memset(VfoRecords, 0, sizeof VfoRecords);
    CurrentVfo = 0;
    memset(StatusImage, 0, sizeof StatusImage);
}

class Ft990Test : public ::testing::Test {
protected:
    // As if the module had just been loaded.
    void SetUp() override {
        fake::Reset();
        ResetDriverState();
    }

    // A successful KOVOpen on COM1; the fake is reset afterwards, so the
    // calls and failures of a test count from here.
    void Open() {
        handle_ = 0;
        ASSERT_EQ(KOVOpen(&handle_, 1, host_.data()), 1u);
        ASSERT_EQ(handle_, fake::kHandle);
        fake::Reset();
    }

    // The first KOVQueryStatus after the open, with the reply on the line;
    // the fake is reset afterwards.
    void Download(const StatusReply &reply) {
        fake::QueueLine(reply.Wire());
        uint8_t vfo = 0xEE;
        ASSERT_EQ(KOVQueryStatus(handle_, &vfo, host_.data()), 1u);
        ASSERT_EQ(vfo, 0xEE);
        fake::Reset();
    }

    // A later KOVQueryStatus choosing `vfo` through the host's record.
    uint8_t Select(int32_t vfo) {
        PutI32(host_, VFO_VALUE, vfo);
        uint8_t chosen = 0xEE;
        EXPECT_EQ(KOVQueryStatus(handle_, &chosen, host_.data()), 1u);
        return chosen;
    }

    uint32_t handle_ = 0;
    Record host_{};
};

} // namespace ft990test

#endif
