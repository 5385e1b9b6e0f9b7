/*
 * Checks the text form of a simulated radio's state in both directions: seed text is loaded into a
 * radio, the radio writes its own text, and a second radio that loads this text must end up equal
 * to the first. State can also come from received frames, and the text must carry that too. The
 * remaining tests cover refusals, where LoadState returns an error with a line number and a
 * message, and what the radio holds afterwards.
 */
#include "tools/radiosim/ft736r_radio.h"
#include "tools/radiosim/ft990_radio.h"

#include "tests/radiosim/loads_state.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace radiosim {
namespace {

TEST(StateTextTest, Ft990SeedSetsWhatItNamesAndSurvivesTheRoundTrip) {
    Ft990Radio radio;
    ASSERT_TRUE(LoadsState(
        radio, "# a contest station\n"
               "\n"
               "radio ft990\n"
               "vfo a frequency 14195000 mode 1 filter 0 clarifier 300 switch-a 1 switch-b 0\n"
               "vfo b   mode 3   # only the mode\n"
               "memory 5 frequency 7050000 mode 0 clarifier -300 switch-b 1\n"
               "current-vfo B\n"
               "pacing 2\n"
               "smeter 128 step -3\n"));
    const Ft990State &s = radio.State();
    EXPECT_EQ(s.vfoA, (Ft990Channel{14195000, 1, 0, 300, true, false}));
    // The vfo b line names only a mode, so its other fields stay as in a fresh radio, and the #
    // comment at its end is ignored.
    EXPECT_EQ(s.vfoB, (Ft990Channel{7050000, 3, 0, 0, false, false})); // default frequency kept
    EXPECT_EQ(s.memory[5], (Ft990Channel{7050000, 0, 0, -300, false, true}));
    // The VFO letter is accepted in either case: B here and b in a later test both give 1.
    EXPECT_EQ(s.currentVfo, 1);
    EXPECT_EQ(s.pacingSteps, 2);
    // The meter is held apart from State(), so comparing states does not cover it and the copy's
    // meter needs checks of its own.
    EXPECT_EQ(radio.Meter().reading, 128);
    EXPECT_EQ(radio.Meter().step, -3);

    Ft990Radio copy(std::chrono::milliseconds(0));
    ASSERT_TRUE(LoadsState(copy, radio.StateText()));
    EXPECT_EQ(copy.State(), radio.State());
    EXPECT_EQ(copy.Meter().reading, 128);
    EXPECT_EQ(copy.Meter().step, -3);
    EXPECT_EQ(copy.StateText(), radio.StateText());
}

TEST(StateTextTest, StateTextFollowsTheFramesReceived) {
    Ft990Radio radio;
    radio.Receive({0x00, 0x00, 0x00, 0x01, 0x0E});
    // The expected 7050120 Hz is in these bytes as decimal digits, lowest pair first, in units of
    // 10 Hz: read backwards, 00 70 50 12 is 705012 tens.
    radio.Receive({0x12, 0x50, 0x70, 0x00, 0x0A});
    // 0x0C is 12 and 0x32 is 50, so 12 * 100 + 50 gives the 1250 of the expected clarifier.
    radio.Receive({0x32, 0x0C, 0x00, 0x81, 0x09});
    // 0x59 is 89, the memory checked below. The frame comes last because that memory must hold
    // what the earlier frames set.
    radio.Receive({0x00, 0x00, 0x00, 0x59, 0x03});

    Ft990Radio copy;
    ASSERT_TRUE(LoadsState(copy, radio.StateText()));
    EXPECT_EQ(copy.State(), radio.State());
    EXPECT_EQ(copy.State().memory[89].frequency, 7050120u);
    EXPECT_EQ(copy.State().memory[89].clarifier, -1250);
}

TEST(StateTextTest, Ft736rSeedRoundTrip) {
    Ft736rRadio radio;
    ASSERT_TRUE(LoadsState(radio, "radio ft736r\nfrequency 1296100000 mode 2\nsmeter 7\n"));
    EXPECT_EQ(radio.State(), (Ft736rState{1296100000, 2}));
    EXPECT_EQ(radio.Meter().reading, 7);

    Ft736rRadio copy;
    ASSERT_TRUE(LoadsState(copy, radio.StateText()));
    EXPECT_EQ(copy.State(), radio.State());
    EXPECT_EQ(copy.StateText(), radio.StateText());
}

struct ErrorCase {
    const char *text;
    int line;
    const char *message;
};

class Ft990SeedErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Ft990SeedErrorTest, NamesTheLineAndTheFault) {
    Ft990Radio radio;
    const std::optional<StateTextError> error = radio.LoadState(GetParam().text);
    // This must be an ASSERT, because error is dereferenced below.
    ASSERT_TRUE(error.has_value()) << "accepted: " << GetParam().text;
    EXPECT_EQ(error->line, GetParam().line);
    EXPECT_EQ(error->message, GetParam().message);
    EXPECT_EQ(error->Text(), "line " + std::to_string(GetParam().line) + ": " + GetParam().message);
}

