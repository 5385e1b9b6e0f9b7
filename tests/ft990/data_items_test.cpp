// kov_ft99's KOVSetData and KOVQueryData: the frames, the stored values and
// the query images, all on the copy of the current VFO.
#include "tests/ft990/ft990_fixture.h"

#include <climits>

namespace ft990test {
namespace {

using fake::Service;
using ShortImage = std::array<uint8_t, 8>;
using RangeImage = std::array<uint8_t, 24>;
using OffsetImage = std::array<uint8_t, 28>;

// The value sits at byte 4. Bytes 0 and 2 are nonzero here while the query tests expect 0 there,
// so a driver that echoed the whole image would fail.
ShortImage ShortWith(int32_t value) {
    ShortImage image{};
    image[0] = 3;
    image[2] = 11;
    PutI32(image, 4, value);
    return image;
}

// The value sits at byte 16, the bounds 1 and 29999999 at bytes 4 and 12. Tests also pass values
// outside these bounds, which KOVSetData does not apply.
RangeImage RangeWith(int32_t value) {
    RangeImage image{};
    image[0] = 3;
    PutI32(image, 4, 1);
    PutI32(image, 12, 29999999);
    PutI32(image, 16, value);
    return image;
}

// An OffsetItem image with both switches on, which KOVSetData must not read.
OffsetImage OffsetWith(int32_t value) {
    // The limits 9999 and -9999 sit at bytes 4 and 8, the value at byte 12, switch A at byte 20
    // and switch B at byte 24.
    OffsetImage image{};
    image[0] = 2;
    image[1] = 2;
    PutI32(image, 4, 9999);
    PutI32(image, 8, -9999);
    PutI32(image, 12, value);
    PutI32(image, 20, 1);
    PutI32(image, 24, 1);
    return image;
}

// Gives each test an open driver whose current copy is VfoRecords[0] with a clarifier offset of 0.
// The expected clarifier frames depend on that start, because they encode a change and not an
// absolute offset.
class Ft990DataTest : public Ft990Test {
protected:
    void SetUp() override {
        Ft990Test::SetUp();
        Open();
        // Both VFOs at 0 Hz with nothing set, as right after the open.
        StatusReply reply;
        reply.Blocks[1].fill(0);
        reply.Blocks[2].fill(0);
        Download(reply);
    }

    // KOVSetData receives no size, so the code alone decides how much of the image it may read.
    // The image type must therefore match the code.
    template <size_t N> uint32_t Set(uint8_t code, const std::array<uint8_t, N> &image) {
        return KOVSetData(handle_, code, image.data());
    }
    uint32_t SetClarifier(uint8_t code, int32_t value) { return Set(code, OffsetWith(value)); }
};

TEST_F(Ft990DataTest, FrequencySendsBcdDigitsAndStoresTheValueUnrounded) {
    EXPECT_EQ(Set(ITEM_FREQUENCY, RangeWith(14195000)), 1u);
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x95, 0x41, 0x01, 0x0A));
    // The frame goes out as five writes of one byte each, not as one write of five.
    EXPECT_EQ(fake::WriteSizes(), std::vector<uint32_t>(5, 1));
    EXPECT_EQ(VfoRecords[0].Frequency.Value, 14195000);

    // Clears the recorded writes, so the next comparison sees the second frame alone.
    fake::Reset();
    EXPECT_EQ(Set(ITEM_FREQUENCY, RangeWith(14195009)), 1u);
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x95, 0x41, 0x01, 0x0A));
    // The frame drops the 9 Hz, but the copy keeps it. A query therefore returns what the host
    // set, not what the radio was sent.
    EXPECT_EQ(VfoRecords[0].Frequency.Value, 14195009);
    RangeImage out;
    // The fill shows that the query writes all 24 bytes: one left alone would still read 0xAB and
    // not 0.
    out.fill(0xAB);
    EXPECT_EQ(KOVQueryData(handle_, ITEM_FREQUENCY, out.data()), 1u);
    RangeImage expected{};
    PutI32(expected, 16, 14195009);
    EXPECT_EQ(out, expected); // Kind, bounds and Mark come back 0
}

