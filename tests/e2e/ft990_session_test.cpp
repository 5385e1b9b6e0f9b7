// kov_ft99 against a simulated FT-990: the frames of a whole session, the
// status download into both VFO copies and the memory channels, and the
// host's settings arriving in the radio.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/end_to_end_test.h"
#include "tests/support/judged_run.h"

namespace e2e {
namespace {

using Ft990EndToEnd = EndToEndTest;
using Frames = std::vector<std::string>;

// What Open puts on the wire by itself; tests that compare the whole traffic copy this list and
// append the frames of the later calls.
const Frames kOpenFrames = {"<- 00 00 00 00 00", "<- 00 00 00 01 0E", "<- 00 00 00 01 04"};

TEST_F(Ft990EndToEnd, EveryCallPutsExactlyItsFramesOnTheWire) {
    RunJudgedByTheRadio(
        [&] {
            constexpr int kPort = 11;
            ASSERT_TRUE(StartRadio("ft990", kPort, kNoPacingPause));
            LoadedModule ft99(KOV_FT99_MODULE_PATH);
            ASSERT_TRUE(ft99.Loaded()) << ft99.Error();

            Ft990TransceiverRecord record{};
            uint32_t handle = 0;
            ASSERT_EQ(ft99.Open(&handle, kPort, &record), 1u);
            EXPECT_EQ(ft99.GetLastError(), 0u);
            uint8_t vfo = 0;
            // The first QueryStatus after Open sends the status request and downloads; the second
            // is answered from the driver's copy, so the list below holds a single request.
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            // 14,195,000 Hz is 1,419,500 steps of 10 Hz; written as 01 41 95 00 and sent lowest
            // pair first it gives 00 95 41 01, the decimal digits standing as hex digits, unlike
            // the binary pairs of the FT-736R.
            EXPECT_EQ(ft99.SetFrequency(handle, 14195000), 1u);
            EXPECT_EQ(ft99.SetMode(handle, 2), 1u);
            EXPECT_EQ(ft99.SetFilter(handle, 1), 1u);
            EXPECT_EQ(ft99.QueryFrequency(handle), 14195000);
            // From the downloaded offset 0 to 1250 and back: the change travels as
            // stored minus new, its sign in P3.
            EXPECT_EQ(ft99.SetClarifier(handle, ITEM_CLARIFIER_A, 1250), 1u);
            // The first change is 0 - 1250 = -1250: size 1250 as 50 and 12 (32 0C), sign FF. This
            // one is 1250 - 0 = 1250, the same size with sign 00. Both items use the same kind of
            // frame.
            EXPECT_EQ(ft99.SetClarifier(handle, ITEM_CLARIFIER_B, 0), 1u);
            // The channel number travels unconverted: 89 is 59 in hex.
            EXPECT_EQ(ft99.SetMemory(handle, 89, &record), 1u);
            EXPECT_EQ(ft99.QuerySMeter(handle), SMeterValue(100));
            EXPECT_EQ(ft99.Close(handle), 1u);
            EXPECT_EQ(ft99.GetLastError(), 0u);

            ASSERT_EQ(Radio().Finish(), 0);
            Frames expected = kOpenFrames;
            expected.insert(expected.end(),
                            {"<- 00 00 00 00 10", "-> status request, 1493 bytes sent",
                             "<- 00 95 41 01 0A", "<- 00 00 00 02 0C", "<- 00 00 00 01 8C",
                             "<- 32 0C FF 81 09", "<- 32 0C 00 81 09", "<- 00 00 00 59 03",
                             "<- 00 00 00 00 F7", "-> S-meter request, 5 bytes sent",
                             "<- 00 00 00 00 80"});
            EXPECT_EQ(Radio().Traffic(), expected);
        },
        [&] { return HeldUpForAReadTimeOut(Radio(), kNoMargin); });
}

// Distinct VFOs, a negative clarifier, both switches, and channels at both
// ends of the memory; VFO frequencies in whole kHz, as the VFO blocks carry.
const RadioChannel kVfoA{14195000, 1, 2, 300, 1, 0};
// The values run frequency, mode, filter, clarifier, switch A, switch B. B differs from A in all
// six, so a copy filled from the wrong VFO block shows whichever field is compared.
const RadioChannel kVfoB{7050000, 0, 1, -1250, 0, 1};

TEST_F(Ft990EndToEnd, StatusDownloadFillsBothVfoCopiesAndTheMemoryChannels) {
    RunJudgedByTheRadio(
        [&] {
            constexpr int kPort = 12;
            ASSERT_TRUE(StartRadio("ft990", kPort, kNoPacingPause,
                                   Ft990Seed({{"vfo a", kVfoA},
                                              {"vfo b", kVfoB},
                                              {"memory 0", {3573000, 2, 3, 0, 1, 1}},
                                              {"memory 5", {21074125, 5, 0, -9999, 0, 1}},
                                              {"memory 89", {29999990, 11, 1, 9999, 1, 0}}})));
            LoadedModule ft99(KOV_FT99_MODULE_PATH);
            ASSERT_TRUE(ft99.Loaded()) << ft99.Error();

            Ft990TransceiverRecord record{};
            uint32_t handle = 0;
            ASSERT_EQ(ft99.Open(&handle, kPort, &record), 1u);
            // The record from Open carries the driver's fixed content, so the expected copies
            // start from it and only the channel values and the VFO number are laid over.
            const Ft990TransceiverRecord openRecord = record;

            Ft990TransceiverRecord vfoA = openRecord;
            StoreChannel(vfoA, kVfoA);
            Ft990TransceiverRecord vfoB = openRecord;
            StoreChannel(vfoB, kVfoB);
            vfoB.Vfo.Value = 1;

            uint8_t vfo = 0xEE;
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            EXPECT_EQ(vfo, 0xEE) << "the downloading call chooses no VFO";
            EXPECT_TRUE(SameRecord(record, vfoA))
                << "the first status is VFO A's " << ChannelOf(record);

            // From the second call on, record.Vfo.Value is an input: it names the copy to return,
            // and the same number comes back in vfo.
            record.Vfo.Value = 0;
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            EXPECT_EQ(vfo, 0);
            EXPECT_TRUE(SameRecord(record, vfoA)) << ChannelOf(record);

            record.Vfo.Value = 1;
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            EXPECT_EQ(vfo, 1);
            EXPECT_TRUE(SameRecord(record, vfoB)) << ChannelOf(record);
            EXPECT_EQ(ft99.QueryFrequency(handle), kVfoB.frequency)
                << "items follow the chosen VFO";

            // Back to A after B: this would fail if serving one copy had overwritten the other.
            record.Vfo.Value = 0;
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            EXPECT_TRUE(SameRecord(record, vfoA)) << ChannelOf(record);

            // Memory frequencies come in 10 Hz steps: 21,074,125 Hz reads back as
            // 21,074,120 Hz.
            const struct {
                uint32_t channel;
                RadioChannel expected;
            } kChannels[] = {{0, {3573000, 2, 3, 0, 1, 1}},
                             {5, {21074120, 5, 0, -9999, 0, 1}},
                             {42, {}},
                             {89, {29999990, 11, 1, 9999, 1, 0}}};
            // The list covers both ends of the memory, a channel between them with a rounded
            // frequency and a large negative offset, and channel 42, which was not seeded and must
            // read as an empty channel.
            for (const auto &c : kChannels) {
                Ft990TransceiverRecord channel{};
                EXPECT_EQ(ft99.QueryMemory(handle, c.channel, &channel), 1u);
                EXPECT_EQ(ChannelOf(channel), c.expected) << "channel " << c.channel;
            }
            EXPECT_EQ(ft99.Close(handle), 1u);

            ASSERT_EQ(Radio().Finish(), 0);
            Frames expected = kOpenFrames;
            // Four status queries and four memory queries cost one request: after the download
            // they are answered from the driver's copies.
            expected.insert(
                expected.end(),
                {"<- 00 00 00 00 10", "-> status request, 1493 bytes sent", "<- 00 00 00 00 80"});
            EXPECT_EQ(Radio().Traffic(), expected) << "one status request per open";
        },
        [&] { return HeldUpForAReadTimeOut(Radio(), kNoMargin); });
}

TEST_F(Ft990EndToEnd, ValuesSetByTheHostReachTheRadio) {
    RunJudgedByTheRadio(
        [&] {
            constexpr int kPort = 13;
            // Channel 7 starts with another frequency, mode, filter and clarifier than the ones
            // written later, so a memory write that does not land cannot go unnoticed.
            const RadioChannel kOldChannel7{10125000, 3, 0, 50, 0, 0};
            ASSERT_TRUE(StartRadio(
                "ft990", kPort, kNoPacingPause,
                Ft990Seed({{"vfo a", kVfoA}, {"vfo b", kVfoB}, {"memory 7", kOldChannel7}})));
            LoadedModule ft99(KOV_FT99_MODULE_PATH);
            ASSERT_TRUE(ft99.Loaded()) << ft99.Error();

            Ft990TransceiverRecord record{};
            uint32_t handle = 0;
            ASSERT_EQ(ft99.Open(&handle, kPort, &record), 1u);
            uint8_t vfo = 0;
            // The download has to come before the clarifier calls, as it gives the driver the
            // radio's starting offset of 300.
            ASSERT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            EXPECT_EQ(ft99.SetFrequency(handle, 21074125), 1u);
            EXPECT_EQ(ft99.SetMode(handle, 4), 1u);
            EXPECT_EQ(ft99.SetFilter(handle, 3), 1u);
            // Each change goes out as the difference from the offset that the driver
            // downloaded (300): the radio lands on the host's offset only if the two
            // agreed on where it started.
            EXPECT_EQ(ft99.SetClarifier(handle, ITEM_CLARIFIER_A, 1250), 1u);
            // 300 - 1250 = -950 goes out first, then 1250 - (-2000) = 3250. Taken off the radio's
            // offset they give 300 + 950 = 1250, then 1250 - 3250 = -2000. The two items share one
            // offset, and neither call moves the switches.
            EXPECT_EQ(ft99.SetClarifier(handle, ITEM_CLARIFIER_B, -2000), 1u);

            record.Vfo.Value = 0;
            ASSERT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            const RadioChannel kSet{21074125, 4, 3, -2000, kVfoA.switchA, kVfoA.switchB};
            EXPECT_EQ(ChannelOf(record), kSet) << "the copy keeps the frequency unrounded";
            EXPECT_EQ(ft99.SetMemory(handle, 7, &record), 1u);
            // The driver's own channel copy is rounded too: it reads back 21,074,120 Hz although
            // the record handed to SetMemory holds 21,074,125.
            Ft990TransceiverRecord channel7{};
            EXPECT_EQ(ft99.QueryMemory(handle, 7, &channel7), 1u);
            EXPECT_EQ(ft99.Close(handle), 1u);

            ASSERT_EQ(Radio().Finish(), 0);
            const RadioState state = Radio().State();
            // The set-frequency frame carries 10 Hz steps.
            const RadioChannel kRadioVfoA{21074120, 4, 3, -2000, kVfoA.switchA, kVfoA.switchB};
            EXPECT_EQ(state.Vfo('a'), kRadioVfoA);
            // Nothing above chose VFO B, so its seed must stand.
            EXPECT_EQ(state.Vfo('b'), kVfoB);
            EXPECT_EQ(state.Memory(7), kRadioVfoA) << "a memory write stores the current VFO";
            EXPECT_EQ(ChannelOf(channel7), kRadioVfoA)
                << "the driver's channel agrees with the radio's";
            // The neighbour below must stay empty, which a channel number off by one would break.
            EXPECT_EQ(state.Memory(6), RadioChannel{});
        },
        [&] { return HeldUpForAReadTimeOut(Radio(), kNoMargin); });
}

} // namespace
} // namespace e2e
