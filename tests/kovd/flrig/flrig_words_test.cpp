/*
 * Checks FlrigWords, which translates between a radio's mode and filter choices and the generic
 * mode names, sidebands and widths of flrig's clients, and the S-meter scale beside it. Two fixed
 * name lists stand in for the modules, and a choice is its index in such a list, so the numbers in
 * the tables below depend on the order of the names. The tests go from choices to words, then from
 * words back to choices.
 */
#include "tools/kovd/flrig/flrig_words.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kovd::flrig {
namespace {

// The names the two modules carry in their string tables.
ChoiceNames Ft990Names() {
    // Modes first, then filters: mode 3 is CW 500 and mode 10 is PKT(LSB), while filter 1 is 2.0
    // kHz and filter 3 is 250 Hz.
    return {{"LSB", "USB", "CW 2.4k", "CW 500", "AM 6k", "AM 2.4k", "FM 1", "FM 2", "RTTY(LSB)",
             "RTTY(USB)", "PKT(LSB)", "PKT(FM)"},
            {"2.4 kHz", "2.0 kHz", "500 Hz", "250 Hz"},
            {"VFO A", "VFO B"}};
}

// With no filter list, a width can only be met by choosing another mode, such as 3 for CW Narrow.
ChoiceNames Ft736Names() { return {{"LSB", "USB", "CW", "CW Narrow", "FM", "FM Narrow"}, {}, {}}; }

// Every name Hamlib's FLRig client maps to a mode of its own; FM-D is the
// one offered beyond it (the FT-990's packet FM).
bool HamlibReads(const std::string &name) {
    for (const char *known : {"USB", "LSB", "CW", "CW-R", "AM", "FM", "FM-N", "RTTY", "RTTY-R",
                              "USB-D", "LSB-D", "DATA-U", "DATA-L"})
        if (name == known) return true;
    return false;
}

TEST(FlrigWordsTest, ModeListsAreTheGenericNames) {
    // The twelve choices give ten names, because both CW and both AM choices share one. USB-D
    // comes last: no choice is packet on USB, so plain USB serves it.
    EXPECT_EQ(FlrigWords(Ft990Names()).ModeNames(),
              (std::vector<std::string>{"LSB", "USB", "CW", "AM", "FM", "FM-N", "RTTY", "RTTY-R",
                                        "LSB-D", "FM-D", "USB-D"}));
    EXPECT_EQ(
        FlrigWords(Ft736Names()).ModeNames(),
        (std::vector<std::string>{"LSB", "USB", "CW", "FM", "FM-N", "USB-D", "LSB-D", "FM-D"}));
    // Holds the lists against Hamlib's names as well, so a name added to the code and to the
    // expectation above still fails here if Hamlib can't map it.
    for (const ChoiceNames &names : {Ft990Names(), Ft736Names()}) {
        const FlrigWords words(names);
        for (const std::string &name : words.ModeNames())
            EXPECT_TRUE(HamlibReads(name) || name == "FM-D") << name;
    }
}

struct ChoiceCase {
    int mode;
    int filter;
    const char *name;
    const char *sideband;
    int width;
};

TEST(FlrigWordsTest, EveryFt990ChoiceHasItsNameSidebandAndWidth) {
    const FlrigWords words(Ft990Names());
    // A width in the mode's own name wins over the filter: mode 3 with filter 0 (2.4 kHz) is 500
    // Hz wide. LSB, USB and RTTY take the filter's width, so mode 8 with filter 2 gives 500. FM
    // has none, told as 0.
    const std::vector<ChoiceCase> cases = {
        {0, 0, "LSB", "L", 2400},   {1, 1, "USB", "U", 2000},    {2, 0, "CW", "U", 2400},
        {3, 0, "CW", "U", 500},     {4, 0, "AM", "U", 6000},     {5, 0, "AM", "U", 2400},
        {6, 0, "FM", "U", 0},       {7, 0, "FM-N", "U", 0},      {8, 2, "RTTY", "L", 500},
        {9, 3, "RTTY-R", "U", 250}, {10, 0, "LSB-D", "L", 2400}, {11, 0, "FM-D", "U", 0},
    };
    for (const ChoiceCase &c : cases) {
        const Channel vfo{14074000, c.mode, c.filter, 0, false, false};
        EXPECT_EQ(words.ModeName(vfo), c.name) << c.mode;
        EXPECT_EQ(words.Sideband(vfo), c.sideband) << c.mode;
        EXPECT_EQ(words.Width(vfo), c.width) << c.mode;
    }
}

struct SetCase {
    const char *what;
    std::optional<HamlibModes::Resolved> got;
    std::optional<int32_t> mode; // nullopt: refused
    // nullopt where the mode is accepted means that the answer names no filter.
    std::optional<int32_t> filter;
};

TEST(FlrigWordsTest, NamesAndWidthsToChoices) {
    const FlrigWords ft990(Ft990Names());
    const FlrigWords ft736(Ft736Names());
    // Filter 2 is 500 Hz, so both width cases that start from here must move to another filter.
    // For 300 Hz that is filter 3, as 250 is 50 Hz away and 500 is 200.
    const Channel usbNarrow{14074000, 1, 2, 0, false, false};
    const Channel cw{7020000, 2, 0, 0, false, false};
    // Mode 4 is FM in the FT-736R's list only; in the FT-990's it is AM 6k.
    const Channel fm{145000000, 4, 0, 0, false, false};
    const std::vector<SetCase> cases = {
        {"USB keeps the filter", ft990.ForName("USB", usbNarrow), 1, std::nullopt},
        {"LSB", ft990.ForName("LSB", usbNarrow), 0, std::nullopt},
        {"CW: the first CW", ft990.ForName("CW", usbNarrow), 2, std::nullopt},
        {"USB-D served as USB", ft990.ForName("USB-D", cw), 1, std::nullopt},
        {"LSB-D is packet", ft990.ForName("LSB-D", cw), 10, std::nullopt},
        {"names are exact", ft990.ForName("usb", cw), std::nullopt, std::nullopt},
        {"Hamlib's ERROR", ft990.ForName("ERROR", cw), std::nullopt, std::nullopt},
        {"a module's own name", ft990.ForName("CW 500", cw), std::nullopt, std::nullopt},
        {"2000 Hz in USB: the 2.0k filter", ft990.ForWidth(2000, usbNarrow), 1, 1},
        {"300 Hz in USB: the 250 Hz filter", ft990.ForWidth(300, usbNarrow), 1, 3},
        {"500 Hz in CW: CW 500", ft990.ForWidth(500, cw), 3, std::nullopt},
        {"2400 Hz in CW: CW 2.4k", ft990.ForWidth(2400, cw), 2, std::nullopt},
        {"no width in FM", ft990.ForWidth(12000, {14074000, 6, 0, 0, false, false}), std::nullopt,
         std::nullopt},
        {"FT-736R: 600 Hz in CW", ft736.ForWidth(600, {144050000, 2, 0, 0, false, false}), 3,
         std::nullopt},
        {"FT-736R: FM-N", ft736.ForName("FM-N", fm), 5, std::nullopt},
        {"FT-736R: no width in FM", ft736.ForWidth(2400, fm), std::nullopt, std::nullopt},
    };
    for (const SetCase &c : cases) {
        // Has to stop the test on a mismatch, since the lines below dereference both optionals.
        ASSERT_EQ(c.got.has_value(), c.mode.has_value()) << c.what;
        if (!c.got) continue;
        EXPECT_EQ(c.got->mode, *c.mode) << c.what;
        EXPECT_EQ(c.got->filter, c.filter) << c.what;
    }
}

// The points lie on two straight lines that meet at S9: 54 dB fill the lower 50 steps and 60 dB
// the upper 50. So -27 dB gives 25 and +30 dB gives 75.
TEST(FlrigWordsTest, SMeterOnFlrigsScale) {
    struct Point {
        double dbOverS9;
        int scale;
    };
    // S0 is 54 dB below S9; the scale's ends hold what lies beyond them.
    for (const Point &point :
         std::vector<Point>{{-54, 0}, {-27, 25}, {0, 50}, {30, 75}, {60, 100}, {-80, 0}, {90, 100}})
        EXPECT_EQ(FlrigScaleOf(DbmOf(point.dbOverS9)), point.scale) << point.dbOverS9;
    // Pins the S9 level itself; the round trips above would still pass if both functions were
    // shifted by the same amount.
    EXPECT_DOUBLE_EQ(DbmOf(0), -73.0);
    // NaN compares false with both ends of a range, so a plain clamp would let it through to the
    // integer conversion, which is undefined for it.
    EXPECT_EQ(FlrigScaleOf(std::nan("")), 0);
}

} // namespace
} // namespace kovd::flrig
