/*
 * Checks how the simulated FT-736R answers five-byte frames. A test may load a state text, then
 * passes frames to Receive and looks at the State left behind and at the FrameOutcome, whose
 * description, optional reply and closing flag say what the radio made of the frame. The
 * parameterised cases cover the frequency code; the other tests cover refused frames, mode,
 * session frames and the S-meter.
 */
#include "tools/radiosim/ft736r_radio.h"

#include "tests/radiosim/loads_state.h"

#include <gtest/gtest.h>

namespace radiosim {
namespace {

struct FrequencyCase {
    Frame frame;
    std::uint32_t hertz;
};

class Ft736rFrequencyTest : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(Ft736rFrequencyTest, DecodesBinaryDigitGroupsOnBothSidesOf1000MHz) {
    Ft736rRadio radio;
    // A new radio already stands at 145 MHz, the first case's answer. Moving it to 50 MHz first
    // means an ignored frame cannot pass.
    ASSERT_TRUE(LoadsState(radio, "frequency 50000000"));
    const FrameOutcome outcome = radio.Receive(GetParam().frame);
    EXPECT_EQ(radio.State().frequency, GetParam().hertz) << HexBytes(GetParam().frame);
    EXPECT_EQ(outcome.description, "set frequency " + FormatMegahertz(GetParam().hertz));
}

// Each of the first four bytes is a binary number of two decimal digits, lowest pair first, in
// steps of 10 Hz: 0x32 and 0x0E are 50 and 14, so 14 50 00 00 gives 145 MHz. From 1000 MHz the top
// byte is raised by 63: 0xC0 is 192, 192 - 63 = 129, and with 0x3D = 61 the result is 1296.1 MHz.
INSTANTIATE_TEST_SUITE_P(
    Frames, Ft736rFrequencyTest,
    ::testing::Values(FrequencyCase{{0x00, 0x00, 0x32, 0x0E, 0x0A}, 145000000},
                      FrequencyCase{{0x00, 0x5A, 0x2B, 0x0E, 0x0A}, 144390000},
                      FrequencyCase{{0x00, 0x32, 0x5C, 0x2B, 0x0A}, 439250000},
                      FrequencyCase{{0x63, 0x63, 0x63, 0x63, 0x0A}, 999999990},
                      FrequencyCase{{0x00, 0x00, 0x00, 0xA3, 0x0A}, 1000000000},
                      FrequencyCase{{0x00, 0x00, 0x3D, 0xC0, 0x0A}, 1296100000},
                      FrequencyCase{{0x63, 0x63, 0x63, 0xC0, 0x0A}, 1299999990}),
    [](const ::testing::TestParamInfo<FrequencyCase> &row) {
        return std::to_string(row.param.hertz) + "Hz";
    });

TEST(Ft736rTest, FramesOutsideItsFormsAreUnknownAndChangeNothing) {
    const Frame frames[] = {
        {0x00, 0x00, 0x00, 0x64, 0x0A}, // top group 100..162 has no meaning
        {0x00, 0x00, 0x00, 0xC1, 0x0A}, // beyond 1299 MHz
        {0x64, 0x00, 0x00, 0x00, 0x0A}, // a group above 99
        {0x00, 0x00, 0x00, 0x04, 0x0C}, // the FT-990's mode layout
        {0x00, 0x00, 0x00, 0x00, 0x10}, // the FT-990's status request
        {0x00, 0x00, 0x00, 0x01, 0x0E}, // the FT-990's pacing frame
    };
    for (const Frame &frame : frames) {
        // Each frame meets a new radio, so a change made by one cannot hide in the starting state
        // of the next.
        Ft736rRadio radio;
        const Ft736rState before = radio.State();
        const FrameOutcome outcome = radio.Receive(frame);
        EXPECT_EQ(radio.State(), before) << HexBytes(frame);
        EXPECT_EQ(outcome.description, "unknown frame " + HexBytes(frame));
        EXPECT_FALSE(outcome.reply.has_value()) << HexBytes(frame);
    }
}

TEST(Ft736rTest, ModeTravelsInP1) {
    Ft736rRadio radio;
    const FrameOutcome outcome = radio.Receive({0x02, 0x00, 0x00, 0x00, 0x0C});
    // P1 is the frame's first byte. The FT-990 form, with the mode in the fourth, is refused in
    // the test above.
    EXPECT_EQ(radio.State().mode, 2);
    EXPECT_EQ(radio.State().frequency, 145000000u);
    EXPECT_EQ(outcome.description, "set mode 2");
}

TEST(Ft736rTest, OpeningAndClosingFramesAreAccepted) {
    Ft736rRadio radio;
    EXPECT_EQ(radio.Receive({0, 0, 0, 0, 0x00}).description, "opening frame");
    EXPECT_EQ(radio.Receive({0, 0, 0, 0, 0x88}).description, "opening frame (opcode 88)");
    const FrameOutcome closing = radio.Receive({0, 0, 0, 0, 0x80});
    EXPECT_TRUE(closing.closing);
    EXPECT_EQ(closing.description, "closing frame");
    // One radio took all three frames, and its state still equals the default one.
    EXPECT_EQ(radio.State(), Ft736rState{});
}

TEST(Ft736rTest, SMeterReplyCarriesTheReadingInItsFourthByte) {
    Ft736rRadio radio;
    ASSERT_TRUE(LoadsState(radio, "smeter 255"));
    const FrameOutcome outcome = radio.Receive({0, 0, 0, 0, 0xF7});
    ASSERT_TRUE(outcome.reply.has_value());
    // The reading fills the fourth byte and the request's opcode closes the reply. 255 uses all
    // eight bits, so a narrower or signed reading would show.
    EXPECT_EQ(outcome.reply->bytes, (std::vector<Byte>{0x00, 0x00, 0x00, 0xFF, 0xF7}));
    EXPECT_EQ(outcome.description, "S-meter request, reading 255");
}

} // namespace
} // namespace radiosim
