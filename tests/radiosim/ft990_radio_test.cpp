/*
 * Checks the simulated FT-990 frame by frame and then its long status reply. The fixture loads a
 * state whose fields differ between the VFOs, and the tests pass frames to Receive and compare the
 * whole State, the description and the reply with what they expect. Settings act on the current
 * VFO, clarifier frames add to the offset already there, and the pacing frame affects later status
 * replies, so the order of frames on one radio matters. The last test covers SMeter alone.
 */
#include "tools/radiosim/ft990_radio.h"

#include "tests/radiosim/loads_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace radiosim {
namespace {

using namespace std::chrono_literals;

// A radio with distinct VFOs and one filled memory, so that a frame that
// lands on the wrong field or VFO changes something it should not.
class Ft990Test : public ::testing::Test {
protected:
    // The 5 ms is the length of one pacing step. The check is an EXPECT because ASSERT macros
    // return from the function, which GoogleTest cannot do in a constructor.
    Ft990Test() : radio(5ms) {
        EXPECT_TRUE(LoadsState(radio, "vfo a frequency 3500000 mode 2 filter 1 clarifier 0\n"
                                      "vfo b frequency 7050000 mode 0 filter 3 clarifier -20\n"
                                      "memory 7 frequency 21000000 mode 4\n"));
    }
    Ft990Radio radio;
};

// One frame with the single effect it may have. An empty change means the radio must leave its
// state as it was.
struct FrameCase {
    const char *name;
    Frame frame;
    std::function<void(Ft990State &)> change; // applied to the state before the frame
    const char *description;
};

void PrintTo(const FrameCase &c, std::ostream *os) { *os << c.name; }

class Ft990FrameTest : public Ft990Test, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(Ft990FrameTest, ChangesExactlyTheStateItNames) {
    const FrameCase &c = GetParam();
    // The expectation is a copy of the full state taken before the frame and then altered by the
    // case. Comparing whole states also catches a change to the other VFO, a memory channel or the
    // pacing.
    Ft990State expected = radio.State();
    c.change(expected);

    const FrameOutcome outcome = radio.Receive(c.frame);

