// kov_ft99's memory channels in the status image, and the S-meter.
#include "tests/ft990/ft990_fixture.h"

#include <climits>

namespace ft990test {
namespace {

using fake::Service;

// The record is zero except for the six channel fields. Initialisers run frequency, clarifier,
// SwitchA, SwitchB, mode, filter.
Record Carrier(const ChannelValues &values) {
    Record record{};
    StoreChannelFields(record.data(), values);
    return record;
}

// Each test starts with the port open, no calls on record and nothing downloaded, so StatusImage
// is all zero.
class Ft990MemoryTest : public Ft990Test {
protected:
    void SetUp() override {
        Ft990Test::SetUp();
        Open();
    }
};

TEST_F(Ft990MemoryTest, CarrierFieldsLieAtTheRecordOffsets) {
    Record record{};
    // Six different values, so swapped fields would show.
    StoreChannelFields(record.data(), ChannelValues{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(GetI32(record, FREQUENCY_VALUE), 1);
    EXPECT_EQ(GetI32(record, CLARIFIER_VALUE), 2);
    EXPECT_EQ(GetI32(record, SWITCH_A), 3);
    EXPECT_EQ(GetI32(record, SWITCH_B), 4);
    EXPECT_EQ(GetI32(record, MODE_VALUE), 5);
    EXPECT_EQ(GetI32(record, FILTER_VALUE), 6);
}

TEST_F(Ft990MemoryTest, SetMemoryWritesTheChannelsBlockAndSendsTheChannel) {
    // Channel n lives in block n + 3, so channel 5 is block 8. Blocks 1 and 2 belong to the VFOs.
    StatusImage[8].SwitchBits = 0x02; // bit 1 set before: cleared by SwitchB 0
    const Record carrier = Carrier(ChannelValues{14195000, 300, 1, 0, 1, 0});
    EXPECT_EQ(KOVSetMemory(handle_, 5, carrier.data()), 1u);
    const Block block = BlockBytes(StatusImage[8]);
    // Frequency is a count of 10 Hz, low byte first: 14195000 / 10 = 1419500 = 0x15A8EC. After the
    // switch byte comes the offset, high byte first (300 = 0x012C), then mode and filter.
    EXPECT_EQ(block, (Block{0x00, 0xEC, 0xA8, 0x15, 0x01, 0x01, 0x2C, 0x01, 0x00}));
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0x05, 0x03));
    EXPECT_EQ(fake::WriteSizes(), std::vector<uint32_t>(5, 1));
    EXPECT_TRUE(fake::CallsOf(Service::Read).empty());

    // The 0xAB fill exposes a write outside the six fields. The query is answered from
    // StatusImage, without a port call.
    Record out;
    out.fill(0xAB);
    fake::Reset();
    EXPECT_EQ(KOVQueryMemory(handle_, 5, out.data()), 1u);
    EXPECT_TRUE(fake::Calls().empty());
    Record expected;
    expected.fill(0xAB);
    StoreChannelFields(expected.data(), ChannelValues{14195000, 300, 1, 0, 1, 0});
    EXPECT_EQ(out, expected); // no other byte written
}

TEST_F(Ft990MemoryTest, SetMemoryKeepsTheBlocksOtherBytesAndSwitchBits) {
    // The bytes that must survive are nonzero. With SwitchA 0 and SwitchB 1, 0xFF loses just bit 0
    // and becomes 0xFE.
    StatusImage[3] = StatusBlock{0x11, {0, 0, 0}, 0xFF, {0, 0}, 0, 0, {1, 2, 3, 4, 5, 6, 7}};
    EXPECT_EQ(KOVSetMemory(handle_, 0, Carrier(ChannelValues{0, 0, 0, 1, 0, 0}).data()), 1u);
    EXPECT_EQ(BlockBytes(StatusImage[3]),
              (Block{0x11, 0, 0, 0, 0xFE, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0x00, 0x03));
}

TEST_F(Ft990MemoryTest, SwitchBits) {
    // Bit 0 holds SwitchA and bit 1 SwitchB; bits 2 to 7 keep their state. 7 and -1 count as on,
    // like 1, and set one bit each, so 0x80 becomes 0x83.
    const struct {
        uint8_t before;
        int32_t switchA, switchB;
        uint8_t after;
    } cases[] = {{0x00, 0, 0, 0x00},
                 {0x00, 1, 1, 0x03},
                 {0xFF, 0, 1, 0xFE},
                 {0xFF, 1, 0, 0xFD},
                 {0x80, 7, -1, 0x83}};
    for (const auto &c : cases) {
        StatusImage[20].SwitchBits = c.before;
        ASSERT_EQ(KOVSetMemory(handle_, 17, Carrier({0, 0, c.switchA, c.switchB, 0, 0}).data()),
                  1u);
        EXPECT_EQ(StatusImage[20].SwitchBits, c.after);
    }
}

TEST_F(Ft990MemoryTest, QueryMemoryReportsBothSwitchBits) {
    // 0xFC has the six upper bits set and both switches off, so the query must mask them out.
    const struct {
        uint8_t bits;
        int32_t switchA, switchB;
    } cases[] = {{0x00, 0, 0}, {0x01, 1, 0}, {0x02, 0, 1},
                 {0x03, 1, 1}, {0xFC, 0, 0}, {0xFD, 1, 0}};
    for (const auto &c : cases) {
        StatusImage[12].SwitchBits = c.bits;
        Record out;
        out.fill(0xAB);
        ASSERT_EQ(KOVQueryMemory(handle_, 9, out.data()), 1u);
        EXPECT_EQ(GetI32(out, SWITCH_A), c.switchA) << int{c.bits};
        EXPECT_EQ(GetI32(out, SWITCH_B), c.switchB) << int{c.bits};
    }
}

TEST_F(Ft990MemoryTest, FrequencyLosesItsOneHertzDigit) {
    // Division by 10 drops the remainder: 29999999 becomes 2999999 = 0x2DC6BF, and multiplying
    // back gives 29999990.
    ASSERT_EQ(KOVSetMemory(handle_, 1, Carrier({29999999, 0, 0, 0, 0, 0}).data()), 1u);
    EXPECT_EQ(StatusImage[4].FrequencyBytes[0], 0xBF);
    EXPECT_EQ(StatusImage[4].FrequencyBytes[1], 0xC6);
    EXPECT_EQ(StatusImage[4].FrequencyBytes[2], 0x2D);
    Record out{};
    ASSERT_EQ(KOVQueryMemory(handle_, 1, out.data()), 1u);
    EXPECT_EQ(GetI32(out, FREQUENCY_VALUE), 29999990);
}

TEST_F(Ft990MemoryTest, ModeAndFilterKeepTheirLowByte) {
    // The block has one byte for each: 261 = 0x105 leaves 5, and 0x1FF leaves 0xFF, which reads
    // back unsigned as 255.
    ASSERT_EQ(KOVSetMemory(handle_, 2, Carrier({0, 0, 0, 0, 261, 0x1FF}).data()), 1u);
    EXPECT_EQ(StatusImage[5].ModeByte, 0x05);
    EXPECT_EQ(StatusImage[5].FilterByte, 0xFF);
    Record out{};
    ASSERT_EQ(KOVQueryMemory(handle_, 2, out.data()), 1u);
    EXPECT_EQ(GetI32(out, MODE_VALUE), 5);
    EXPECT_EQ(GetI32(out, FILTER_VALUE), 255);
}

TEST_F(Ft990MemoryTest, NegativeOffsetsRoundTrip) {
    // The offset is 16-bit two's complement, high byte first: 65536 - 300 = 65236 = 0xFED4.
    // Without sign extension the host would read 65236.
    ASSERT_EQ(KOVSetMemory(handle_, 3, Carrier({7000000, -300, 0, 0, 0, 0}).data()), 1u);
    EXPECT_EQ(StatusImage[6].OffsetBytes[0], 0xFE);
    EXPECT_EQ(StatusImage[6].OffsetBytes[1], 0xD4);
    Record out{};
    ASSERT_EQ(KOVQueryMemory(handle_, 3, out.data()), 1u);
    EXPECT_EQ(GetI32(out, CLARIFIER_VALUE), -300);
    EXPECT_EQ(GetI32(out, FREQUENCY_VALUE), 7000000);
}

TEST_F(Ft990MemoryTest, FirstAndLastChannels) {
    ASSERT_EQ(KOVSetMemory(handle_, 0, Carrier({10, 0, 0, 0, 0, 0}).data()), 1u);
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0x00, 0x03));
    EXPECT_EQ(StatusImage[3].FrequencyBytes[0], 0x01);
    fake::Reset();
    // Channel 89 (0x59) is the last: 89 + 3 = 92 is the highest of the 93 blocks.
    ASSERT_EQ(KOVSetMemory(handle_, 89, Carrier({20, 0, 0, 0, 0, 0}).data()), 1u);
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0x59, 0x03));
    EXPECT_EQ(StatusImage[92].FrequencyBytes[0], 0x02);
}

