// What a host sees of the module without a radio: the entry points that do
// nothing, the driver name and the loader's view (kov_module).
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/kov_driver.h"
#include "tests/link/module_expectations.h"
#include "tests/support/fake_platform.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ModuleSurface : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
};

TEST_F(ModuleSurface, EntryPointsWithoutActionReturnZeroAndTouchNothing) {
    // Compared with itself afterwards, so the test holds whatever value earlier tests left.
    const uint32_t lastError = KOVGetLastError();
    EXPECT_EQ(KOVSetStatus(), 0u);
    EXPECT_EQ(KOVSetTimer(), 0u);
    EXPECT_EQ(KOVQueryTimer(), 0u);
    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_EQ(KOVGetLastError(), lastError);
}

TEST_F(ModuleSurface, DriverNameIsOneConstantText) {
    const char *first = KOVGetDriverName();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, Expected().driverName);

    uint32_t handle = 0;
    std::vector<uint8_t> record(Expected().recordSize);
    ASSERT_EQ(KOVOpen(&handle, 1, record.data()), 1u);
    // Compares the pointers, not the text: a host may keep the address it got first, so neither
    // opening nor closing may move the name.
    EXPECT_EQ(KOVGetDriverName(), first);
    KOVClose(handle);
    EXPECT_EQ(KOVGetDriverName(), first);
    EXPECT_STREQ(first, Expected().driverName);
}

TEST(ModuleTable, NameAndDescription) {
    EXPECT_STREQ(kov_module.name, Expected().moduleName);
    EXPECT_STREQ(kov_module.description, "Drivers for KOV.EXE");
}

TEST(ModuleTable, ExportsListEveryEntryPointWithItsOrdinal) {
    std::vector<ExpectedExport> listed;
    // The export table has no count; an entry with ordinal 0 ends it.
    for (const KOVExport *e = kov_module.exports; e->ordinal != 0; ++e)
        listed.push_back(ExpectedExport{e->ordinal, e->name, e->entry});

    const std::vector<ExpectedExport> &expected = Expected().exports;
    // Equal sizes, unique ordinals and a match for each expected entry together rule out extra
    // exports. The order of the module's table is left free.
    ASSERT_EQ(listed.size(), expected.size());
    std::map<uint16_t, ExpectedExport> byOrdinal;
    // emplace refuses a key that is already present, so its second result is false for a repeated
    // ordinal.
    for (const ExpectedExport &e : listed)
        EXPECT_TRUE(byOrdinal.emplace(e.ordinal, e).second) << "ordinal " << e.ordinal << " twice";
    for (const ExpectedExport &want : expected) {
        const auto found = byOrdinal.find(want.ordinal);
        ASSERT_NE(found, byOrdinal.end()) << "ordinal " << want.ordinal << " missing";
        EXPECT_STREQ(found->second.name, want.name) << "ordinal " << want.ordinal;
        // The address check catches an entry whose name and ordinal are right but which leads to
        // another function.
        EXPECT_EQ(found->second.entry, want.entry) << want.name;
    }
}

// The bundles as OS/2 stores them, built here from the id/text list alone:
// code page 850 (little-endian), then 16 entries of length byte (text length
// plus 1), text, NUL.
std::map<uint16_t, Bytes> ExpectedBundles(const std::vector<ExpectedString> &strings) {
    // Outer key is the bundle number, inner key the slot within it. Id 60500 gives bundle 60500 /
    // 16 + 1 = 3782 and slot 60500 % 16 = 4.
    std::map<uint16_t, std::map<int, std::string>> texts;
    for (const ExpectedString &s : strings)
        texts[static_cast<uint16_t>(s.id / 16 + 1)][s.id % 16] = s.text;
    std::map<uint16_t, Bytes> bundles;
    for (const auto &[bundle, entries] : texts) {
        // 850 is 0x0352, so the bundle starts with 0x52, 0x03.
        Bytes bytes{850 & 0xFF, 850 >> 8};
        // All 16 slots are written, because a reader finds a string by stepping over the ones
        // before it. An id without text becomes the two bytes 1, 0.
        for (int slot = 0; slot < 16; ++slot) {
            const auto text = entries.find(slot);
            const std::string value = text == entries.end() ? "" : text->second;
            // The length counts the closing NUL: "LSB" is stored as 4, 'L', 'S', 'B', 0.
            bytes.push_back(static_cast<uint8_t>(value.size() + 1));
            bytes.insert(bytes.end(), value.begin(), value.end());
            bytes.push_back(0);
        }
        bundles[bundle] = bytes;
    }
    return bundles;
}

TEST(ModuleTable, StringTablesHoldTheBundlesByteForByte) {
    std::map<uint16_t, Bytes> carried;
    std::vector<uint16_t> numbers;
    // As with the exports, a sentinel ends the table, here an entry of type 0.
    for (const KOVResource *r = kov_module.resources; r->type != 0; ++r) {
        EXPECT_EQ(r->type, 5) << "resource " << r->id;
        ASSERT_NE(r->data, nullptr);
        // The bytes are copied out using the size the table states, so a wrong size shows up as a
        // difference in the comparison below.
        EXPECT_TRUE(carried.emplace(r->id, Bytes(r->data, r->data + r->size)).second)
            << "bundle " << r->id << " twice";
        numbers.push_back(r->id);
    }
    // Table order is not part of the contract, so the numbers are sorted to match the ascending
    // expected list.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, Expected().bundleNumbers);
    // Comparing whole maps covers bundle numbers and contents at once; a stray byte after the last
    // slot also fails.
    EXPECT_EQ(carried, ExpectedBundles(Expected().strings));
}

} // namespace