TEST_F(Ft990DataTest, FrequencyZeroAndOutsideTheItemsBoundsAreSent) {
    EXPECT_EQ(Set(ITEM_FREQUENCY, RangeWith(0)), 1u);
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0x00, 0x0A));
    fake::Reset();
    // 1000000000 / 10 has nine digits and the frame holds eight, so the leading 1 is lost and the
    // frame equals that for 0 Hz. The copy still stores the full value.
    EXPECT_EQ(Set(ITEM_FREQUENCY, RangeWith(1000000000)), 1u);
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0x00, 0x0A));
    EXPECT_EQ(VfoRecords[0].Frequency.Value, 1000000000);
}

// A refusal returns 0 before anything is sent or stored, so the earlier 7050000 stays in the copy.
TEST_F(Ft990DataTest, NegativeFrequencyIsRefused) {
    ASSERT_EQ(Set(ITEM_FREQUENCY, RangeWith(7050000)), 1u);
    fake::Reset();
    for (int32_t hertz : {-1, -10, -14195000, INT32_MIN}) {
        EXPECT_EQ(Set(ITEM_FREQUENCY, RangeWith(hertz)), 0u) << hertz;
        EXPECT_TRUE(fake::Calls().empty()) << hertz;
        EXPECT_EQ(VfoRecords[0].Frequency.Value, 7050000);
    }
}

TEST_F(Ft990DataTest, ModeTravelsInP4AndKeepsAllItsBitsInTheCopy) {
    EXPECT_EQ(Set(ITEM_MODE, ShortWith(1)), 1u);
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0x01, 0x0C));
    fake::Reset();
    // 261 is 0x105. P4 takes the low byte, 0x05, while the copy and the query keep 261.
    EXPECT_EQ(Set(ITEM_MODE, ShortWith(261)), 1u);
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0x05, 0x0C));
    ShortImage out;
    out.fill(0xAB);
    EXPECT_EQ(KOVQueryData(handle_, ITEM_MODE, out.data()), 1u);
    ShortImage expected{};
    PutI32(expected, 4, 261);
    EXPECT_EQ(out, expected);
}

TEST_F(Ft990DataTest, FilterTravelsInP4) {
    EXPECT_EQ(Set(ITEM_FILTER, ShortWith(2)), 1u);
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0x02, 0x8C));
    EXPECT_EQ(VfoRecords[0].Filter.Value, 2);
    fake::Reset();
    // -1 is sent as its low byte, 0xFF, and the query still returns the full 32-bit -1.
    EXPECT_EQ(Set(ITEM_FILTER, ShortWith(-1)), 1u);
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0xFF, 0x8C));
    ShortImage out;
    out.fill(0xAB);
    EXPECT_EQ(KOVQueryData(handle_, ITEM_FILTER, out.data()), 1u);
    ShortImage expected{};
    PutI32(expected, 4, -1);
    EXPECT_EQ(out, expected);
}

// The change is the stored offset minus the new one, so raising the offset gives a negative
// difference. P1 holds the magnitude's remainder by 100, P2 its hundreds, and P3 is 0xFF for a
// negative difference or 0x00 otherwise.
TEST_F(Ft990DataTest, ClarifierSendsTheChangeFromTheStoredOffset) {
    ASSERT_EQ(VfoRecords[0].Clarifier.Value, 0);
    EXPECT_EQ(SetClarifier(ITEM_CLARIFIER_A, 1250), 1u);
    // 0 - 1250 = -1250, which gives 50 (0x32), 12 (0x0C) and the negative mark 0xFF.
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x32, 0x0C, 0xFF, 0x81, 0x09));
    EXPECT_EQ(VfoRecords[0].Clarifier.Value, 1250);
    fake::Reset();
    EXPECT_EQ(SetClarifier(ITEM_CLARIFIER_B, 0), 1u);
    // 1250 - 0 = 1250 has the same magnitude, so the frame differs in P3 alone.
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x32, 0x0C, 0x00, 0x81, 0x09));
    EXPECT_EQ(VfoRecords[0].Clarifier.Value, 0);
}