TEST_F(Ft990MemoryTest, ChannelsOutsideTheTableTouchNothing) {
    StatusReply reply;
    Download(reply);
    // The range check must see the whole unsigned value. 90 would land on block 93, past the end;
    // 256 cut to a byte would pass as channel 0; UINT32_MAX + 3 wraps to block 2, which is VFO
    // B's.
    for (uint32_t channel : {90u, 91u, 255u, 256u, 0x80000000u, UINT32_MAX}) {
        const Record carrier = Carrier({14195000, 300, 1, 1, 1, 1});
        EXPECT_EQ(KOVSetMemory(handle_, channel, carrier.data()), 0u) << channel;
        Record out;
        out.fill(0xAB);
        const Record untouched = out;
        EXPECT_EQ(KOVQueryMemory(handle_, channel, out.data()), 0u) << channel;
        EXPECT_EQ(out, untouched) << channel;
    }
    EXPECT_TRUE(fake::Calls().empty());
    for (int b = 0; b < STATUS_BLOCK_COUNT; ++b)
        EXPECT_EQ(BlockBytes(StatusImage[b]), reply.Blocks[b]) << "block " << b;
}

TEST_F(Ft990MemoryTest, NegativeFrequencyIsRefused) {
    const Block before = BlockBytes(StatusImage[10]);
    // The sign must be tested before the division, since -1 / 10 is 0 in C++. The other fields are
    // nonzero, so storing one before the refusal would show.
    for (int32_t hertz : {-1, -10, INT32_MIN}) {
        EXPECT_EQ(KOVSetMemory(handle_, 7, Carrier({hertz, 300, 1, 1, 2, 3}).data()), 0u);
        EXPECT_EQ(BlockBytes(StatusImage[10]), before);
    }
    EXPECT_TRUE(fake::Calls().empty());
}

