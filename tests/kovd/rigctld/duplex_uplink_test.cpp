// A satellite tracker in duplex, as Gpredict drives kovd: the downlink with
// F and the uplink with I every second, never S 1. The uplink turns split
// on, so a key transmits there: the radio took the downlink, the uplink
// before the key, and the downlink again after the release; the CM108 line
// was keyed once. In process over the fake driver of each radio and a
// CM108 line over the fake system, kovd's log in a file.
#include <cstdio>

#include "tests/kovd/ptt/fake_system.h"
#include "tests/kovd/rigctld/rigctld_in_process.h"
#include "tests/support/temp_folder.h"
#include "tools/kovd/log.h"

namespace kovdtest {
namespace {

using fake::FakeDriver;

const std::vector<uint8_t> kUnkeyed = {0x00, 0x00, 0x00, 0x04, 0x00};
const std::vector<uint8_t> kKeyed = {0x00, 0x00, 0x04, 0x04, 0x00};

// The line's reports, a repeat of the one before left out.
std::vector<std::string> Reports(const std::vector<std::vector<uint8_t>> &written) {
    std::vector<std::string> reports;
    for (const std::vector<uint8_t> &report : written) {
        const std::string word = report == kKeyed ? "key" : report == kUnkeyed ? "unkey" : "?";
        if (reports.empty() || reports.back() != word) reports.push_back(word);
    }
    return reports;
}

// The frequencies the radio took, as "set frequency N MHz".
std::vector<std::string> FrequencySets(const FakeDriver &radio);

std::string Megahertz(int64_t hertz) {
    char text[40];
    std::snprintf(text, sizeof text, "set frequency %.6f MHz", static_cast<double>(hertz) / 1e6);
    return text;
}

// Gpredict's "F %10.0f": padded with spaces.
std::string Padded(char command, int64_t hertz) {
    char text[40];
    std::snprintf(text, sizeof text, "%c %10lld", command, static_cast<long long>(hertz));
    return text;
}

std::vector<std::string> FrequencySets(const FakeDriver &radio) {
    std::vector<std::string> sets;
    for (const FakeDriver::FrameOnWire &frame : radio.frames)
        if (frame.code == ITEM_FREQUENCY) sets.push_back(Megahertz(frame.value));
    return sets;
}

struct DuplexCase {
    const char *radio;
    const char *modulePath;
    FakeDriver::Radio kind;
    int32_t frequency; // the radio's at the start, in mode 1
    int64_t downlink;
    int64_t uplink;
};

void PrintTo(const DuplexCase &c, std::ostream *out) { *out << c.radio; }

class DuplexUplinkTest : public ::testing::TestWithParam<DuplexCase> {
protected:
    void TearDown() override {
        std::string error;
        kovd::StartLog({}, &error); // back to standard error
    }

    testsupport::TempFolder folder_{"kov-duplex"};
    kovd::ptt::FakeSystem system_;
};

TEST_P(DuplexUplinkTest, TheUplinkWithoutS1IsWhereTheKeyTransmits) {
    const DuplexCase &c = GetParam();
    const std::string logFile = folder_.PathOf("kovd.log");
    std::string error;
    ASSERT_TRUE(kovd::StartLog({0, logFile}, &error)) << error;
    auto driver = FakeWithNamesOf(c.kind, c.modulePath);
    driver->radioVfos[0] = {c.frequency, 0, 0, 0, 1, 0};
    const FakeDriver *radio = driver.get();
    kovd::ServiceOptions options = RigctldInProcess::Options();
    const kovd::ptt::LineSetting setting{kovd::ptt::LineKind::Cm108, "/dev/hidraw7", 3, false};
    options.transmit.line =
        kovd::ptt::TransmitLine::Open(setting, kFakeDevice, &error, {&system_, {}});
    ASSERT_NE(options.transmit.line, nullptr) << error;
    RigctldInProcess door;
    ASSERT_TRUE(door.Open(std::move(driver), std::move(options)));
    LoopClient client(door);
    ASSERT_TRUE(client.Connected());
    const std::string down = std::to_string(c.downlink) + "\n";
    const std::string up = std::to_string(c.uplink) + "\n";
    EXPECT_EQ(client.Ask(Padded('F', c.downlink)), "RPRT 0\n");
    EXPECT_EQ(client.Ask("f"), down);
    EXPECT_EQ(client.Ask(Padded('I', c.uplink)), "RPRT 0\n");
    EXPECT_EQ(client.Ask("i"), up);
    EXPECT_EQ(client.Ask("s", 2), "1\nVFOB\n");
    EXPECT_EQ(client.Ask("T 1"), "RPRT 0\n");
    EXPECT_EQ(client.Ask("t"), "1\n");
    EXPECT_EQ(client.Ask("f"), up); // what the radio holds while keyed
    EXPECT_EQ(client.Ask("T 0"), "RPRT 0\n");
    EXPECT_EQ(client.Ask("f"), down);
    door.Loop().Stop();

    const std::vector<std::string> reports = {"unkey", "key", "unkey"};
    EXPECT_EQ(Reports(system_.Reports()), reports);
    const std::vector<std::string> sets = {Megahertz(c.downlink), Megahertz(c.uplink),
                                           Megahertz(c.downlink)};
    EXPECT_EQ(FrequencySets(*radio), sets);
    // Keyed only once the radio had taken the uplink (the worker logs the
    // key after the tune), released before the tune back.
    const std::string log = folder_.Read("kovd.log");
    const size_t on = log.find("split on: a transmit frequency was set");
    const size_t keyed = log.find("PTT keyed by client");
    const size_t released = log.find("PTT released by client");
    ASSERT_NE(on, std::string::npos) << log;
    ASSERT_NE(keyed, std::string::npos) << log;
    ASSERT_NE(released, std::string::npos) << log;
    EXPECT_LT(on, keyed);
    EXPECT_NE(log.find("on the split's " + std::to_string(c.uplink) + " Hz", keyed),
              std::string::npos)
        << log;
    EXPECT_LT(keyed, released);
}

INSTANTIATE_TEST_SUITE_P(
    Radios, DuplexUplinkTest,
    ::testing::Values(DuplexCase{"ft736r", KOV_FT73_MODULE_PATH, FakeDriver::Radio::Ft736,
                                 145000000, 435800000, 145900000},
                      DuplexCase{"ft990", KOV_FT99_MODULE_PATH, FakeDriver::Radio::Ft990, 14074000,
                                 29400000, 21200000}),
    [](const auto &param) { return std::string(param.param.radio); });

} // namespace
} // namespace kovdtest
