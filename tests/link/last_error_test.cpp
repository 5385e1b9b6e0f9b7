// LastError holds the code of the last port step of KOVOpen or KOVClose and
// nothing else.
#include <vector>

#include <gtest/gtest.h>

#include "interface/kov_driver.h"
#include "link/cat_link.h"
#include "tests/link/module_expectations.h"
#include "tests/support/fake_platform.h"

namespace {

using fake::Service;

// Read during static initialisation, before any test can open a port.
const uint32_t kLastErrorAtLoad = KOVGetLastError();

TEST(LastError, IsZeroAtLoad) { EXPECT_EQ(kLastErrorAtLoad, 0u); }

class LastErrorAfterOpen : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    // Returns KOVOpen's own result, 1 for success and 0 for failure. The record has the module's
    // full size because KOVOpen clears that many bytes; record and handle are then dropped, as
    // only LastError matters here.
    uint32_t Open() {
        std::vector<uint8_t> record(Expected().recordSize);
        uint32_t handle = 0;
        return KOVOpen(&handle, 1, record.data());
    }
};

TEST_F(LastErrorAfterOpen, HoldsTheOpensCodeThenZeroAfterASuccessfulOpen) {
    fake::FailCall(Service::Open, 1, 110);
    EXPECT_EQ(Open(), 0u);
    EXPECT_EQ(KOVGetLastError(), 110u);
    EXPECT_EQ(KOVGetLastError(), 110u) << "reading it changed it";

    // The planned failure covered the first open only, so this one succeeds without a reset and
    // must replace 110 with 0.
    EXPECT_EQ(Open(), 1u);
    EXPECT_EQ(KOVGetLastError(), 0u);
}

TEST_F(LastErrorAfterOpen, FailedCatExchangesLeaveItAlone) {
    fake::FailCall(Service::Open, 1, 110);
    ASSERT_EQ(Open(), 0u);

    // The last argument makes the failure last beyond the first call. kov_ft99 reports the code of
    // its fifth write, so failing only the first would yield 0 there instead of 29.
    fake::FailCall(Service::Write, 1, 29, true);
    fake::FailCall(Service::Read, 1, 30, true);
    uint8_t b[5];
    EXPECT_EQ(WriteCatFrame(fake::kHandle, 0, 0, 0, 1, 0x0E), 29u);
    EXPECT_EQ(ReadCatReply(fake::kHandle, &b[0], &b[1], &b[2], &b[3], &b[4]), 30u);
    EXPECT_EQ(KOVGetLastError(), 110u);

    // The second round starts from LastError 0. The first would catch an exchange that clears the
    // value, this one an exchange that stores its own code.
    fake::Reset();
    ASSERT_EQ(Open(), 1u);
    fake::FailCall(Service::Write, 1, 29, true);
    fake::FailCall(Service::Read, 1, 30, true);
    EXPECT_EQ(WriteCatFrame(fake::kHandle, 0, 0, 0, 0, 0xF7), 29u);
    EXPECT_EQ(ReadCatReply(fake::kHandle, &b[0], &b[1], &b[2], &b[3], &b[4]), 30u);
    EXPECT_EQ(KOVGetLastError(), 0u);
}

} // namespace