// A return of 1 does not prove that the radio took the channel: the image is updated and the last
// error stays 0 even when the write fails.
TEST_F(Ft990MemoryTest, SetMemoryIgnoresAFailedWrite) {
    fake::FailCall(Service::Write, 1, ERROR_WRITE_FAULT, true);
    EXPECT_EQ(KOVSetMemory(handle_, 6, Carrier({3500000, 0, 0, 0, 0, 0}).data()), 1u);
    Record out{};
    ASSERT_EQ(KOVQueryMemory(handle_, 6, out.data()), 1u);
    EXPECT_EQ(GetI32(out, FREQUENCY_VALUE), 3500000);
    EXPECT_EQ(KOVGetLastError(), 0u);
}

TEST_F(Ft990MemoryTest, BeforeAnyDownloadChannelsReadZero) {
    // KOVQueryMemory does not require a download. The 0xAB fill shows that the zeros were really
    // written.
    Record out;
    out.fill(0xAB);
    ASSERT_EQ(KOVQueryMemory(handle_, 44, out.data()), 1u);
    EXPECT_EQ(GetI32(out, FREQUENCY_VALUE), 0);
    EXPECT_EQ(GetI32(out, CLARIFIER_VALUE), 0);
    EXPECT_EQ(GetI32(out, MODE_VALUE), 0);
    EXPECT_EQ(GetI32(out, FILTER_VALUE), 0);
    EXPECT_EQ(GetI32(out, SWITCH_A), 0);
    EXPECT_EQ(GetI32(out, SWITCH_B), 0);
}

TEST_F(Ft990MemoryTest, DownloadedChannelsReadAsBinaryTenHertzCounts) {
    StatusReply reply;
    // Channel 10 is block 13: the same bytes a VFO block would read as BCD kHz.
    reply.Blocks[13] = Block{0x00, 0xEC, 0xA8, 0x15, 0x03, 0xFF, 0x38, 0x02, 0x01};
    Download(reply);
    Record out{};
    ASSERT_EQ(KOVQueryMemory(handle_, 10, out.data()), 1u);
    EXPECT_EQ(GetI32(out, FREQUENCY_VALUE), 14195000);
    // 0xFF38 is 65336, or -200 as a signed 16-bit number.
    EXPECT_EQ(GetI32(out, CLARIFIER_VALUE), -200);
    EXPECT_EQ(GetI32(out, SWITCH_A), 1);
    EXPECT_EQ(GetI32(out, SWITCH_B), 1);
    EXPECT_EQ(GetI32(out, MODE_VALUE), 2);
    EXPECT_EQ(GetI32(out, FILTER_VALUE), 1);
}

TEST_F(Ft990MemoryTest, TheNextDownloadOverwritesWrittenChannels) {
    Download(StatusReply{});
    ASSERT_EQ(KOVSetMemory(handle_, 0, Carrier({14000000, 0, 0, 0, 0, 0}).data()), 1u);
    // Closing clears StatusDownloaded, so the query in the second Download asks the radio again
    // and replaces block 3.
    ASSERT_EQ(KOVClose(handle_), 1u);
    Open();
    StatusReply fresh;
    Download(fresh);
    EXPECT_EQ(BlockBytes(StatusImage[3]), fresh.Blocks[3]);
}

