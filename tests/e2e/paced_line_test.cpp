// kov_ft99's status download over a line paced as the real one: 4800 bit/s,
// 11 bits a byte, and the pause between status bytes that the opening frames
// ask the radio for. Each 16-byte read then takes longer than the 0.1 s read
// time-out, so the download completes only because the time-out starts again
// with every byte. Some 11 s of wire time.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/end_to_end_test.h"
#include "tests/support/judged_run.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using testsupport::RunJudgedByTheRadio;

// The driver's read time-out starts again with every byte; the radio's
// bytes follow each other `spacing` apart, so a hold-up of the time-out less
// that spacing explains a failure the driver cannot be blamed for.
using Ft990PacedLine = EndToEndTest;

TEST_F(Ft990PacedLine, StatusDownloadCompletesAtTheTrueWireSpeed) {
    constexpr int kPort = 61;
    const RadioChannel kVfoA{18100000, 5, 3, -75, 0, 1};
    const RadioChannel kVfoB{10136000, 2, 0, 2500, 1, 0};
    const RadioChannel kChannel89{24915000, 6, 2, -4000, 1, 1};
    // A status byte every 2.3 ms of wire time plus the 5 ms pacing step.
    constexpr auto kStatusByteSpacing = 7291us;
    RunJudgedByTheRadio(
        [&] {
            ASSERT_TRUE(StartRadio(
                "ft990", kPort, {"--paced", "--smeter", "64"},
                Ft990Seed({{"vfo a", kVfoA}, {"vfo b", kVfoB}, {"memory 89", kChannel89}})));
            LoadedModule ft99(KOV_FT99_MODULE_PATH);
            ASSERT_TRUE(ft99.Loaded()) << ft99.Error();

            Ft990TransceiverRecord record{};
            uint32_t handle = 0;
            ASSERT_EQ(ft99.Open(&handle, kPort, &record), 1u);
            uint8_t vfo = 0;
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            record.Vfo.Value = 0;
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            EXPECT_EQ(ChannelOf(record), kVfoA);
            record.Vfo.Value = 1;
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            EXPECT_EQ(ChannelOf(record), kVfoB);
            // The last block of the reply, so every byte arrived in place.
            Ft990TransceiverRecord channel{};
            EXPECT_EQ(ft99.QueryMemory(handle, 89, &channel), 1u);
            EXPECT_EQ(ChannelOf(channel), kChannel89);
            EXPECT_EQ(ft99.QuerySMeter(handle), SMeterValue(64));
            EXPECT_EQ(ft99.Close(handle), 1u);

            ASSERT_EQ(Radio().Finish(), 0);
            const std::vector<std::string> traffic = Radio().Traffic();
            ASSERT_GE(traffic.size(), 5u);
            EXPECT_EQ(traffic[1], "<- 00 00 00 01 0E") << "the pacing frame asks for one step";
            EXPECT_EQ(traffic[4], "-> status request, 1493 bytes sent");
            EXPECT_NE(Radio().TraceText().find("pacing 1 step (5 ms between status bytes)"),
                      std::string::npos);
        },
        [&] { return testsupport::HeldUpForAReadTimeOut(Radio(), kStatusByteSpacing); });
}

// Both directions at the wire speed, as on a real UART: the driver's writes
// return once queued, so the S-meter request after 20 frequency frames
// reaches the radio some 0.25 s later, and its reply later still. The read
// time-out runs from when the request has left the wire, so no reply is
// missed and none is read by the next request.
class BothDirectionsPaced : public EndToEndTest,
                            public ::testing::WithParamInterface<ModuleUnderTest> {};

TEST_P(BothDirectionsPaced, PollsAfterABurstOfSetsReadEveryValueExactly) {
    const ModuleUnderTest &module = GetParam();
    // Reply bytes follow each other at the wire speed.
    constexpr auto kReplyByteSpacing = 2292us;
    RunJudgedByTheRadio(
        [&] {
            ASSERT_TRUE(StartRadio(module.radio, module.port,
                                   {"--paced-input", "--smeter", "10", "--smeter-step", "10"}));
            LoadedModule driver(module.path);
            ASSERT_TRUE(driver.Loaded()) << driver.Error();

            HostRecord record{};
            uint32_t handle = 0;
            ASSERT_EQ(driver.Open(&handle, static_cast<uint8_t>(module.port), &record), 1u);
            const int32_t base = std::string(module.radio) == "ft990" ? 14000000 : 144000000;
            for (int i = 0; i < 20; ++i)
                EXPECT_EQ(driver.SetFrequency(handle, base + i * 1000), 1u);
            for (int poll = 1; poll <= 20; ++poll)
                EXPECT_EQ(driver.QuerySMeter(handle), SMeterValue(10 * poll)) << "poll " << poll;
            EXPECT_EQ(driver.Close(handle), 1u);

            ASSERT_EQ(Radio().Finish(), 0);
            const RadioState state = Radio().State();
            const int64_t radioFrequency = std::string(module.radio) == "ft990"
                                               ? state.Vfo('a').frequency
                                               : state.Number("frequency", "", "frequency");
            EXPECT_EQ(radioFrequency, base + 19 * 1000);
        },
        [&] { return testsupport::HeldUpForAReadTimeOut(Radio(), kReplyByteSpacing); });
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, BothDirectionsPaced,
    ::testing::Values(ModuleUnderTest{"kov_ft99", KOV_FT99_MODULE_PATH, "ft990", 62},
                      ModuleUnderTest{"kov_ft73", KOV_FT73_MODULE_PATH, "ft736r", 63}),
    ModuleName);

} // namespace
} // namespace e2e
