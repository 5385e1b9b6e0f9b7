// Input that is waiting when a request goes out (a reply that came too late
// for its own request, noise) is dropped first, so every reply is read in
// step with its request. Built into each module's link test binary.
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "interface/kov_driver.h"
#include "tests/link/module_expectations.h"
#include "tests/support/fake_platform.h"

namespace {

using fake::Service;
using Bytes = std::vector<uint8_t>;

struct SentFrame {
    Bytes bytes;
    bool flushedBefore; // an input flush came after the previous frame
};

// The writes grouped into five-byte frames, whichever way a module writes.
std::vector<SentFrame> FramesSent() {
    std::vector<SentFrame> frames;
    SentFrame current{{}, false};
    bool flushed = false;
    for (const fake::Call &call : fake::Calls()) {
        if (fake::IsInputFlush(call)) flushed = true;
        if (call.service != Service::Write) continue;
        for (uint8_t byte : call.bytes) {
            if (current.bytes.empty()) {
                current.flushedBefore = flushed;
                flushed = false;
            }
            current.bytes.push_back(byte);
            if (current.bytes.size() == 5) {
                frames.push_back(current);
                current = SentFrame{{}, false};
            }
        }
    }
    EXPECT_TRUE(current.bytes.empty()) << "a frame was cut short";
    EXPECT_FALSE(flushed) << "a flush came after the last frame";
    return frames;
}

float Reading(uint8_t byte) { return static_cast<float>(byte * 0.7843); }

class StaleInput : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        ASSERT_EQ(KOVOpen(&handle_, 1, record_.data()), 1u);
    }

    uint32_t handle_ = 0;
    std::array<uint8_t, 360> record_{}; // large enough for either module's record
};

TEST_F(StaleInput, FlushedBeforeExactlyTheRequestsThatExpectAReply) {
    uint8_t vfo = 0;
    ASSERT_EQ(KOVQueryStatus(handle_, &vfo, record_.data()), 1u);
    std::array<uint8_t, 28> item{};
    item[4] = 1;   // ShortItem Value
    item[16] = 40; // RangeItem and OffsetItem Value
    for (uint8_t code :
         {ITEM_FILTER, ITEM_FREQUENCY, ITEM_MODE, ITEM_CLARIFIER_B, ITEM_CLARIFIER_A})
        (void)KOVSetData(handle_, code, item.data());
    (void)KOVSetMemory(handle_, 5, record_.data());
    (void)KOVQuerySMeter(handle_);
    (void)KOVQuerySMeter(handle_);
    ASSERT_EQ(KOVClose(handle_), 1u);

    Bytes flushedOpcodes;
    for (const SentFrame &frame : FramesSent())
        if (frame.flushedBefore) flushedOpcodes.push_back(frame.bytes[4]);
    EXPECT_EQ(flushedOpcodes, Bytes(Expected().answeredRequests));

    size_t flushes = 0;
    for (const fake::Call &call : fake::Calls()) {
        if (!fake::IsInputFlush(call)) continue;
        ++flushes;
        EXPECT_EQ(call.handle, fake::kHandle);
        EXPECT_EQ(call.bytes, Bytes{0x00}) << "one reserved command byte";
        EXPECT_TRUE(call.dataGiven);
        EXPECT_EQ(call.dataLength, 1u);
        EXPECT_FALSE(call.returnedLengthsAsked);
    }
    EXPECT_EQ(flushes, flushedOpcodes.size());
}

TEST_F(StaleInput, SMeterReadsItsOwnReplyWhateverWasWaiting) {
    const struct {
        const char *what;
        APIRET flushResult;
        uint8_t reading;
    } cases[] = {
        {"waiting bytes dropped", NO_ERROR, 0x40},
        // The request still goes out; the stale bytes are read as its reply.
        {"device cannot flush", ERROR_INVALID_CATEGORY, 0x99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake::Reset();
        fake::QueueWaiting({0x01, 0x02, 0x03, 0x99, 0x05, 0x06, 0x07});
        fake::QueueLine({0x00, 0x00, 0x00, 0x40, 0xF7});
        if (c.flushResult != NO_ERROR) fake::FailIoctl(DEV_FLUSHINPUT, c.flushResult);
        EXPECT_EQ(KOVQuerySMeter(handle_), Reading(c.reading));
        EXPECT_EQ(fake::WrittenBytes(), (Bytes{0x00, 0x00, 0x00, 0x00, 0xF7}));
        EXPECT_EQ(KOVGetLastError(), 0u) << "the flush leaves LastError alone";
    }
}

} // namespace