TEST_F(Ft990MemoryTest, MemoryWorksOnUnalignedHostRecords) {
    std::array<uint8_t, KOV_FT990_RECORD_SIZE + 3> storage{};
    // Field offsets are multiples of four, so in an aligned array these fields fall off four-byte
    // boundaries and have to be copied bytewise.
    uint8_t *record = storage.data() + 3;
    StoreChannelFields(record, ChannelValues{21074000, -10, 1, 0, 9, 2});
    ASSERT_EQ(KOVSetMemory(handle_, 30, record), 1u);
    // With the storage cleared, the values read back can come only from StatusImage.
    storage.fill(0);
    ASSERT_EQ(KOVQueryMemory(handle_, 30, record), 1u);
    const ChannelValues back = LoadChannelFields(record);
    EXPECT_EQ(back.Frequency, 21074000);
    EXPECT_EQ(back.Clarifier, -10);
    EXPECT_EQ(back.SwitchA, 1);
    EXPECT_EQ(back.Mode, 9);
    EXPECT_EQ(back.Filter, 2);
}

// ---- S-meter ------------------------------------------------------------------

class Ft990SMeterTest : public Ft990MemoryTest {};

TEST_F(Ft990SMeterTest, ReadingIsTheFourthReplyByteScaled) {
    const struct {
        uint8_t reading;
        float value;
    } cases[] = {{0, 0.0f}, {1, 0.7843f}, {100, 78.43f}, {128, 100.3904f}, {255, 199.9965f}};
    for (const auto &c : cases) {
        fake::Reset();
        fake::QueueLine({0x11, 0x22, 0x33, c.reading, 0x44});
        const float value = KOVQuerySMeter(handle_);
        EXPECT_FLOAT_EQ(value, c.value) << int{c.reading};
        // The comparison is exact: the product is formed in double and then narrowed, while a
        // float multiplication could differ in the last bit.
        EXPECT_EQ(value, static_cast<float>(c.reading * 0.7843)) << int{c.reading};
        EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0x00, 0xF7));
        EXPECT_EQ(fake::WriteSizes(), std::vector<uint32_t>(5, 1));
        EXPECT_EQ(fake::ReadSizes(), std::vector<uint32_t>{5});
    }
}

TEST_F(Ft990SMeterTest, OtherReplyBytesDoNotCount) {
    fake::QueueLine({0xFF, 0xFF, 0xFF, 0x00, 0xFF});
    EXPECT_EQ(KOVQuerySMeter(handle_), 0.0f);
    fake::QueueLine({0x00, 0x00, 0x00, 0xFF, 0x00});
    EXPECT_FLOAT_EQ(KOVQuerySMeter(handle_), 199.9965f);
}

TEST_F(Ft990SMeterTest, FailedRequestReadsNothingAndGivesZero) {
    fake::QueueLine({0, 0, 0, 200, 0});
    // The opcode is the last of five one-byte writes. When it fails no read is issued, so the
    // whole reply stays on the line.
    fake::FailCall(Service::Write, 5, ERROR_WRITE_FAULT); // the opcode's write
    EXPECT_EQ(KOVQuerySMeter(handle_), 0.0f);
    EXPECT_TRUE(fake::CallsOf(Service::Read).empty());
    EXPECT_EQ(fake::LineBytesLeft(), 5u);
}

TEST_F(Ft990SMeterTest, OnlyTheOpcodeWriteDecides) {
    fake::QueueLine({0, 0, 0, 100, 0});
    // Failed parameter writes are ignored; the opcode still goes out and the reply is read.
    fake::FailCall(Service::Write, 1, ERROR_WRITE_FAULT);
    fake::FailCall(Service::Write, 4, ERROR_WRITE_FAULT);
    EXPECT_FLOAT_EQ(KOVQuerySMeter(handle_), 78.43f);
}

TEST_F(Ft990SMeterTest, MissingFourthByteGivesZeroEvenAfterAFullReading) {
    fake::QueueLine({0, 0, 0, 255, 0});
    ASSERT_GT(KOVQuerySMeter(handle_), 199.0f);
    // The earlier 255 must not linger: with three bytes received, the missing reading counts as 0.
    fake::QueueLine({0x10, 0x20, 0x30}); // byte 3 never arrives
    EXPECT_EQ(KOVQuerySMeter(handle_), 0.0f);
    EXPECT_EQ(KOVQuerySMeter(handle_), 0.0f); // silent radio
}

TEST_F(Ft990SMeterTest, FailedReadGivesZeroAndLeavesLastErrorAlone) {
    fake::QueueLine({0, 0, 0, 255, 0});
    fake::FailCall(Service::Read, 1, ERROR_READ_FAULT);
    // The caller cannot tell this 0 from a true zero reading, because the last error is not set.
    EXPECT_EQ(KOVQuerySMeter(handle_), 0.0f);
    EXPECT_EQ(KOVGetLastError(), 0u);
}

} // namespace
} // namespace ft990test
