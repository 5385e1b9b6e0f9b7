// kov_ft73's frame writer and reply reader: one five-byte write, five
// one-byte reads that stop at the first error.
#include <vector>

#include <gtest/gtest.h>

#include "link/cat_link.h"
#include "tests/support/fake_platform.h"

namespace {

using fake::Service;
using Bytes = std::vector<uint8_t>;

class Ft73CatIo : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    // Five separate pointers into b, passed in reply order, let Reply() compare the whole result
    // as one block.
    APIRET Read() { return ReadCatReply(fake::kHandle, &b[0], &b[1], &b[2], &b[3], &b[4]); }
    Bytes Reply() const { return Bytes(b, b + 5); }

    // The 0xAA fill tells a destination that was never written from one that was set to zero.
    uint8_t b[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
};

TEST_F(Ft73CatIo, FrameGoesOutInOneWriteInWireOrder) {
    EXPECT_EQ(WriteCatFrame(fake::kHandle, 0x00, 0x00, 0x00, 0x01, 0x0E), 0u);
    EXPECT_EQ(fake::WrittenBytes(), (Bytes{0x00, 0x00, 0x00, 0x01, 0x0E}));
    // The size list is what proves a single write, because five one-byte writes would leave the
    // same bytes in WrittenBytes().
    EXPECT_EQ(fake::WriteSizes(), (std::vector<uint32_t>{5}));
    EXPECT_EQ(fake::CallsOf(Service::Write)[0].handle, fake::kHandle);
}

TEST_F(Ft73CatIo, FailedWriteReturnsItsCodeWithoutRetry) {
    // The first write fails with 29. A retry would add a second entry to WriteSizes().
    fake::FailCall(Service::Write, 1, 29);
    EXPECT_EQ(WriteCatFrame(fake::kHandle, 1, 2, 3, 4, 5), 29u);
    EXPECT_EQ(fake::WriteSizes(), (std::vector<uint32_t>{5}));
}

TEST_F(Ft73CatIo, ReplyComesInOneByteReads) {
    // Six bytes are queued for a five-byte reply, so a reader that takes too much leaves fewer
    // than one byte on the line.
    fake::QueueLine({0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    EXPECT_EQ(Read(), 0u);
    EXPECT_EQ(Reply(), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55}));
    // The parentheses matter: they build five elements of value 1, while braces would build the
    // two elements 5 and 1.
    EXPECT_EQ(fake::ReadSizes(), (std::vector<uint32_t>(5, 1)));
    for (const fake::Call &read : fake::CallsOf(Service::Read))
        EXPECT_EQ(read.handle, fake::kHandle);
    EXPECT_EQ(fake::LineBytesLeft(), 1u) << "read past the reply";
}

TEST_F(Ft73CatIo, TimeOutsMoveOnToTheNextPosition) {
    // Only three bytes arrive: five reads, all successful.
    fake::QueueLine({0x11, 0x22, 0x33});
    EXPECT_EQ(Read(), 0u);
    EXPECT_EQ(fake::ReadSizes().size(), 5u);
    EXPECT_EQ(b[0], 0x11);
    EXPECT_EQ(b[1], 0x22);
    EXPECT_EQ(b[2], 0x33);

    // A byte that comes late lands in the position of the read that got it.
    fake::Reset();
    fake::QueueLine({0x11, 0x22, 0x33, 0x44});
    // The second read succeeds with no byte, so 0x22 goes to the third read and the rest shift
    // with it: positions 0, 2, 3 and 4 receive 0x11, 0x22, 0x33 and 0x44.
    fake::LimitRead(2, 0);
    EXPECT_EQ(Read(), 0u);
    EXPECT_EQ(fake::ReadSizes().size(), 5u);
    EXPECT_EQ(b[0], 0x11);
    EXPECT_EQ(b[2], 0x22);
    EXPECT_EQ(b[3], 0x33);
    EXPECT_EQ(b[4], 0x44);
}

TEST_F(Ft73CatIo, ReadErrorEndsTheReplyButEveryDestinationIsWritten) {
    const struct {
        int failingRead;
        APIRET code;
    } cases[] = {{1, 30}, {2, 30}, {5, 6}};
    for (const auto &c : cases) {
        fake::Reset();
        // The previous case wrote to b, so the fill is renewed before each round.
        std::fill(b, b + 5, 0xAA);
        fake::QueueLine({0x11, 0x22, 0x33, 0x44, 0x55});
        fake::FailCall(Service::Read, c.failingRead, c.code);
        EXPECT_EQ(Read(), c.code) << "read " << c.failingRead;
        // The failing read is itself counted: an error on read 2 gives two reads, not one.
        EXPECT_EQ(fake::ReadSizes().size(), static_cast<size_t>(c.failingRead));
        Bytes expected(5, 0); // positions never read keep the cleared buffer
        const Bytes line{0x11, 0x22, 0x33, 0x44, 0x55};
        // Only the reads before the failing one delivered a byte. For failingRead 2 that is one
        // byte, giving 11 00 00 00 00; for 5 it is four bytes and a final zero.
        std::copy(line.begin(), line.begin() + (c.failingRead - 1), expected.begin());
        EXPECT_EQ(Reply(), expected) << "read " << c.failingRead;
    }
}

} // namespace
