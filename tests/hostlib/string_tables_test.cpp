/*
 * Feeds hand-built bundles to StringTables and looks the texts up again by id, as a list of
 * choices and by name. AddBundle answers with an empty string on success and an error otherwise,
 * and a refused bundle must leave the table as empty as it was.
 */
#include "tools/hostlib/string_tables.h"

#include <gtest/gtest.h>

#include "tests/hostlib/string_bundle.h"

namespace hostlib {
namespace {

using testing::BundleTexts;
using testing::MakeBundle;

TEST(StringTables, ReadsEachIdOfABundleAtItsNumber) {
    // Bundle 3782 holds ids 3781 * 16 = 60496 to 60511.
    BundleTexts texts{};
    // Slots 0 and 15 are the bundle's edges, where an id calculation that is one off would show.
    texts[0] = "first";
    texts[4] = "LSB";
    texts[15] = "last";
    const auto bytes = MakeBundle(texts, 437);
    StringTables strings;
    ASSERT_EQ(strings.AddBundle(3782, bytes.data(), bytes.size()), "");

    EXPECT_EQ(strings.Text(60496), "first");
    EXPECT_EQ(strings.Text(60500), "LSB");
    EXPECT_EQ(strings.Text(60511), "last");
    EXPECT_EQ(strings.Text(60497), std::nullopt); // an id without text
    EXPECT_EQ(strings.Text(60512), std::nullopt); // the next bundle
    // Ids without text get no entry, so the three texts are neighbours here and LSB, from slot 4,
    // is at index 1.
    const auto entries = strings.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].bundle, 3782u);
    EXPECT_EQ(entries[1].codePage, 437);
    EXPECT_EQ(entries[1].id, 60500u);
}

TEST(StringTables, ChoicesRunFromTheFirstIdToTheFirstGap) {
    const StringTables strings = testing::Ft990Strings();
    EXPECT_EQ(strings.Choices(60200),
              (std::vector<std::string>{"2.4 kHz", "2.0 kHz", "500 Hz", "250 Hz"}));
    // The modes fill slots 4 to 15, and the run stops at 60512 because no bundle supplies it.
    EXPECT_EQ(strings.Choices(60500).size(), 12u);
    EXPECT_TRUE(strings.Choices(60300).empty());
}

TEST(StringTables, FindsAChoiceIgnoringCaseAndSpaces) {
    const StringTables strings = testing::Ft990Strings();
    // The result is the distance from the first id, not the id: USB is 60501, hence 1.
    EXPECT_EQ(strings.FindChoice(60500, "usb"), 1);
    EXPECT_EQ(strings.FindChoice(60500, "cw2.4K"), 2);
    EXPECT_EQ(strings.FindChoice(60500, "PKT(FM)"), 11);
    EXPECT_EQ(strings.FindChoice(60200, "500hz"), 2);
    EXPECT_EQ(strings.FindChoice(60200, "USB"), std::nullopt); // a mode, not a filter
    EXPECT_EQ(strings.FindChoice(60500, "CW"), std::nullopt);  // no partial matches
}

TEST(StringTables, RefusesAMalformedBundleWhole) {
    // Byte 2 is the length of "a", byte 4 its NUL. The fourteen ids without text take two bytes
    // each, so the last length byte is the second from the end. Eleven bytes hold just three
    // entries.
    const auto good = MakeBundle(BundleTexts{"a", "bc"});
    auto zeroLength = good;
    zeroLength[2] = 0;
    auto noNul = good;
    noNul[4] = 'x'; // the NUL after "a"
    auto overlong = good;
    overlong[good.size() - 2] = 9; // the last entry claims more than is left
    const std::vector<unsigned char> truncated(good.begin(), good.begin() + 11);

    struct Case {
        const char *name;
        uint32_t bundle;
        std::vector<unsigned char> bytes;
        const char *error;
    };
    const Case cases[] = {
        {"no code page", 5, {0x52}, "too short"},
        {"bundle 0", 0, good, "no ids"},
        {"length byte 0", 5, zeroLength, "length byte 0"},
        {"text without NUL", 5, noNul, "not closed by a NUL"},
        {"text past the end", 5, overlong, "runs past the end"},
        {"fewer than 16 entries", 5, truncated, "ends before it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StringTables strings;
        const std::string error = strings.AddBundle(c.bundle, c.bytes.data(), c.bytes.size());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The overlong case fails only at the sixteenth entry, after "a" and "bc" were read, yet
        // neither may remain.
        EXPECT_TRUE(strings.Entries().empty());
    }
}

} // namespace
} // namespace hostlib