// An unchanged offset is not skipped: the frame still goes out, with P1 to P3 at 0.
TEST_F(Ft990DataTest, ClarifierToTheStoredOffsetSendsAZeroChange) {
    ASSERT_EQ(SetClarifier(ITEM_CLARIFIER_A, 300), 1u);
    fake::Reset();
    EXPECT_EQ(SetClarifier(ITEM_CLARIFIER_A, 300), 1u);
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0x81, 0x09));
}

TEST_F(Ft990DataTest, ClarifierAAndBActAlike) {
    ASSERT_EQ(SetClarifier(ITEM_CLARIFIER_A, -400), 1u);
    const Bytes viaA = fake::WrittenBytes();
    const int32_t storedA = VfoRecords[0].Clarifier.Value;
    // Puts the offset back to 0 so that B starts where A did. Otherwise its difference would be
    // -400 - (-400) = 0 and the frames would differ.
    VfoRecords[0].Clarifier.Value = 0;
    fake::Reset();
    ASSERT_EQ(SetClarifier(ITEM_CLARIFIER_B, -400), 1u);
    EXPECT_EQ(fake::WrittenBytes(), viaA);
    EXPECT_EQ(VfoRecords[0].Clarifier.Value, storedA);
    EXPECT_EQ(viaA, Frame(0x00, 0x04, 0x00, 0x81, 0x09));
}

TEST_F(Ft990DataTest, ClarifierAcrossTheWholeRangeAndBeyond) {
    VfoRecords[0].Clarifier.Value = -9999;
    EXPECT_EQ(SetClarifier(ITEM_CLARIFIER_A, 9999), 1u);
    // -9999 - 9999 = -19998, so P1 is 98 (0x62) and P2 is 199 (0xC7). P2 is a plain binary byte
    // and may exceed 99.
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x62, 0xC7, 0xFF, 0x81, 0x09));
    fake::Reset();
    VfoRecords[0].Clarifier.Value = 30000; // not refused
    EXPECT_EQ(SetClarifier(ITEM_CLARIFIER_A, 0), 1u);
    // The difference 30000 holds 300 hundreds, and P2 keeps the low 8 bits: 300 - 256 = 44 (0x2C).
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x2C, 0x00, 0x81, 0x09));
}

TEST_F(Ft990DataTest, ClarifierDifferenceWrapsInsteadOfOverflowing) {
    ASSERT_EQ(SetClarifier(ITEM_CLARIFIER_A, INT32_MAX), 1u);
    fake::Reset();
    // INT32_MAX - (-1) wraps to INT32_MIN.
    EXPECT_EQ(SetClarifier(ITEM_CLARIFIER_A, -1), 1u);
    // The magnitude 2147483648 leaves 48 (0x30) for P1. Its 21474836 hundreds have the low byte
    // 0x14, and P3 marks the negative sign.
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x30, 0x14, 0xFF, 0x81, 0x09));
    EXPECT_EQ(VfoRecords[0].Clarifier.Value, -1);
    fake::Reset();
    VfoRecords[0].Clarifier.Value = INT32_MIN;
    // INT32_MIN - 1 wraps to INT32_MAX.
    EXPECT_EQ(SetClarifier(ITEM_CLARIFIER_B, 1), 1u);
    // 2147483647 leaves 47 (0x2F) and has the same hundreds, but the wrapped difference is now
    // positive, so P3 is 0x00.
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x2F, 0x14, 0x00, 0x81, 0x09));
}

// A set through either code changes the offset alone; the switches in the copy stay 0 although the
// image has them at 1.
TEST_F(Ft990DataTest, ClarifierSetReadsNeitherSwitch) {
    VfoRecords[0].Clarifier.SwitchA = 0;
    VfoRecords[0].Clarifier.SwitchB = 0;
    ASSERT_EQ(SetClarifier(ITEM_CLARIFIER_A, 100), 1u); // the image carries both switches on
    ASSERT_EQ(SetClarifier(ITEM_CLARIFIER_B, 200), 1u);
    EXPECT_EQ(VfoRecords[0].Clarifier.SwitchA, 0);
    EXPECT_EQ(VfoRecords[0].Clarifier.SwitchB, 0);
}