// Several rows sit one past a limit, such as memory 90, mode 256 and frequency 1000000000. "-1" is
// read as a number and fails on range, while "+-5" and "1x" fail as numbers.
INSTANTIATE_TEST_SUITE_P(
    Faults, Ft990SeedErrorTest,
    ::testing::Values(
        ErrorCase{"vfo a frequency", 1, "'frequency' needs a value after it"},
        ErrorCase{"# comment\n\nvfo c mode 1", 3, "vfo 'c' is neither a nor b"},
        ErrorCase{"memory 90 mode 1", 1, "memory 90 is out of range 0..89"},
        ErrorCase{"memory -1 mode 1", 1, "memory -1 is out of range 0..89"},
        ErrorCase{"vfo a mode 256", 1, "mode 256 is out of range 0..255"},
        ErrorCase{"vfo a frequency 1000000000", 1,
                  "frequency 1000000000 is out of range 0..999999999"},
        ErrorCase{"vfo a mode 1x", 1, "mode '1x' is not a whole number"},
        ErrorCase{"vfo a mode +-5", 1, "mode '+-5' is not a whole number"},
        ErrorCase{"vfo a switch-a 2", 1, "switch-a 2 is out of range 0..1"},
        ErrorCase{"vfo a freq 100", 1,
                  "unknown field 'freq' (known here: frequency, mode, filter, clarifier, "
                  "switch-a, switch-b)"},
        ErrorCase{"vfo a mode 1 mode 2", 1, "'mode' is given twice"},
        ErrorCase{"pacing 1 mode 2", 1, "unknown field 'mode' (known here: pacing)"},
        ErrorCase{"smeter 10 speed 3", 1, "unknown field 'speed' (known here: smeter, step)"},
        ErrorCase{"smeter 256", 1, "smeter 256 is out of range 0..255"},
        ErrorCase{"vfo a mode 1\nradio ft736r", 2,
                  "this state is for radio 'ft736r', but the simulated radio is 'ft990'"},
        ErrorCase{"frequency 14195000", 1,
                  "unknown statement 'frequency' (known: radio, smeter, vfo, memory, "
                  "current-vfo, pacing)"}),
    [](const ::testing::TestParamInfo<ErrorCase> &row) {
        // The index keeps names unique even if two messages shorten to the same words. Row 2
        // becomes 2_Memory90IsOutOfRange0_89.
        return testsupport::CaseName(row.index, row.param.message);
    });

TEST(StateTextTest, ARefusedTextKeepsTheStatementsBeforeTheBadLine) {
    Ft990Radio radio;
    const std::optional<StateTextError> error =
        radio.LoadState("vfo a mode 3\ncurrent-vfo b\nmemory 95 mode 1\nvfo b mode 4\n");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->line, 3);
    EXPECT_EQ(radio.State().vfoA.mode, 3);
    EXPECT_EQ(radio.State().currentVfo, 1);
    EXPECT_EQ(radio.State().vfoB.mode, 0); // after the bad line: not applied

    // A line cut short or with a key twice is refused before anything loads.
    Ft990Radio other;
    // The incomplete second line keeps even the valid first line from loading, unlike the range
    // fault above, which let the lines before it take effect.
    EXPECT_TRUE(other.LoadState("vfo a mode 3\nvfo b mode").has_value());
    EXPECT_EQ(other.State(), Ft990State{});
}

TEST(Ft736rSeedErrorTest, RejectsFrequenciesBeyondTheRadiosRange) {
    Ft736rRadio radio;
    EXPECT_TRUE(radio.LoadState("frequency 1300000000").has_value());
    EXPECT_TRUE(radio.LoadState("vfo a frequency 145000000").has_value());
    // The highest accepted frequency is one below the refused 1300000000. The fields may come in
    // either order, and the same radio still loads after two refusals.
    EXPECT_TRUE(LoadsState(radio, "mode 3 frequency 1299999999"));
    EXPECT_EQ(radio.State(), (Ft736rState{1299999999, 3}));
}

} // namespace
} // namespace radiosim