    EXPECT_EQ(radio.State(), expected);
    EXPECT_EQ(outcome.description, c.description);
    EXPECT_FALSE(outcome.reply.has_value());
}

// Used both for frames that are refused and for accepted ones that alter nothing, such as the
// opening frames. The description tells the two apart.
const auto kNoChange = [](Ft990State &) {};

// Frequencies are BCD pairs, lowest first, in steps of 10 Hz: 00 95 41 01 reads backwards as 01 41
// 95 00, which is 14195000 Hz. A clarifier change is P2 times 100 plus P1, so 0x0C and 0x32 give
// 12 * 100 + 50 = 1250 Hz; P3 is FF for up and 00 for down, and P4 must be 81. Memory channels
// count from 0, so 0x59 is the last, 89, and 0x5A is ignored without being an unknown frame.
INSTANTIATE_TEST_SUITE_P(
    Frames, Ft990FrameTest,
    ::testing::Values(
        FrameCase{"frequency",
                  {0x00, 0x95, 0x41, 0x01, 0x0A},
                  [](Ft990State &s) { s.vfoA.frequency = 14195000; },
                  "set frequency 14.195000 MHz"},
        FrameCase{"frequency_10_hz_digits",
                  {0x12, 0x50, 0x70, 0x00, 0x0A},
                  [](Ft990State &s) { s.vfoA.frequency = 7050120; },
                  "set frequency 7.050120 MHz"},
        FrameCase{"frequency_all_digits",
                  {0x99, 0x99, 0x99, 0x99, 0x0A},
                  [](Ft990State &s) { s.vfoA.frequency = 999999990; },
                  "set frequency 999.999990 MHz"},
        FrameCase{"mode_in_p4",
                  {0x00, 0x00, 0x00, 0x05, 0x0C},
                  [](Ft990State &s) { s.vfoA.mode = 5; },
                  "set mode 5"},
        FrameCase{"filter_in_p4",
                  {0x00, 0x00, 0x00, 0x02, 0x8C},
                  [](Ft990State &s) { s.vfoA.filter = 2; },
                  "set filter 2"},
        FrameCase{"clarifier_up",
                  {0x32, 0x0C, 0xFF, 0x81, 0x09},
                  [](Ft990State &s) { s.vfoA.clarifier = 1250; },
                  "clarifier change +1250 Hz -> offset 1250 Hz"},
        FrameCase{"clarifier_down",
                  {0x32, 0x0C, 0x00, 0x81, 0x09},
                  [](Ft990State &s) { s.vfoA.clarifier = -1250; },
                  "clarifier change -1250 Hz -> offset -1250 Hz"},
        FrameCase{"clarifier_no_change",
                  {0x00, 0x00, 0x00, 0x81, 0x09},
                  kNoChange,
                  "clarifier change +0 Hz -> offset 0 Hz"},
        FrameCase{"pacing",
                  {0x00, 0x00, 0x00, 0x03, 0x0E},
                  [](Ft990State &s) { s.pacingSteps = 3; },
                  "pacing 3 steps (15 ms between status bytes)"},
        FrameCase{
            "first_opening_frame", {0x00, 0x00, 0x00, 0x00, 0x00}, kNoChange, "opening frame"},
        FrameCase{"third_opening_frame",
                  {0x00, 0x00, 0x00, 0x01, 0x04},
                  kNoChange,
                  "opening frame (opcode 04)"},
        FrameCase{"memory_write_first",
                  {0x00, 0x00, 0x00, 0x00, 0x03},
                  [](Ft990State &s) { s.memory[0] = s.vfoA; },
                  "memory write channel 0 <- 3.500000 MHz mode 2 filter 1 clarifier 0 Hz"},
        FrameCase{"memory_write_last",
                  {0x00, 0x00, 0x00, 0x59, 0x03},
                  [](Ft990State &s) { s.memory[89] = s.vfoA; },
                  "memory write channel 89 <- 3.500000 MHz mode 2 filter 1 clarifier 0 Hz"},
        FrameCase{"memory_write_beyond_last",
                  {0x00, 0x00, 0x00, 0x5A, 0x03},
                  kNoChange,
                  "memory write channel 90 ignored (channels are 0..89)"},
        FrameCase{"unknown_opcode",
                  {0x00, 0x00, 0x00, 0x00, 0x55},
                  kNoChange,
                  "unknown frame 00 00 00 00 55"},
        FrameCase{"mode_in_p1_is_not_the_ft990_layout",
                  {0x05, 0x00, 0x00, 0x00, 0x0C},
                  kNoChange,
                  "unknown frame 05 00 00 00 0C"},
        FrameCase{"frequency_not_bcd",
                  {0x0A, 0x00, 0x00, 0x00, 0x0A},
                  kNoChange,
                  "unknown frame 0A 00 00 00 0A"},
        FrameCase{"clarifier_without_81",
                  {0x32, 0x0C, 0xFF, 0x00, 0x09},
                  kNoChange,
                  "unknown frame 32 0C FF 00 09"},
        FrameCase{"clarifier_bad_sign",
                  {0x32, 0x0C, 0x01, 0x81, 0x09},
                  kNoChange,
                  "unknown frame 32 0C 01 81 09"},
        FrameCase{"status_request_with_parameter",
                  {0x00, 0x00, 0x00, 0x01, 0x10},
                  kNoChange,
                  "unknown frame 00 00 00 01 10"}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(Ft990Test, ClosingFrameEndsTheSessionWithoutReply) {
    const Ft990State before = radio.State();
    const FrameOutcome outcome = radio.Receive({0x00, 0x00, 0x00, 0x00, 0x80});
    // The radio only reports that the session ended. Its settings survive, so a later session
    // finds them as they were.
    EXPECT_TRUE(outcome.closing);
    EXPECT_FALSE(outcome.reply.has_value());
    EXPECT_EQ(radio.State(), before);
}

TEST_F(Ft990Test, FramesActOnVfoBWhenItIsCurrent) {
    // Loading this one line changes the current VFO and keeps the frequencies and offsets that the
    // fixture loaded, on which the checks below depend.
    ASSERT_TRUE(LoadsState(radio, "current-vfo b"));
    radio.Receive({0x00, 0x95, 0x41, 0x01, 0x0A});
    radio.Receive({0x32, 0x0C, 0xFF, 0x81, 0x09});
    radio.Receive({0x00, 0x00, 0x00, 0x07, 0x03});

    EXPECT_EQ(radio.State().vfoA.frequency, 3500000u);
    EXPECT_EQ(radio.State().vfoB.frequency, 14195000u);
    // The frame carries a change, not a new offset, so the fixture's -20 Hz remains in the sum:
    // 1230 Hz.
    EXPECT_EQ(radio.State().vfoB.clarifier, -20 + 1250);
    // Channel 7 held 21 MHz before, so equality shows that the write replaced it, with VFO B as
    // the source.
    EXPECT_EQ(radio.State().memory[7], radio.State().vfoB);
}

// The offsets a driver steps through, each frame carrying old minus new.
TEST_F(Ft990Test, ClarifierChangesFollowTheDriversDifferences) {
    struct Step {
        Frame frame;
        std::int32_t offset;
    };
    // The steps share one radio and must keep their order, since each starts from the offset the
    // last one left. From -9999 to 9999 the change is 19998: P2 is 0xC7 = 199 and P1 is 0x62 = 98.
    // In the last step 44 * 100 is added to 9949, which gives 14349.
    const Step steps[] = {
        {{0x32, 0x0C, 0xFF, 0x81, 0x09}, 1250},  // 0 -> 1250
        {{0x32, 0x0C, 0x00, 0x81, 0x09}, 0},     // 1250 -> 0
        {{0x63, 0x63, 0x00, 0x81, 0x09}, -9999}, // 0 -> -9999
        {{0x62, 0xC7, 0xFF, 0x81, 0x09}, 9999},  // -9999 -> 9999
        {{0x32, 0x00, 0x00, 0x81, 0x09}, 9949},  // 9999 -> 9949
        {{0x00, 0x2C, 0xFF, 0x81, 0x09}, 14349}, // P2 carries 44, the low byte of 300
    };
    for (const Step &step : steps) {
        radio.Receive(step.frame);
        EXPECT_EQ(radio.State().vfoA.clarifier, step.offset) << HexBytes(step.frame);
    }
}

TEST_F(Ft990Test, MemoryWriteCopiesEveryFieldOfTheCurrentVfo) {
    ASSERT_TRUE(LoadsState(
        radio, "vfo a frequency 14195000 mode 1 filter 2 clarifier -300 switch-a 1 switch-b 1"));
    // Every field of VFO A was set above to something other than the fixture's value, so a field
    // left out of the copy would differ from the VFO.
    radio.Receive({0x00, 0x00, 0x00, 0x07, 0x03});
    EXPECT_EQ(radio.State().memory[7], radio.State().vfoA);
    // The neighbouring channel is still blank, which rules out a write that is off by one.
    EXPECT_EQ(radio.State().memory[6], Ft990Channel{});
}

// Cuts one 16-byte block out of a status reply, past its five leading bytes. Block 0 is blank, 1
// and 2 are VFO A and B, and channel n is block n + 3. The index must not exceed 92 in a full
// reply, as nothing here checks the range.
std::vector<Byte> Block(const std::vector<Byte> &reply, std::size_t index) {
    const auto start = reply.begin() + 5 + static_cast<std::ptrdiff_t>(index * 16);
    return {start, start + 16};
}

TEST_F(Ft990Test, StatusReplyCarriesBothVfosAndEveryChannelInTheirForms) {
    // The line for memory 7 clears what the fixture stored there. Without it the loop over
    // channels 1 to 88 would find a block that is not zero.
    ASSERT_TRUE(LoadsState(
        radio, "vfo a frequency 14195990 mode 1 filter 0 clarifier 300 switch-a 1 switch-b 0\n"
               "vfo b frequency 7050120 mode 3 filter 2 clarifier -300 switch-a 0 switch-b 1\n"
               "memory 0 frequency 14195000 mode 1 filter 0 clarifier 300 switch-a 1\n"
               "memory 7 frequency 0 mode 0\n"
               "memory 89 frequency 29999999 mode 5 filter 1 clarifier -1 switch-b 1\n"));
    const FrameOutcome outcome = radio.Receive({0x00, 0x00, 0x00, 0x00, 0x10});
    ASSERT_TRUE(outcome.reply.has_value());
    const std::vector<Byte> &reply = outcome.reply->bytes;
    // Five leading bytes and 93 blocks of 16: 5 + 1488 = 1493. The check must stop the test,
    // because the blocks below are read at fixed offsets.
    ASSERT_EQ(reply.size(), 1493u);

    const std::vector<Byte> zeros(16, 0);
    EXPECT_EQ(std::vector<Byte>(reply.begin(), reply.begin() + 5), std::vector<Byte>(5, 0));
    EXPECT_EQ(Block(reply, 0), zeros);
    // VFO blocks: whole kilohertz in BCD, lowest pair first.
    EXPECT_EQ(Block(reply, 1), (std::vector<Byte>{0x00, 0x95, 0x41, 0x01, 0x01, 0x01, 0x2C, 0x01,
                                                  0x00, 0, 0, 0, 0, 0, 0, 0}));
    // 7050120 Hz loses its last 120 Hz and becomes 7050 kHz. The fifth byte holds the switches,
    // switch-a as 1 and switch-b as 2. The offset follows high byte first, -300 being FE D4 in
    // two's complement, then mode 3 and filter 2.
    EXPECT_EQ(Block(reply, 2), (std::vector<Byte>{0x00, 0x50, 0x70, 0x00, 0x02, 0xFE, 0xD4, 0x03,
                                                  0x02, 0, 0, 0, 0, 0, 0, 0}));
    // Memory blocks: binary count of 10 Hz steps, least significant first.
    EXPECT_EQ(Block(reply, 3), (std::vector<Byte>{0x00, 0xEC, 0xA8, 0x15, 0x01, 0x01, 0x2C, 0x01,
                                                  0x00, 0, 0, 0, 0, 0, 0, 0}));
    // Channel 89 is block 92, the last. 29999999 Hz is cut to 2999999 steps of 10 Hz, which is
    // 0x2DC6BF and is sent as BF C6 2D. An offset of -1 fills both of its bytes with FF.
    EXPECT_EQ(Block(reply, 92), (std::vector<Byte>{0x00, 0xBF, 0xC6, 0x2D, 0x02, 0xFF, 0xFF, 0x05,
                                                   0x01, 0, 0, 0, 0, 0, 0, 0}));
    for (std::size_t channel = 1; channel < 89; ++channel)
        EXPECT_EQ(Block(reply, channel + 3), zeros) << "channel " << channel;
    EXPECT_EQ(outcome.description, "status request");
    EXPECT_EQ(outcome.reply->request, "status request");
}

TEST_F(Ft990Test, StatusReplyPausesAsThePacingFrameAsked) {
    EXPECT_EQ(radio.Receive({0x00, 0x00, 0x00, 0x00, 0x10}).reply->pauseBetweenBytes, 0ms);
    radio.Receive({0x00, 0x00, 0x00, 0x02, 0x0E});
    // Two steps of 5 ms each give 10 ms. The pause was 0 before because no pacing frame had
    // arrived.
    EXPECT_EQ(radio.Receive({0x00, 0x00, 0x00, 0x00, 0x10}).reply->pauseBetweenBytes, 10ms);

    Ft990Radio fast(0ms);
    fast.Receive({0x00, 0x00, 0x00, 0x02, 0x0E});
    // With a step length of zero the same pacing frame is accepted but asks for no pause, which is
    // what the process tests rely on.
    EXPECT_EQ(fast.Receive({0x00, 0x00, 0x00, 0x00, 0x10}).reply->pauseBetweenBytes, 0ms);
}

TEST_F(Ft990Test, SMeterReplyCarriesTheReadingInItsFourthByte) {
    ASSERT_TRUE(LoadsState(radio, "smeter 128"));
    const FrameOutcome outcome = radio.Receive({0x00, 0x00, 0x00, 0x00, 0xF7});
    ASSERT_TRUE(outcome.reply.has_value());
    // A reading of 128 sets the top bit, so a reading treated as a signed byte on the way would
    // show here.
    EXPECT_EQ(outcome.reply->bytes, (std::vector<Byte>{0x00, 0x00, 0x00, 128, 0xF7}));
    EXPECT_EQ(outcome.reply->pauseBetweenBytes, 0ms);
    EXPECT_EQ(outcome.description, "S-meter request, reading 128");
}

// Take hands out the present reading and then moves on by the step. A move past 0 or 255 is
// reflected at that end and the step changes sign.
TEST(SMeterTest, SweepTurnsBackAtBothEnds) {
    struct Case {
        int reading;
        int step;
        std::vector<int> readings;
    };
    // From 250 in steps of 3, the move from 253 would reach 256; it is folded back to 510 - 256 =
    // 254, and the next reading is 251. From 2 with step -5, the move to -3 becomes 3 and the
    // readings then rise. A step of 0 holds the reading.
    const Case cases[] = {
        {100, 0, {100, 100, 100}},
        {250, 3, {250, 253, 254, 251}},
        {2, -5, {2, 3, 8, 13}},
        {0, 255, {0, 255, 0, 255}},
    };
    for (const Case &c : cases) {
        SMeter meter{c.reading, c.step};
        std::vector<int> taken;
        for (std::size_t i = 0; i < c.readings.size(); ++i)
            taken.push_back(meter.Take());
        EXPECT_EQ(taken, c.readings) << "from " << c.reading << " step " << c.step;
    }
}

} // namespace
} // namespace radiosim