TEST_F(Ft990DataTest, ClarifierQueryImagesCarryTheirOwnSwitchOnly) {
    // Both switches are on in the copy, so a query that copied both into one image would fail
    // here.
    VfoRecords[0].Clarifier.Value = -250;
    VfoRecords[0].Clarifier.SwitchA = 1;
    VfoRecords[0].Clarifier.SwitchB = 1;
    OffsetImage out;
    out.fill(0xAB);
    EXPECT_EQ(KOVQueryData(handle_, ITEM_CLARIFIER_A, out.data()), 1u);
    OffsetImage expected{};
    PutI32(expected, 12, -250);
    PutI32(expected, 20, 1);
    EXPECT_EQ(out, expected);

    out.fill(0xAB);
    EXPECT_EQ(KOVQueryData(handle_, ITEM_CLARIFIER_B, out.data()), 1u);
    expected = OffsetImage{};
    PutI32(expected, 12, -250);
    PutI32(expected, 24, 1);
    EXPECT_EQ(out, expected);
}

// Unknown codes still return 1, so the return value does not tell a host whether an item exists.
// The other checks show that the host buffer, both copies and the port stay untouched.
TEST_F(Ft990DataTest, CodesWithoutAnItemDoNothingAndReturnOne) {
    for (int code = 0; code < 256; ++code) {
        if (code == ITEM_FILTER || code == ITEM_FREQUENCY || code == ITEM_MODE ||
            code == ITEM_CLARIFIER_B || code == ITEM_CLARIFIER_A)
            continue;
        const Record copy0 = CopyBytes(0), copy1 = CopyBytes(1);
        // The largest item image is 28 bytes, so this buffer has room even if a code were wrongly
        // treated as a known item.
        OffsetImage buffer;
        buffer.fill(0xAB);
        const OffsetImage untouched = buffer;
        EXPECT_EQ(KOVSetData(handle_, static_cast<uint8_t>(code), OffsetWith(123).data()), 1u);
        EXPECT_EQ(KOVQueryData(handle_, static_cast<uint8_t>(code), buffer.data()), 1u);
        EXPECT_EQ(buffer, untouched) << code;
        EXPECT_EQ(CopyBytes(0), copy0) << code;
        EXPECT_EQ(CopyBytes(1), copy1) << code;
    }
    EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(Ft990DataTest, QueryImagesHaveExactlyTheirSizes) {
    VfoRecords[0].Filter.Value = 1;
    // At 40 bytes the buffer is longer than the largest image, and bytes past an item's size must
    // keep the 0xAB fill.
    std::array<uint8_t, 40> buffer;
    for (const auto &[code, size] : {std::pair<uint8_t, size_t>{ITEM_FILTER, 8},
                                     {ITEM_FREQUENCY, 24},
                                     {ITEM_MODE, 8},
                                     {ITEM_CLARIFIER_B, 28},
                                     {ITEM_CLARIFIER_A, 28}}) {
        buffer.fill(0xAB);
        EXPECT_EQ(KOVQueryData(handle_, code, buffer.data()), 1u);
        for (size_t i = size; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], 0xAB) << int{code} << " byte " << i;
    }
    EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(Ft990DataTest, ItemsWorkOnUnalignedHostBuffers) {
    std::array<uint8_t, 32> storage{};
    // One byte into the array, the 32-bit value at item + 16 has an odd offset from the array's
    // start. The driver must not rely on aligned access to host memory.
    uint8_t *item = storage.data() + 1;
    PutI32(item, 16, 7050120);
    EXPECT_EQ(KOVSetData(handle_, ITEM_FREQUENCY, item), 1u);
    // Wiping the buffer between the calls makes the query fetch the value from the driver's copy
    // and not find it left over from the set.
    storage.fill(0);
    EXPECT_EQ(KOVQueryData(handle_, ITEM_FREQUENCY, item), 1u);
    EXPECT_EQ(GetI32(item, 16), 7050120);
}

TEST_F(Ft990DataTest, ValuesSetOnVfoBChangeOnlyItsCopy) {
    // Item calls carry no VFO number. They act on the VFO selected last, so this has to come
    // before the sets.
    ASSERT_EQ(Select(1), 1);
    const Record copyA = CopyBytes(0);
    EXPECT_EQ(Set(ITEM_FREQUENCY, RangeWith(21000000)), 1u);
    EXPECT_EQ(Set(ITEM_MODE, ShortWith(3)), 1u);
    EXPECT_EQ(Set(ITEM_FILTER, ShortWith(1)), 1u);
    EXPECT_EQ(SetClarifier(ITEM_CLARIFIER_A, 500), 1u);
    EXPECT_EQ(CopyBytes(0), copyA);
    EXPECT_EQ(VfoRecords[1].Frequency.Value, 21000000);
    EXPECT_EQ(VfoRecords[1].Mode.Value, 3);
    EXPECT_EQ(VfoRecords[1].Filter.Value, 1);
    EXPECT_EQ(VfoRecords[1].Clarifier.Value, 500);

    EXPECT_EQ(Select(0), 0);
    // Selecting a VFO also fills the host's record from that VFO's copy, here the one that was
    // never set.
    EXPECT_EQ(host_, copyA);
    RangeImage out{};
    EXPECT_EQ(KOVQueryData(handle_, ITEM_FREQUENCY, out.data()), 1u);
    EXPECT_EQ(GetI32(out, 16), 0);

    EXPECT_EQ(Select(1), 1);
    EXPECT_EQ(GetI32(host_, FREQUENCY_VALUE), 21000000);
    EXPECT_EQ(GetI32(host_, MODE_VALUE), 3);
    EXPECT_EQ(GetI32(host_, FILTER_VALUE), 1);
    EXPECT_EQ(GetI32(host_, CLARIFIER_VALUE), 500);
}

// A set updates the driver's copy alone. The host's record stays as it was, and the test above
// shows a later select refreshing it.
TEST_F(Ft990DataTest, SettingDoesNotTouchTheHostsRecord) {
    const Record before = host_;
    EXPECT_EQ(Set(ITEM_FREQUENCY, RangeWith(3500000)), 1u);
    EXPECT_EQ(host_, before);
}

// The sets return 1 and KOVGetLastError stays 0, so a host cannot learn of a failed write from
// either.
TEST_F(Ft990DataTest, FailedWritesStillStoreAndLeaveLastErrorAlone) {
    fake::FailCall(Service::Write, 1, ERROR_WRITE_FAULT, true);
    EXPECT_EQ(Set(ITEM_FREQUENCY, RangeWith(3500000)), 1u);
    EXPECT_EQ(Set(ITEM_MODE, ShortWith(2)), 1u);
    EXPECT_EQ(SetClarifier(ITEM_CLARIFIER_B, 100), 1u);
    // The next change is computed from the value the radio never received.
    fake::Reset();
    EXPECT_EQ(SetClarifier(ITEM_CLARIFIER_B, 0), 1u);
    // The stored 100 minus 0 gives 100, which is one hundred in P2 and nothing in P1.
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x01, 0x00, 0x81, 0x09));
    EXPECT_EQ(KOVGetLastError(), 0u);
    RangeImage out{};
    EXPECT_EQ(KOVQueryData(handle_, ITEM_FREQUENCY, out.data()), 1u);
    EXPECT_EQ(GetI32(out, 16), 3500000);
    EXPECT_EQ(VfoRecords[0].Mode.Value, 2);
}

TEST_F(Ft990DataTest, ValuesSurviveCloseUntilTheNextOpen) {
    ASSERT_EQ(Set(ITEM_MODE, ShortWith(5)), 1u);
    ASSERT_EQ(KOVClose(handle_), 1u);
    ShortImage out{};
    // This query runs after the close and still succeeds, because it reads the stored copy.
    EXPECT_EQ(KOVQueryData(handle_, ITEM_MODE, out.data()), 1u);
    EXPECT_EQ(GetI32(out, 4), 5);
    // The open resets the copy, so the mode set earlier does not carry over.
    Open();
    EXPECT_EQ(KOVQueryData(handle_, ITEM_MODE, out.data()), 1u);
    EXPECT_EQ(GetI32(out, 4), 0);
}

} // namespace
} // namespace ft990test
