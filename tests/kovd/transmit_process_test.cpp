// kovd as a station, as a process over radiosim with a CM108 line whose
// node is a regular file: the file receives every HID report, so its last
// report is the line's last state. SIGTERM while keyed leaves it unkeyed;
// without --ptt a key is refused and the log says how to configure one,
// once; the CAT port is refused as the PTT device; and Hamlib's own client
// makes one split transmission as a digital-mode program does.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/kovd/kovd_test.h"
#include "tests/support/child_process.h"
#include "tests/support/cm108_reports.h"
#include "tests/support/temp_folder.h"

namespace kovdtest {
namespace {

using namespace std::chrono_literals;

using testsupport::Cm108Reports;

size_t Count(const std::string &text, const std::string &what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class TransmitProcessTest : public KovdTest {
protected:
    testsupport::TempFolder folder_{"kov-ptt"};
    std::string Node() { return folder_.Write("hidraw", ""); }
};

TEST_F(TransmitProcessTest, SigtermWhileKeyedLeavesTheLineUnkeyed) {
    ASSERT_TRUE(StartRadio("ft990", kQuickLine));
    const std::string node = Node();
    ASSERT_TRUE(StartKovd("kov_ft99", {"--ptt", "cm108:" + node}));
    LineClient client(Port());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Ask("T 1"), "RPRT 0\n");
    EXPECT_EQ(client.Ask("t"), "1\n");
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    const std::vector<std::string> expected = {"unkey", "key", "unkey"};
    EXPECT_EQ(Cm108Reports(folder_.Read("hidraw")), expected);
}

// The FT-990's status at line speed holds the driver for some 11 s, past
// the service manager's patience: a SIGTERM in it ends kovd without waiting
// for it, the transmit line released.
TEST_F(TransmitProcessTest, SigtermDuringTheStatusDownloadEndsKovdWithoutWaitingForIt) {
    constexpr auto kDownload = 11s;
    ASSERT_TRUE(StartRadio("ft990", {}));
    const std::string node = Node();
    KovdProcess kovd(
        {"--module", "kov_ft99", "--device", Radio().Device(), "--ptt", "cm108:" + node},
        KovdProcess::Until::Listening);
    ASSERT_TRUE(kovd.Started()) << kovd.Log();
    // kovd serves at once; the request goes out in its first 0.1 s, and
    // the reply takes the 11 s after it.
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(kovd.Stop(SIGTERM), 0);
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_LT(ended, started + kDownload) << "kovd waited for the download";
    EXPECT_NE(kovd.Log().find("ends without sending the closing frame"), std::string::npos)
        << kovd.Log();
    const std::vector<std::string> reports = Cm108Reports(folder_.Read("hidraw"));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "unkey");
}

TEST_F(TransmitProcessTest, WithoutPttAKeyIsRefusedAndTheLogSaysHowOnce) {
    ASSERT_TRUE(StartRadio("ft990", kQuickLine));
    ASSERT_TRUE(StartKovd("kov_ft99"));
    LineClient client(Port());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Ask("T 1"), "RPRT -11\n");
    EXPECT_EQ(client.Ask("T 2"), "RPRT -11\n");
    EXPECT_EQ(client.Ask("S 1 VFOB"), "RPRT -11\n");
    EXPECT_EQ(client.Ask("T 0"), "RPRT 0\n");
    EXPECT_EQ(client.Ask("t"), "0\n");
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    EXPECT_EQ(Count(Kovd().Log(), "no PTT line is configured; start kovd with --ptt rts:"), 1U)
        << Kovd().Log();
}

TEST_F(TransmitProcessTest, TheCatPortIsRefusedAsThePttLine) {
    ASSERT_TRUE(StartRadio("ft990", kQuickLine));
    EXPECT_FALSE(StartKovd("kov_ft99", {"--ptt", "rts:" + Radio().Device()}));
    EXPECT_NE(Kovd().Log().find("is the radio's CAT port"), std::string::npos) << Kovd().Log();
    EXPECT_EQ(Kovd().WaitForExit(30s), 1);
}

struct StationCase {
    const char *radio;
    const char *module;
    const char *seed;
    int32_t receive;
    int32_t transmit;
};

class HamlibStationTest : public TransmitProcessTest,
                          public ::testing::WithParamInterface<StationCase> {};

// The radio's frequency sets in its trace, as "set frequency 14.076000 MHz".
std::vector<std::string> FrequencySets(const std::string &trace) {
    std::vector<std::string> sets;
    const std::regex set(R"(set frequency [0-9.]+ MHz)");
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), set);
         it != std::sregex_iterator(); ++it)
        sets.push_back(it->str());
    return sets;
}

std::string Megahertz(int32_t hertz) {
    char text[32];
    std::snprintf(text, sizeof text, "set frequency %.6f MHz", hertz / 1e6);
    return text;
}

TEST_P(HamlibStationTest, OneSplitTransmissionInDataMode) {
    const StationCase &c = GetParam();
    ASSERT_TRUE(StartRadio(c.radio, kQuickLine, c.seed));
    const std::string node = Node();
    ASSERT_TRUE(StartKovd(c.module, {"--ptt", "cm108:" + node, "-vv"}));
    const testsupport::ChildResult run = testsupport::RunChild(
        "/usr/bin/python3", {KOV_HAMLIB_TRANSMISSION, std::to_string(Port()),
                             std::to_string(c.receive), std::to_string(c.transmit)});
    if (run.exitCode == 77) GTEST_SKIP() << "no Hamlib binding: " << run.err;
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    Radio().Finish();

    // Keyed once, released once, and the line was never left keyed.
    const std::vector<std::string> reports = {"unkey", "key", "unkey"};
    EXPECT_EQ(Cm108Reports(folder_.Read("hidraw")), reports);
    // The dial, then the transmit frequency and back, nothing else.
    const std::vector<std::string> sets = {Megahertz(c.receive), Megahertz(c.transmit),
                                           Megahertz(c.receive)};
    EXPECT_EQ(FrequencySets(Radio().TraceText()), sets);
    // kovd keyed only once the radio had taken the transmit frequency, and
    // released before it tuned back (its worker logs each after the fact).
    const std::string log = Kovd().Log();
    const size_t keyed = log.find("PTT keyed by client");
    const size_t released = log.find("PTT released by client");
    ASSERT_NE(keyed, std::string::npos) << log;
    ASSERT_NE(released, std::string::npos) << log;
    EXPECT_NE(log.find("on the split's " + std::to_string(c.transmit) + " Hz", keyed),
              std::string::npos);
    EXPECT_LT(keyed, released);
    EXPECT_NE(log.find("PKTUSB is served as USB"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Radios, HamlibStationTest,
    ::testing::Values(
        StationCase{"ft990", "kov_ft99", "vfo a frequency 14074000 mode 1\n", 14074000, 14076000},
        StationCase{"ft736r", "kov_ft73", "frequency 144174000 mode 1\n", 144174000, 144176000}),
    [](const auto &param) { return std::string(param.param.radio); });

} // namespace
} // namespace kovdtest
