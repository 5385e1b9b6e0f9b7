/*
 * Pins the wording of error codes, where DescribeError wraps the meaning that ErrorMeaning returns
 * in the number itself, so that an unlisted code can still be looked up.
 */
#include "tools/hostlib/error_text.h"

#include <gtest/gtest.h>

namespace hostlib {
namespace {

TEST(ErrorText, CodesCarryTheirMeanings) {
    EXPECT_EQ(DescribeError(110), "error 110 (open failed: no such device)");
    EXPECT_EQ(DescribeError(117), "error 117 (invalid category: not a serial device)");
    EXPECT_EQ(DescribeError(32), "error 32 (sharing violation: device busy)");
    EXPECT_EQ(DescribeError(4242), "error 4242 (unknown error)");
}

TEST(ErrorText, EveryKnownCodeHasItsOwnMeaning) {
    // 1 and the largest 32-bit value are unlisted and share the fallback text.
    const std::pair<uint32_t, const char *> cases[] = {
        {0, "no error"},           {5, "access denied"}, {6, "invalid handle"},
        {29, "write fault"},       {30, "read fault"},   {31, "general failure"},
        {87, "invalid parameter"}, {1, "unknown error"}, {UINT32_MAX, "unknown error"},
    };
    // ErrorMeaning returns a C string, so the characters are compared and not the pointers.
    for (const auto &[code, meaning] : cases)
        EXPECT_STREQ(ErrorMeaning(code), meaning) << code;
}

} // namespace
} // namespace hostlib
