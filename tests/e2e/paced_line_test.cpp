// kov_ft99's status download over a line paced as the real one: 4800 bit/s,
// 11 bits a byte, and the pause between status bytes that the opening frames
// ask the radio for. Each 16-byte read then takes longer than the 0.1 s read
// time-out, so the download completes only because the time-out starts again
// with every byte. Some 11 s of wire time.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/end_to_end_test.h"

namespace e2e {
namespace {

using Ft990PacedLine = EndToEndTest;

TEST_F(Ft990PacedLine, StatusDownloadCompletesAtTheTrueWireSpeed) {
    constexpr int kPort = 61;
    const RadioChannel kVfoA{18100000, 5, 3, -75, 0, 1};
    const RadioChannel kVfoB{10136000, 2, 0, 2500, 1, 0};
    const RadioChannel kChannel89{24915000, 6, 2, -4000, 1, 1};
    ASSERT_TRUE(
        StartRadio("ft990", kPort, {"--paced", "--smeter", "64"},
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
}

} // namespace
} // namespace e2e
