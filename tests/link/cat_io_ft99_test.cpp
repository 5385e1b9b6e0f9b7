// kov_ft99's frame writer and reply reader: five one-byte writes, one
// five-byte read.
#include <vector>

#include <gtest/gtest.h>

#include "link/cat_link.h"
#include "tests/support/fake_platform.h"

namespace {

using fake::Service;
using Bytes = std::vector<uint8_t>;

class Ft99CatIo : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
};

TEST_F(Ft99CatIo, FrameGoesOutOneByteAtATimeInWireOrder) {
    EXPECT_EQ(WriteCatFrame(fake::kHandle, 0x00, 0x00, 0x00, 0x01, 0x0E), 0u);
    EXPECT_EQ(fake::WrittenBytes(), (Bytes{0x00, 0x00, 0x00, 0x01, 0x0E}));
    // The bytes alone would look the same after one five-byte write, so the sizes are checked as
    // well.
    EXPECT_EQ(fake::WriteSizes(), (std::vector<uint32_t>{1, 1, 1, 1, 1}));
    for (const fake::Call &write : fake::CallsOf(Service::Write))
        EXPECT_EQ(write.handle, fake::kHandle);

    fake::Reset();
    // The first frame begins with three equal zeros, which would hide a swap among them. Five
    // different bytes expose any change of order.
    WriteCatFrame(fake::kHandle, 0x12, 0x34, 0x56, 0x78, 0x9A);
    EXPECT_EQ(fake::WrittenBytes(), (Bytes{0x12, 0x34, 0x56, 0x78, 0x9A}));
}

TEST_F(Ft99CatIo, EveryByteIsTriedAndOnlyTheOpcodeWriteCounts) {
    // The expected result follows the fifth write alone. Failures on writes 1 to 4 still give 0,
    // and with code 5 on the first write and 29 on the fifth the result is 29, so an earlier code
    // must not be kept or merged.
    const struct {
        const char *what;
        std::vector<std::pair<int, APIRET>> failures; // nth write, code
        APIRET result;
    } cases[] = {
        {"parameter writes fail", {{1, 29}, {2, 29}, {3, 29}, {4, 29}}, 0},
        {"only the opcode write fails", {{5, 29}}, 29},
        {"first and opcode writes fail differently", {{1, 5}, {5, 29}}, 29},
        {"every write fails", {{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}}, 6},
    };
    for (const auto &c : cases) {
        // Failures planned for one case must not carry over to the next, which counts its writes
        // from 1 again.
        fake::Reset();
        for (const auto &[nth, code] : c.failures)
            fake::FailCall(Service::Write, nth, code);
        EXPECT_EQ(WriteCatFrame(fake::kHandle, 1, 2, 3, 4, 5), c.result) << c.what;
        // WrittenBytes() includes the bytes of failed writes, so all five appear even when every
        // write fails. A loop that stopped at the first error would leave the list short.
        EXPECT_EQ(fake::WrittenBytes(), (Bytes{1, 2, 3, 4, 5})) << c.what;
    }
}

TEST_F(Ft99CatIo, ReplyComesInOneFiveByteRead) {
    // The sixth byte shows whether the reader asks for more than the five it needs.
    fake::QueueLine({0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    uint8_t b[5] = {};
    EXPECT_EQ(ReadCatReply(fake::kHandle, &b[0], &b[1], &b[2], &b[3], &b[4]), 0u);
    EXPECT_EQ(Bytes(b, b + 5), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(fake::ReadSizes(), (std::vector<uint32_t>{5}));
    EXPECT_EQ(fake::CallsOf(Service::Read)[0].handle, fake::kHandle);
    EXPECT_EQ(fake::LineBytesLeft(), 1u) << "read past the reply";
}

TEST_F(Ft99CatIo, ShortReplyIsNotRetried) {
    fake::QueueLine({0x11, 0x22});
    uint8_t b[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(ReadCatReply(fake::kHandle, &b[0], &b[1], &b[2], &b[3], &b[4]), 0u);
    // Two of the five bytes arrived, yet the list holds one request of size five: the short count
    // leads neither to a second read nor to an error code.
    EXPECT_EQ(fake::ReadSizes(), (std::vector<uint32_t>{5}));
    EXPECT_EQ(b[0], 0x11);
    EXPECT_EQ(b[1], 0x22);
}

TEST_F(Ft99CatIo, FailedReadStillWritesEveryDestination) {
    // With the only read failing, its code 30 must come back unchanged.
    fake::FailCall(Service::Read, 1, 30);
    uint8_t b[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(ReadCatReply(fake::kHandle, &b[0], &b[1], &b[2], &b[3], &b[4]), 30u);
    EXPECT_EQ(fake::ReadSizes(), (std::vector<uint32_t>{5}));
    // Nothing arrived, so every destination holds the cleared reply buffer.
    EXPECT_EQ(Bytes(b, b + 5), Bytes(5, 0));
}

} // namespace
