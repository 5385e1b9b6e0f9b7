// What both modules' reply readers share, built into each link test binary
// against that module's own reader.
#include <gtest/gtest.h>

#include "link/cat_link.h"
#include "tests/support/fake_platform.h"

namespace {

TEST(CatReply, SharedDestinationKeepsTheHighestReplyByte) {
    fake::Reset();
    fake::QueueLine({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    uint8_t reading = 0, last = 0;
    ReadCatReply(fake::kHandle, &reading, &reading, &reading, &reading, &last);
    EXPECT_EQ(reading, 4);
    EXPECT_EQ(last, 5);

    uint8_t all = 0;
    ReadCatReply(fake::kHandle, &all, &all, &all, &all, &all);
    EXPECT_EQ(all, 10);
}

} // namespace
