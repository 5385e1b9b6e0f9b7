// Each radio's bands, and the frequency a door may send: one below each
// edge, the edge, one past it, for a tune and for a store.
#include "tools/kovd/tuning_range.h"

#include <gtest/gtest.h>

#include "tools/kovd/frequency_step.h"

namespace kovd {
namespace {

// One row of the edge table. `module` picks the bands, `use` says whether the frequency is tuned
// or stored, and `held` is what must come out.
struct EdgeCase {
    const char *module;
    // Wider than the int32_t that is held, so that a row can ask for 5000000000, which 32 bits
    // cannot carry.
    int64_t asked;
    FrequencyUse use;
    std::optional<int32_t> held; // none: refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EdgeCase; without it a failing row is printed as raw bytes.
void PrintTo(const EdgeCase &c, std::ostream *out) {
    *out << c.module << " " << c.asked << (c.use == FrequencyUse::Store ? " store" : " tune");
}

constexpr auto kTune = FrequencyUse::Tune;
constexpr auto kStore = FrequencyUse::Store;

// Accepted values are cut down to the 10 Hz step: 100009 is held as 100000. A store also takes 0,
// yet 9 is refused although the step would cut it to 0, so that exception belongs to the frequency
// asked, not to the rounded one.
const EdgeCase kEdges[] = {
    // The FT-990: 100 kHz to 30 MHz.
    {"kov_ft99", 10, kTune, std::nullopt},
    {"kov_ft99", 50000, kTune, std::nullopt},
    {"kov_ft99", 99999, kTune, std::nullopt},
    {"kov_ft99", 100000, kTune, 100000},
    {"kov_ft99", 100009, kTune, 100000},
    {"kov_ft99", 29999999, kTune, 29999990},
    {"kov_ft99", 30000000, kTune, std::nullopt},
    {"kov_ft99", -10, kTune, std::nullopt},
    {"kov_ft99", 0, kTune, std::nullopt},
    {"kov_ft99", 0, kStore, 0}, // the empty channel
    {"kov_ft99", 9, kStore, std::nullopt},
    {"kov_ft99", 99999, kStore, std::nullopt},
    {"kov_ft99", 14074000, kStore, 14074000},
    // The FT-736R: its band modules.
    {"kov_ft73", 10000, kTune, std::nullopt},
    {"kov_ft73", 49999999, kTune, std::nullopt},
    {"kov_ft73", 50000000, kTune, 50000000},
    {"kov_ft73", 53999999, kTune, 53999990},
    {"kov_ft73", 54000000, kTune, std::nullopt},
    {"kov_ft73", 100000000, kTune, std::nullopt},
    {"kov_ft73", 143999999, kTune, std::nullopt},
    {"kov_ft73", 144000000, kTune, 144000000},
    {"kov_ft73", 147999999, kTune, 147999990},
    {"kov_ft73", 148000000, kTune, std::nullopt},
    {"kov_ft73", 219999999, kTune, std::nullopt},
    {"kov_ft73", 220000000, kTune, 220000000},
    {"kov_ft73", 225000000, kTune, std::nullopt},
    {"kov_ft73", 429999999, kTune, std::nullopt},
    {"kov_ft73", 430000000, kTune, 430000000},
    {"kov_ft73", 449999999, kTune, 449999990},
    {"kov_ft73", 450000000, kTune, std::nullopt},
    {"kov_ft73", 600000000, kTune, std::nullopt},
    {"kov_ft73", 1239999999, kTune, std::nullopt},
    {"kov_ft73", 1240000000, kTune, 1240000000},
    {"kov_ft73", 1299999999, kTune, 1299999990},
    {"kov_ft73", 1300000000, kTune, std::nullopt},
    {"kov_ft73", 5000000000, kTune, std::nullopt},
};

class EdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeTest, HeldOnTheStepInsideTheBandsOrRefusedNamingThem) {
    const EdgeCase &c = GetParam();
    // Made a std::string so that == compares the characters and not two pointers.
    const bool ft990 = std::string(c.module) == "kov_ft99";
    // The limits passed in are wider than the bands. 100000000 Hz lies between 0 and 1299999999
    // and must still be refused for kov_ft73, which shows that the gaps come from the module's own
    // table.
    const auto bands = TuningBands(c.module, 0, ft990 ? 29999999 : 1299999999);
    const HeldFrequency held = HoldFrequency(c.asked, bands, c.use);
    EXPECT_EQ(held.hertz, c.held);
    if (c.held) return;
    // The refusal quotes the frequency as it was asked, before any rounding.
    EXPECT_NE(held.refusal.find("the frequency " + std::to_string(c.asked) + " Hz"),
              std::string::npos)
        << held.refusal;
    EXPECT_NE(held.refusal.find(DescribeBands(bands)), std::string::npos) << held.refusal;
}

INSTANTIATE_TEST_SUITE_P(Bands, EdgeTest, ::testing::ValuesIn(kEdges));

// The upper edge is worded on the 10 Hz step: a limit of 29999999 Hz reads 29.99999 MHz.
TEST(TuningBandsTest, TheTableInWordsAndAModuleItDoesNotName) {
    EXPECT_EQ(DescribeBands(TuningBands("kov_ft99", 0, 29999999)), "0.1 to 29.99999 MHz");
    EXPECT_EQ(DescribeBands(TuningBands("kov_ft73", 0, 1299999999)),
              "50 to 53.99999, 144 to 147.99999, 220 to 224.99999, 430 to 449.99999, 1240 to "
              "1299.99999 MHz");
    // Another module tunes what its record offers.
    const auto other = TuningBands("kov_other", 1000, 2000000);
    // An ASSERT, since front() on an empty vector is undefined.
    ASSERT_EQ(other.size(), 1u);
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(other.front(), (TuningBand{1000, 2000000}));
    // One 10 Hz step above the top; the next line asks for 1 Hz below the bottom, and the last for
    // the bottom edge itself, which is held.
    EXPECT_EQ(HoldFrequency(2000010, other, kTune).hertz, std::nullopt);
    EXPECT_EQ(HoldFrequency(999, other, kTune).hertz, std::nullopt);
    EXPECT_EQ(HoldFrequency(1000, other, kTune).hertz, 1000);
}

} // namespace
} // namespace kovd
