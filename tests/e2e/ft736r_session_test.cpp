// kov_ft73 against a simulated FT-736R: the frames of a whole session and
// the host's frequency and mode arriving in the radio.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/end_to_end_test.h"
#include "tests/support/judged_run.h"

namespace e2e {
namespace {

using Ft736rEndToEnd = EndToEndTest;

TEST_F(Ft736rEndToEnd, EveryCallPutsExactlyItsFramesOnTheWireAndTheRadioFollows) {
    // The whole session sits inside the first lambda, so a repeated run starts with a radio, a
    // module and a record of its own.
    RunJudgedByTheRadio(
        [&] {
            constexpr int kPort = 21;
            ASSERT_TRUE(StartRadio("ft736r", kPort, {}));
            LoadedModule ft73(KOV_FT73_MODULE_PATH);
            ASSERT_TRUE(ft73.Loaded()) << ft73.Error();

            Ft736TransceiverRecord record{};
            uint32_t handle = 0;
            ASSERT_EQ(ft73.Open(&handle, kPort, &record), 1u);
            EXPECT_EQ(ft73.GetLastError(), 0u);
            const Ft736TransceiverRecord openRecord = record;
            // An odd start value shows whether QueryStatus writes the VFO: kov_ft73 leaves it
            // alone, so 0xEE must still stand after the second query.
            uint8_t vfo = 0xEE;
            EXPECT_EQ(ft73.QueryStatus(handle, &vfo, &record), 1u);
            // 145,000,000 Hz is 14,500,000 steps of 10 Hz; the digit pairs 14 50 00 00 go out
            // lowest first, each as plain binary, hence 00 00 32 0E.
            EXPECT_EQ(ft73.SetFrequency(handle, 145000000), 1u);
            // From 1000 MHz up the top byte jumps to 163 and beyond.
            EXPECT_EQ(ft73.SetFrequency(handle, 1296100000), 1u);
            EXPECT_EQ(ft73.SetMode(handle, 4), 1u);
            // Items and calls that the FT-736R does not offer send nothing.
            EXPECT_EQ(ft73.SetFilter(handle, 1), 1u);
            EXPECT_EQ(ft73.SetClarifier(handle, ITEM_CLARIFIER_A, 1250), 1u);
            EXPECT_EQ(ft73.SetClarifier(handle, ITEM_CLARIFIER_B, 0), 1u);
            // SetMemory is the one call here that reports 0; the filter and clarifier calls report
            // 1 although they put nothing on the wire either.
            EXPECT_EQ(ft73.SetMemory(handle, 5, &record), 0u);
            EXPECT_EQ(ft73.QuerySMeter(handle), SMeterValue(100));

            EXPECT_EQ(ft73.QueryStatus(handle, &vfo, &record), 1u);
            EXPECT_EQ(vfo, 0xEE);
            // The second status must equal the record from Open with only the new frequency and
            // mode laid over it, so the filter and clarifier values handed to the driver may leave
            // no mark.
            Ft736TransceiverRecord expected = openRecord;
            expected.Frequency.Value = 1296100000;
            expected.Mode.Value = 4;
            EXPECT_TRUE(SameRecord(record, expected));
            EXPECT_EQ(ft73.Close(handle), 1u);
            EXPECT_EQ(ft73.GetLastError(), 0u);

            ASSERT_EQ(Radio().Finish(), 0);
            // 1,296,100,000 Hz gives the pairs 129 61 00 00: 129 goes out as 129 + 63 = 192, or
            // C0, and 61 as 3D. Neither QueryStatus adds a frame, which the exact list proves.
            const std::vector<std::string> expectedTraffic = {"<- 00 00 00 00 00",
                                                              "<- 00 00 00 00 88",
                                                              "<- 00 00 32 0E 0A",
                                                              "<- 00 00 3D C0 0A",
                                                              "<- 04 00 00 00 0C",
                                                              "<- 00 00 00 00 F7",
                                                              "-> S-meter request, 5 bytes sent",
                                                              "<- 00 00 00 00 80"};
            EXPECT_EQ(Radio().Traffic(), expectedTraffic);
            const RadioState state = Radio().State();
            EXPECT_EQ(state.Number("frequency", "", "frequency"), 1296100000);
            EXPECT_EQ(state.Number("frequency", "", "mode"), 4);
        },
        [&] { return HeldUpForAReadTimeOut(Radio(), kNoMargin); });
}

TEST_F(Ft736rEndToEnd, FrequencyReachesTheRadioIn10HzSteps) {
    RunJudgedByTheRadio(
        [&] {
            constexpr int kPort = 22;
            // The seeded frequency and mode differ from those set below, so the final state cannot
            // pass by merely keeping its start values.
            ASSERT_TRUE(StartRadio("ft736r", kPort, {}, "frequency 50000000 mode 0\n"));
            LoadedModule ft73(KOV_FT73_MODULE_PATH);
            ASSERT_TRUE(ft73.Loaded()) << ft73.Error();

            Ft736TransceiverRecord record{};
            uint32_t handle = 0;
            ASSERT_EQ(ft73.Open(&handle, kPort, &record), 1u);
            // 439,250,009 Hz lies 9 Hz above a step: the radio must end at 439,250,000, where
            // rounding to the nearest step would give 439,250,010.
            EXPECT_EQ(ft73.SetFrequency(handle, 439250009), 1u);
            EXPECT_EQ(ft73.SetMode(handle, 5), 1u);
            EXPECT_EQ(ft73.QueryFrequency(handle), 439250009)
                << "the driver keeps the value it was given";
            EXPECT_EQ(ft73.QueryMode(handle), 5);
            EXPECT_EQ(ft73.Close(handle), 1u);

            ASSERT_EQ(Radio().Finish(), 0);
            const RadioState state = Radio().State();
            EXPECT_EQ(state.Number("frequency", "", "frequency"), 439250000);
            EXPECT_EQ(state.Number("frequency", "", "mode"), 5);
        },
        [&] { return HeldUpForAReadTimeOut(Radio(), kNoMargin); });
}

} // namespace
} // namespace e2e
