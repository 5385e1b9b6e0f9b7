// A module that no open has reached yet: its record is still as loaded.
#include <gtest/gtest.h>

#include "interface/kov_driver.h"
#include "tests/ft736r/ft736r_test_support.h"
#include "tests/support/fake_platform.h"

namespace {

using ft736r_test::Bytes;
using ft736r_test::HostMemory;
using ft736r_test::kRecordSize;

Bytes QueryStatus() {
    HostMemory record(kRecordSize, 0xAA);
    uint8_t vfo = 0;
    EXPECT_EQ(KOVQueryStatus(0, &vfo, record.data()), 1u);
    return record.Contents();
}

// One test only: the steps below must see the module as loaded.
TEST(Ft736FreshModule, RecordStaysZeroUntilAnOpenSucceeds) {
    fake::Reset();
    EXPECT_EQ(QueryStatus(), Bytes(kRecordSize, 0));

    HostMemory frequency(24, 0xCC);
    EXPECT_EQ(KOVQueryData(0, ITEM_FREQUENCY, frequency.data()), 1u);
    EXPECT_EQ(frequency.Contents(), Bytes(24, 0));
    HostMemory mode(8, 0xCC);
    EXPECT_EQ(KOVQueryData(0, ITEM_MODE, mode.data()), 1u);
    EXPECT_EQ(mode.Contents(), Bytes(8, 0));
    EXPECT_TRUE(fake::Calls().empty());

    // A failed open writes no defaults anywhere.
    fake::FailCall(fake::Service::Open, 1, ERROR_OPEN_FAILED);
    uint32_t handle = 0;
    HostMemory record(kRecordSize, 0xAA);
    EXPECT_EQ(KOVOpen(&handle, 3, record.data()), 0u);
    EXPECT_EQ(record.Contents(), Bytes(kRecordSize, 0));
    EXPECT_EQ(KOVGetLastError(), ERROR_OPEN_FAILED);
    EXPECT_EQ(QueryStatus(), Bytes(kRecordSize, 0));
}

} // namespace
