// kov_ft99's configuration hooks hand back whatever the host passed first.
#include <cstdint>

#include <gtest/gtest.h>

#include "interface/kov_driver.h"
#include "tests/support/fake_platform.h"

namespace {

TEST(ConfigurationHooks, ReturnTheirFirstArgumentAndTouchNothing) {
    fake::Reset();
    // Taken before the hooks run, so the check at the end does not depend on what earlier tests
    // left behind.
    const uint32_t lastError = KOVGetLastError();
    int hostObject = 0;
    const uintptr_t pointer = reinterpret_cast<uintptr_t>(&hostObject);
    // Zero, a small number, a real address and the largest value together would show a hook that
    // treats null specially, follows the pointer or cuts the value to fewer bits.
    for (const uintptr_t value : {uintptr_t{0}, uintptr_t{1}, pointer, UINTPTR_MAX}) {
        EXPECT_EQ(KOVConfiguration(value), value);
        EXPECT_EQ(KOVGetUserConfig(value), value);
        EXPECT_EQ(KOVSaveUserConfig(value), value);
    }
    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_EQ(KOVGetLastError(), lastError);
}

} // namespace
