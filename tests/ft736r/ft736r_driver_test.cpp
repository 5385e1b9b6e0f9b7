/*
 * Calls the driver's entry points against the fake platform and checks the bytes sent, the bytes
 * handed to the host and the values the driver keeps. A typical test opens the radio, resets the
 * fake so that only later calls are counted, acts, and then looks at the cache through status and
 * item queries. The cache outlives a test and SetUp does not clear it; a successful open puts the
 * defaults back, so tests that depend on them open first. Host buffers are filled with a pattern
 * beforehand to show which bytes the driver wrote.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "interface/kov_driver.h"
#include "tests/ft736r/ft736r_test_support.h"
#include "tests/support/fake_platform.h"

namespace {

using fake::Service;
using ft736r_test::Bytes;
using ft736r_test::GetLe32;
using ft736r_test::HostMemory;
using ft736r_test::kRecordSize;
using ft736r_test::PutLe32;
using Sizes = std::vector<uint32_t>;

// Two frames of five bytes, each with its command in the last byte: 0x00, then 0x88.
const Bytes kOpeningFrames = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x88};

// The record a successful open hands over, with the two values that the
// host may change since.
Bytes DefaultRecord(int32_t frequency = 0, int32_t mode = 0) {
    // Numbers are little-endian, so bytes 188 to 191 read 0x4D7C6CFF. The frequency item starts at
    // 176 with its value 16 bytes in, at 192; the mode item starts at 200 with its value 4 bytes
    // in, at 204. SetFrequency and SetMode use the same inner offsets on bare items.
    Bytes r(kRecordSize, 0);
    r[80] = 1;  // kind-1 item
    r[176] = 3; // Frequency: offered
    r[180] = 1; // Param
    r[188] = 0xFF;
    r[189] = 0x6C;
    r[190] = 0x7C;
    r[191] = 0x4D; // High 1,299,999,999 (Low 0)
    PutLe32(r, 192, frequency);
    r[196] = 1; // Mark
    r[200] = 3; // Mode: offered
    r[202] = 6; // six modes
    PutLe32(r, 204, mode);
    r[264] = 1; // kind-1 item
    return r;
}

// What a host buffer of `total` bytes filled with 0xCC holds after a query
// wrote a value image of `size` bytes: the image's zeros, then the fill.
Bytes ImageBeforeFill(size_t size, size_t total) {
    // For a size of 8 and a total of 16 this gives eight zeros and then eight bytes of 0xCC. The
    // size must not exceed the total, or fill_n runs past the end.
    Bytes bytes(total, 0xCC);
    std::fill_n(bytes.begin(), size, 0);
    return bytes;
}

class Ft736Driver : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    // Opens COM1 and forgets the opening traffic.
    void OpenRadio() {
        HostMemory record(kRecordSize, 0xAA);
        ASSERT_EQ(KOVOpen(&handle, 1, record.data()), 1u);
        // Tests that inject a fault do so after this helper returns, so that it hits the call
        // under test and not the opening.
        fake::Reset();
    }

    Bytes QueryStatus() {
        // A byte that the query failed to write stays 0xAA and so differs from the expected
        // record.
        HostMemory record(kRecordSize, 0xAA);
        uint8_t vfo = 0;
        EXPECT_EQ(KOVQueryStatus(handle, &vfo, record.data()), 1u);
        return record.Contents();
    }

    // Every field but Value holds noise that must not reach the cache.
    uint32_t SetFrequency(int32_t hertz) {
        HostMemory item(24, 0x5A);
        item.PutLe32(16, hertz);
        return KOVSetData(handle, ITEM_FREQUENCY, item.data());
    }
    uint32_t SetMode(int32_t mode) {
        HostMemory item(8, 0x5A);
        item.PutLe32(4, mode);
        return KOVSetData(handle, ITEM_MODE, item.data());
    }

    int32_t QueryFrequency() {
        HostMemory item(24, 0xCC);
        EXPECT_EQ(KOVQueryData(handle, ITEM_FREQUENCY, item.data()), 1u);
        return GetLe32(item.Contents(), 16);
    }
    int32_t QueryMode() {
        HostMemory item(8, 0xCC);
        EXPECT_EQ(KOVQueryData(handle, ITEM_MODE, item.data()), 1u);
        return GetLe32(item.Contents(), 4);
    }

    uint32_t handle = 0;
};

// ---- Open and the cached record ---------------------------------------------

TEST_F(Ft736Driver, OpenSendsTwoFramesOnceTheLineHasSettled) {
    HostMemory record(kRecordSize, 0xAA);
    ASSERT_EQ(KOVOpen(&handle, 1, record.data()), 1u);

    const std::vector<fake::Call> &calls = fake::Calls();
    const auto settle = std::find_if(calls.begin(), calls.end(), [](const fake::Call &call) {
        return call.service == Service::Sleep;
    });
    // Has to stop the test when no Sleep was logged, because the loop below starts one past this
    // position.
    ASSERT_NE(settle, calls.end());
    std::vector<Service> radioHalf;
    // Collects whatever follows the first Sleep, so a second Sleep or a late control call would
    // break the comparison as surely as a missing write.
    for (auto call = settle + 1; call != calls.end(); ++call) {
        radioHalf.push_back(call->service);
        EXPECT_EQ(call->handle, fake::kHandle);
    }
    EXPECT_EQ(radioHalf, (std::vector<Service>{Service::Write, Service::Write}));
    EXPECT_EQ(fake::WriteSizes(), (Sizes{5, 5}));
    EXPECT_EQ(fake::WrittenBytes(), kOpeningFrames);
    EXPECT_EQ(KOVGetLastError(), 0u);
}

TEST_F(Ft736Driver, OpenFillsHostRecordAndCacheWithTheDefaults) {
    HostMemory record(kRecordSize, 0xAA);
    ASSERT_EQ(KOVOpen(&handle, 1, record.data()), 1u);
    EXPECT_EQ(record.Contents(), DefaultRecord());
    EXPECT_EQ(QueryStatus(), DefaultRecord());
}

TEST_F(Ft736Driver, OpenSucceedsWhenTheOpeningFramesAreLost) {
    // Fails the first write and those after it. The driver must still try both frames, report
    // success and leave the last error at 0.
    fake::FailCall(Service::Write, 1, ERROR_WRITE_FAULT, true);
    HostMemory record(kRecordSize, 0xAA);
    EXPECT_EQ(KOVOpen(&handle, 1, record.data()), 1u);
    EXPECT_EQ(fake::WriteSizes(), (Sizes{5, 5}));
    EXPECT_EQ(record.Contents(), DefaultRecord());
    EXPECT_EQ(KOVGetLastError(), 0u);
}

TEST_F(Ft736Driver, StatusShowsTheSetValuesAndNothingElseChanges) {
    OpenRadio();
    EXPECT_EQ(SetFrequency(145000000), 1u);
    EXPECT_EQ(SetMode(4), 1u);
    EXPECT_EQ(QueryStatus(), DefaultRecord(145000000, 4));
}

TEST_F(Ft736Driver, QueryStatusCopiesTheCacheAloneLeavingTheVfoByte) {
    OpenRadio();
    SetMode(2);
    // Drops the mode frame from the log, so that the empty log at the end speaks for the status
    // query alone.
    fake::Reset();
    HostMemory record(kRecordSize, 0xAA);
    uint8_t vfo = 0x5C;
    EXPECT_EQ(KOVQueryStatus(handle, &vfo, record.data()), 1u);
    EXPECT_EQ(vfo, 0x5C);
    EXPECT_EQ(record.Contents(), DefaultRecord(0, 2));
    EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(Ft736Driver, EverySuccessfulOpenWritesTheDefaultsAgain) {
    OpenRadio();
    SetFrequency(145000000);
    SetMode(4);
    fake::Reset();
    HostMemory record(kRecordSize, 0xAA);
    // Opens again without a close in between; the values set above must give way to the defaults
    // in both the host's record and the cache.
    ASSERT_EQ(KOVOpen(&handle, 1, record.data()), 1u);
    EXPECT_EQ(fake::WrittenBytes(), kOpeningFrames);
    EXPECT_EQ(record.Contents(), DefaultRecord());
    EXPECT_EQ(QueryStatus(), DefaultRecord());
    EXPECT_EQ(QueryFrequency(), 0);
    EXPECT_EQ(QueryMode(), 0);
}

TEST_F(Ft736Driver, FailedOpenClearsTheHostRecordButKeepsTheCache) {
    struct Case {
        const char *failingStep;
        void (*inject)();
        APIRET code;
    };
    const Case cases[] = {
        {"device open", [] { fake::FailCall(Service::Open, 1, ERROR_OPEN_FAILED); },
         ERROR_OPEN_FAILED},
        {"line characteristics, port left open",
         [] { fake::FailIoctl(ASYNC_SETLINECTRL, ERROR_GEN_FAILURE); }, ERROR_GEN_FAILURE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failingStep);
        OpenRadio();
        // Values unlike the defaults, so that a failed open which rewrote the cache would be seen
        // in the last check of the loop.
        SetFrequency(1296100000);
        SetMode(3);
        fake::Reset();
        c.inject();
        HostMemory record(kRecordSize, 0xAA);
        EXPECT_EQ(KOVOpen(&handle, 1, record.data()), 0u);
        EXPECT_EQ(record.Contents(), Bytes(kRecordSize, 0));
        EXPECT_TRUE(fake::CallsOf(Service::Write).empty());
        EXPECT_EQ(KOVGetLastError(), c.code);
        EXPECT_EQ(QueryStatus(), DefaultRecord(1296100000, 3));
    }
}

TEST_F(Ft736Driver, CloseKeepsTheCacheAndLaterSetsStillLandInIt) {
    OpenRadio();
    SetFrequency(432100000);
    SetMode(1);
    fake::Reset();
    EXPECT_EQ(KOVClose(handle), 1u);
    EXPECT_EQ(fake::WrittenBytes(), (Bytes{0x00, 0x00, 0x00, 0x00, 0x80}));
    EXPECT_EQ(QueryStatus(), DefaultRecord(432100000, 1));

    // The port is gone: the frames fail, the values are kept all the same.
    fake::FailCall(Service::Write, 1, ERROR_INVALID_HANDLE, true);
    EXPECT_EQ(SetFrequency(145000000), 1u);
    EXPECT_EQ(SetMode(4), 1u);
    // The log was not reset after the close, so it holds the closing frame followed by the two
    // failed sets.
    EXPECT_EQ(fake::WriteSizes(), (Sizes{5, 5, 5}));
    EXPECT_EQ(QueryFrequency(), 145000000);
    EXPECT_EQ(QueryMode(), 4);
    EXPECT_EQ(KOVGetLastError(), 0u);
}

// ---- Data items -------------------------------------------------------------

TEST_F(Ft736Driver, EachSetSendsOneFrameAndKeepsTheFullValue) {
    struct Case {
        uint8_t code;
        int32_t value;
        Bytes wire;
    };
    // The frequency is divided by ten and sent as pairs of decimal digits, lowest first: 144390000
    // gives 14439000, so 00, 90, 43, 14, or 0x00 0x5A 0x2B 0x0E. In the two rows from 1 GHz up the
    // top byte is 63 higher than its number: 100 becomes 163 (0xA3) and 129 becomes 192 (0xC0). A
    // mode sends its low byte, so 261 goes out as 5 while the cache keeps 261.
    const Case cases[] = {
        {ITEM_FREQUENCY, 0, {0x00, 0x00, 0x00, 0x00, 0x0A}},
        {ITEM_FREQUENCY, 145000000, {0x00, 0x00, 0x32, 0x0E, 0x0A}},
        {ITEM_FREQUENCY, 145000009, {0x00, 0x00, 0x32, 0x0E, 0x0A}}, // 1 Hz digit not sent
        {ITEM_FREQUENCY, 144390000, {0x00, 0x5A, 0x2B, 0x0E, 0x0A}},
        {ITEM_FREQUENCY, 999999999, {0x63, 0x63, 0x63, 0x63, 0x0A}},
        {ITEM_FREQUENCY, 1000000000, {0x00, 0x00, 0x00, 0xA3, 0x0A}},
        {ITEM_FREQUENCY, 1299999999, {0x63, 0x63, 0x63, 0xC0, 0x0A}},
        {ITEM_MODE, 0, {0x00, 0x00, 0x00, 0x00, 0x0C}},
        {ITEM_MODE, 4, {0x04, 0x00, 0x00, 0x00, 0x0C}},
        {ITEM_MODE, 261, {0x05, 0x00, 0x00, 0x00, 0x0C}},
        {ITEM_MODE, -1, {0xFF, 0x00, 0x00, 0x00, 0x0C}},
    };
    OpenRadio();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int{c.code} << " value " << c.value);
        fake::Reset();
        const bool frequency = c.code == ITEM_FREQUENCY;
        EXPECT_EQ(frequency ? SetFrequency(c.value) : SetMode(c.value), 1u);
        EXPECT_EQ(fake::WriteSizes(), Sizes{5});
        EXPECT_EQ(fake::WrittenBytes(), c.wire);
        EXPECT_EQ(frequency ? QueryFrequency() : QueryMode(), c.value);
        EXPECT_EQ(fake::Calls().size(), 1u); // the queries stay off the port
    }
}

TEST_F(Ft736Driver, FrequencyOutsideTheItemBoundsIsRefusedUnsentAndUnkept) {
    OpenRadio();
    SetFrequency(145000000);
    fake::Reset();
    // The accepted range is 0 to 1,299,999,999. Dividing -1 or -9 by ten gives 0 in C++, so a
    // check made after dropping the last digit would let them through; the full value has to be
    // tested.
    for (const int32_t hertz : {-1, -9, -145000000, INT32_MIN, 1300000000, 1300000009, INT32_MAX}) {
        SCOPED_TRACE(hertz);
        EXPECT_EQ(SetFrequency(hertz), 0u);
        EXPECT_EQ(QueryFrequency(), 145000000);
    }
    // The log was last reset before the loop, so this covers all the refused sets and the queries
    // between them.
    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_EQ(QueryStatus(), DefaultRecord(145000000));
}

TEST_F(Ft736Driver, QueriesWriteBareValueImagesOfTheirOwnSize) {
    OpenRadio();
    SetFrequency(145000009);
    SetMode(261);
    fake::Reset();

    // Eight bytes longer than the item, as is the mode buffer below, so that a write past the
    // item's end damages the 0xCC fill.
    HostMemory frequency(32, 0xCC);
    EXPECT_EQ(KOVQueryData(handle, ITEM_FREQUENCY, frequency.data()), 1u);
    // Apart from the value the image is zero: the bounds and marks that the full record holds for
    // this item are not handed out here.
    Bytes frequencyImage = ImageBeforeFill(24, 32);
    PutLe32(frequencyImage, 16, 145000009);
    EXPECT_EQ(frequency.Contents(), frequencyImage);

    HostMemory mode(16, 0xCC);
    EXPECT_EQ(KOVQueryData(handle, ITEM_MODE, mode.data()), 1u);
    Bytes modeImage = ImageBeforeFill(8, 16);
    PutLe32(modeImage, 4, 261);
    EXPECT_EQ(mode.Contents(), modeImage);

    EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(Ft736Driver, OtherItemCodesAreAcceptedAndIgnored) {
    OpenRadio();
    SetFrequency(50000000);
    SetMode(3);
    fake::Reset();
    for (const int code : {0, 4, 8, 11, 18, 19, 255}) {
        SCOPED_TRACE(code);
        // A value wherever any item shape keeps one.
        HostMemory item(28, 0x5A);
        item.PutLe32(4, 7);
        item.PutLe32(12, 7);
        item.PutLe32(16, 7);
        EXPECT_EQ(KOVSetData(handle, static_cast<uint8_t>(code), item.data()), 1u);
        HostMemory answer(28, 0xCC);
        EXPECT_EQ(KOVQueryData(handle, static_cast<uint8_t>(code), answer.data()), 1u);
        // The query returns 1 and yet writes nothing, so its result does not tell a host whether
        // the item was filled in.
        EXPECT_EQ(answer.Contents(), Bytes(28, 0xCC));
    }
    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_EQ(QueryStatus(), DefaultRecord(50000000, 3));
}

TEST_F(Ft736Driver, MemoryEntryPointsDoNothing) {
    OpenRadio();
    SetFrequency(28000000);
    SetMode(1);
    fake::Reset();

    HostMemory record(kRecordSize, 0xCC);
    EXPECT_EQ(KOVQueryMemory(handle, 5, record.data()), 0u);
    EXPECT_EQ(record.Contents(), Bytes(kRecordSize, 0xCC));

    HostMemory carrier(kRecordSize, 0x5A);
    // Values at the record's frequency and mode offsets that differ from the ones set above, so a
    // carrier copied into the cache would show in the final status.
    carrier.PutLe32(192, 145000000);
    carrier.PutLe32(204, 2);
    EXPECT_EQ(KOVSetMemory(handle, 5, carrier.data()), 0u);

    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_EQ(QueryStatus(), DefaultRecord(28000000, 1));
}

// ---- S-meter ----------------------------------------------------------------

TEST_F(Ft736Driver, SMeterScalesReplyByteThree) {
    struct Case {
        uint8_t reading;
        float expected;
    };
    // 10 tells the double product from a float one, which lands a step above.
    const Case cases[] = {{0, 0.0f},     {1, 0.7843f},     {10, 7.843f},
                          {100, 78.43f}, {128, 100.3904f}, {255, 199.9965f}};
    OpenRadio();
    for (const Case &c : cases) {
        SCOPED_TRACE(int{c.reading});
        fake::Reset();
        // The bytes around the reading are all high, so taking the wrong one is plain to see: 0xFE
        // would give 199.2122.
        fake::QueueLine({0xFF, 0xFE, 0xFD, c.reading, 0xFC});
        EXPECT_EQ(KOVQuerySMeter(handle), c.expected);
        EXPECT_EQ(fake::WriteSizes(), Sizes{5});
        EXPECT_EQ(fake::WrittenBytes(), (Bytes{0x00, 0x00, 0x00, 0x00, 0xF7}));
        // All five bytes are read, one at a time, although just the fourth counts; the rest would
        // otherwise wait on the line for the next request.
        EXPECT_EQ(fake::ReadSizes(), (Sizes{1, 1, 1, 1, 1}));
    }
}

TEST_F(Ft736Driver, SMeterReadsZeroWithoutAFourthByte) {
    // Byte 3 of this reply alone would read 100.3904.
    const Bytes reply = {0x50, 0x60, 0x70, 0x80, 0x90};
    struct Case {
        const char *what;
        Bytes line;
        bool requestFails;
        int failedRead; // 1-based; 0 for none
        int emptyRead;  // 1-based read that times out with nothing; 0 for none
        size_t reads;
        float expected;
    };
    // The reading belongs to the fourth read, not to the fourth byte that arrives. When that read
    // comes back empty, the fifth one gets 0x80, yet the answer is 0 and not 100.3904. An empty
    // read does not end the sequence, so five are made, while an error ends it at once: one at the
    // third read leaves three.
    const Case cases[] = {
        {"request not written", reply, true, 0, 0, 0, 0.0f},
        {"only three bytes arrive", {0x50, 0x60, 0x70}, false, 0, 0, 5, 0.0f},
        {"fourth byte late, fifth read takes it", reply, false, 0, 4, 5, 0.0f},
        {"error at the third read", reply, false, 3, 0, 3, 0.0f},
        {"error at the fourth read", reply, false, 4, 0, 4, 0.0f},
        {"error only after the fourth byte", reply, false, 5, 0, 5, 100.3904f},
    };
    OpenRadio();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake::Reset();
        fake::QueueLine(c.line);
        if (c.requestFails) fake::FailCall(Service::Write, 1, ERROR_WRITE_FAULT);
        if (c.failedRead != 0) fake::FailCall(Service::Read, c.failedRead, ERROR_READ_FAULT);
        // A limit of 0 makes that read succeed with no bytes, as opposed to the error injected in
        // the line above.
        if (c.emptyRead != 0) fake::LimitRead(c.emptyRead, 0);
        EXPECT_EQ(KOVQuerySMeter(handle), c.expected);
        EXPECT_EQ(fake::ReadSizes().size(), c.reads);
        // Neither a lost request nor a failed read may leave a code for the host to find.
        EXPECT_EQ(KOVGetLastError(), 0u);
    }
}

} // namespace
