/*
 * Checks the translation between Hamlib's mode tokens with passbands in hertz and the numbered
 * choices of two radios. HamlibModes is built from the name lists alone: Resolve turns a token, a
 * passband and the current channel into a mode and perhaps a filter, while ForChoice and
 * PassbandOf lead back from the numbers to a token and a width. A choice number is a position in
 * its list, so reordering a list changes the expected results. One radio names filters and the
 * other does not, which decides whether a passband can pick a filter or only a mode.
 */
#include "tools/kovd/hamlib_modes.h"

#include <gtest/gtest.h>

namespace kovd {
namespace {

// The names the two modules carry in their string tables.
ChoiceNames Ft990Names() {
    // The lists are modes, filters and VFOs, in that order. Counting from 0, "CW 500" is mode 3
    // and "500 Hz" is filter 2.
    return {{"LSB", "USB", "CW 2.4k", "CW 500", "AM 6k", "AM 2.4k", "FM 1", "FM 2", "RTTY(LSB)",
             "RTTY(USB)", "PKT(LSB)", "PKT(FM)"},
            {"2.4 kHz", "2.0 kHz", "500 Hz", "250 Hz"},
            {"VFO A", "VFO B"}};
}

// With no filter names, a width can only be expressed by the mode, as with "CW" and "CW Narrow".
ChoiceNames Ft736Names() { return {{"LSB", "USB", "CW", "CW Narrow", "FM", "FM Narrow"}, {}, {}}; }

TEST(HamlibModesTest, FilterWidthsComeFromTheirNames) {
    // The widths keep the order of the filter names, so an index into one fits the other. Names in
    // kilohertz are scaled to hertz: "2.4 kHz" gives 2400.
    EXPECT_EQ(HamlibModes(Ft990Names()).FilterWidths(), (std::vector<int>{2400, 2000, 500, 250}));
    EXPECT_EQ(ParseWidth("6 kHz"), 6000);
    // A name without a width gives 0, the same value PassbandOf reports when it has no width to
    // tell.
    EXPECT_EQ(ParseWidth("none"), 0);
}

struct ResolveCase {
    const char *token;
    int64_t passband;
    Channel current;
    std::optional<int32_t> mode; // nullopt: not reachable
    // nullopt leaves the filter as it is; unlike a missing mode it is no refusal.
    std::optional<int32_t> filter;
};

// The nearest width wins: 2100 is 100 from 2000 and 300 from 2400, so filter 1. Where the width is
// part of the mode's name it picks the mode and no filter: AM at 3000 is 600 from 2.4k and 3000
// from 6k, so mode 5. Tokens are matched with their case, so "usb" finds nothing.
TEST(HamlibModesTest, Ft990TokensAndPassbandsToChoices) {
    const HamlibModes modes(Ft990Names());
    const Channel usbWide{14074000, 1, 0, 0, false, false};
    // Starts in "CW 500", so that a passband of -1 can be seen to keep that choice; asked for from
    // USB with 0, CW gives the first CW choice instead.
    const Channel cwNarrow{7020000, 3, 0, 0, false, false};
    const std::vector<ResolveCase> cases = {
        {"USB", 2400, usbWide, 1, 0},
        {"USB", 2100, usbWide, 1, 1}, // nearest filter
        {"LSB", 300, usbWide, 0, 3},
        {"USB", -1, usbWide, 1, std::nullopt}, // keep the filter
        {"USB", 0, usbWide, 1, std::nullopt},
        {"CW", 500, usbWide, 3, std::nullopt},
        {"CW", 2400, usbWide, 2, std::nullopt},
        {"CW", -1, cwNarrow, 3, std::nullopt}, // keep the current CW choice
        {"CW", 0, usbWide, 2, std::nullopt},
        {"AM", 6000, usbWide, 4, std::nullopt},
        {"AM", 3000, usbWide, 5, std::nullopt},
        {"FM", 0, usbWide, 6, std::nullopt},
        {"FMN", 0, usbWide, 7, std::nullopt},
        {"RTTY", 500, usbWide, 8, 2},
        {"RTTYR", 250, usbWide, 9, 3},
        {"PKTLSB", 2400, usbWide, 10, 0},
        {"PKTFM", 0, usbWide, 11, std::nullopt},
        {"FM-D", 0, usbWide, 11, std::nullopt}, // Hamlib 4.5's spelling of PKTFM
        {"PKTUSB", 2400, usbWide, 1, 0},        // served as USB
        {"USB-D", -1, usbWide, 1, std::nullopt},
        {"WFM", 0, usbWide, std::nullopt, std::nullopt},
        {"usb", 0, usbWide, std::nullopt, std::nullopt},
    };
    for (const ResolveCase &c : cases) {
        const auto resolved = modes.Resolve(c.token, c.passband, c.current);
        // Comparing the two has_value results also covers the rows that expect no mode, and being
        // fatal it guards the reading of c.mode below.
        ASSERT_EQ(resolved.has_value(), c.mode.has_value()) << c.token << " " << c.passband;
        if (!resolved) continue;
        EXPECT_EQ(resolved->mode, *c.mode) << c.token << " " << c.passband;
        EXPECT_EQ(resolved->filter, c.filter) << c.token << " " << c.passband;
    }
}

// A width in the mode's name goes before the filter: "CW 500" reports 500 even with the 2.4 kHz
// filter chosen, while USB with filter 2 takes the filter's 500. PKTFM reports 0 although its
// filter 0 has a width.
TEST(HamlibModesTest, PassbandsReportedPerChoice) {
    const HamlibModes modes(Ft990Names());
    struct Case {
        int32_t mode;
        int32_t filter;
        const char *token;
        int passband;
    };
    for (const Case &c : std::vector<Case>{{1, 2, "USB", 500},
                                           {0, 1, "LSB", 2000},
                                           {3, 0, "CW", 500},
                                           {4, 3, "AM", 6000},
                                           {9, 3, "RTTYR", 250},
                                           {11, 0, "PKTFM", 0},
                                           {1, 7, "USB", 0}}) { // a filter without a name
        Channel vfo;
        vfo.mode = c.mode;
        vfo.filter = c.filter;
        ASSERT_NE(modes.ForChoice(c.mode), nullptr);
        EXPECT_EQ(modes.ForChoice(c.mode)->token, c.token);
        EXPECT_EQ(modes.PassbandOf(vfo), c.passband) << c.mode << "/" << c.filter;
    }
    // Twelve modes are numbered 0 to 11, so 12 is the first past the end. Numbers outside the list
    // give null, not a neighbouring choice.
    EXPECT_EQ(modes.ForChoice(12), nullptr);
    EXPECT_EQ(modes.ForChoice(-1), nullptr);
}

TEST(HamlibModesTest, Ft736NarrowChoicesByPassband) {
    const HamlibModes modes(Ft736Names());
    // Starts in FM, so the CW and USB rows cannot pass by merely keeping the current mode.
    const Channel fm{145000000, 4, 0, 0, false, false};
    const std::vector<ResolveCase> cases = {
        {"CW", 500, fm, 3, std::nullopt},
        {"CW", 2400, fm, 2, std::nullopt},
        {"CW", 0, fm, 2, std::nullopt},
        {"FM", 0, fm, 4, std::nullopt},
        {"FMN", 0, fm, 5, std::nullopt},
        {"USB", 9999, fm, 1, std::nullopt},
        {"AM", 0, fm, std::nullopt, std::nullopt},
        // Data modes the radio lacks, as the modes it uses for data.
        {"PKTUSB", 0, fm, 1, std::nullopt},
        {"PKTLSB", 0, fm, 0, std::nullopt},
        {"PKTFM", 0, fm, 4, std::nullopt},
    };
    for (const ResolveCase &c : cases) {
        const auto resolved = modes.Resolve(c.token, c.passband, c.current);
        ASSERT_EQ(resolved.has_value(), c.mode.has_value()) << c.token;
        if (!resolved) continue;
        EXPECT_EQ(resolved->mode, *c.mode) << c.token << " " << c.passband;
        // No row may bring a filter, since this radio's list of filters is empty.
        EXPECT_FALSE(resolved->filter.has_value());
    }
    // Hamlib's mode bits: USB 2, LSB 3, CW 1, FM 5, FMN 21; PKTLSB 10, PKTUSB
    // 11, PKTFM 12 served by LSB, USB and FM.
    EXPECT_EQ(modes.ModeMask(), (1u << 1) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 21) |
                                    (1u << 10) | (1u << 11) | (1u << 12));
    // servedAs names the mode that stands in for the one asked for, and is empty when the radio
    // has the mode itself.
    EXPECT_EQ(modes.Resolve("PKTUSB", 0, fm)->servedAs, "USB");
    EXPECT_EQ(modes.Resolve("USB", 0, fm)->servedAs, "");
}

} // namespace
} // namespace kovd
