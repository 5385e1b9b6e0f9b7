// A satellite tracker in duplex, as Gpredict drives kovd: the downlink with
// F and the uplink with I every second, never S 1. The uplink turns split
// on, so a key transmits there: the radio's trace shows the downlink, the
// uplink before the key, and the downlink again after the release; the
// CM108 line (a regular file that takes its reports) was keyed once. A
// process test: kovd's --ptt line on a real file, both real modules on
// radiosim's pseudo-terminal, and the order in kovd's log (the split's
// order over the fake driver is transmitter_test's).
#include <csignal>
#include <cstdio>
#include <regex>

#include "tests/kovd/kovd_test.h"
#include "tests/support/temp_folder.h"

namespace kovdtest {
namespace {

const std::string kUnkeyed = std::string("\x00\x00\x00\x04\x00", 5);
const std::string kKeyed = std::string("\x00\x00\x04\x04\x00", 5);

// The line's reports, a repeat of the one before left out.
std::vector<std::string> Reports(const std::string &bytes) {
    std::vector<std::string> reports;
    for (size_t at = 0; at + 5 <= bytes.size(); at += 5) {
        const std::string report = bytes.substr(at, 5);
        const std::string word = report == kKeyed ? "key" : report == kUnkeyed ? "unkey" : "?";
        if (reports.empty() || reports.back() != word) reports.push_back(word);
    }
    return reports;
}

std::vector<std::string> FrequencySets(const std::string &trace) {
    std::vector<std::string> sets;
    const std::regex set(R"(set frequency [0-9.]+ MHz)");
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), set);
         it != std::sregex_iterator(); ++it)
        sets.push_back(it->str());
    return sets;
}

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

struct DuplexCase {
    const char *radio;
    const char *module;
    const char *seed;
    int64_t downlink;
    int64_t uplink;
};

void PrintTo(const DuplexCase &c, std::ostream *out) { *out << c.radio; }

class DuplexUplinkTest : public KovdTest, public ::testing::WithParamInterface<DuplexCase> {
protected:
    testsupport::TempFolder folder_{"kov-duplex"};
};

TEST_P(DuplexUplinkTest, TheUplinkWithoutS1IsWhereTheKeyTransmits) {
    const DuplexCase &c = GetParam();
    ASSERT_TRUE(StartRadio(c.radio, kQuickLine, c.seed));
    const std::string node = folder_.Write("hidraw", "");
    ASSERT_TRUE(StartKovd(c.module, {"--ptt", "cm108:" + node}));
    LineClient client(Port());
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
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    Radio().Finish();

    const std::vector<std::string> reports = {"unkey", "key", "unkey"};
    EXPECT_EQ(Reports(folder_.Read("hidraw")), reports);
    const std::vector<std::string> sets = {Megahertz(c.downlink), Megahertz(c.uplink),
                                           Megahertz(c.downlink)};
    EXPECT_EQ(FrequencySets(Radio().TraceText()), sets) << Radio().TraceText();
    // Keyed only once the radio had taken the uplink (the worker logs the
    // key after the tune), released before the tune back.
    const std::string log = Kovd().Log();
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
    ::testing::Values(
        DuplexCase{"ft736r", "kov_ft73", "frequency 145000000 mode 1\n", 435800000, 145900000},
        DuplexCase{"ft990", "kov_ft99", "vfo a frequency 14074000 mode 1\n", 29400000, 21200000}),
    [](const auto &param) { return std::string(param.param.radio); });

} // namespace
} // namespace kovdtest
