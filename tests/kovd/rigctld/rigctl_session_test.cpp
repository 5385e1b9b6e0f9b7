// rigctl -m 2, the client the radio programs use, against kovd against
// radiosim: each command reaches the radio and reads back, for both modules.
// A process test: a real client program, and the real modules on
// radiosim's pseudo-terminal.
#include <csignal>
#include <cstdlib>

#include "tests/kovd/kovd_test.h"

namespace kovdtest {
namespace {

// One number in the radio's final state, looked up by the key, value and field of a state line. A
// line whose key has no name after it leaves value empty, as the FT-736R's frequency does.
struct StateCheck {
    std::string key;
    std::string value;
    std::string field;
    int64_t expected;
};

struct SessionCase {
    const char *name;
    const char *module;
    const char *radio;
    std::string seed;
    std::vector<std::string> commands;
    // rigctl's output, one line each; "<int>" is any whole number.
    std::vector<std::string> output;
    std::vector<StateCheck> state;
};

void PrintTo(const SessionCase &c, std::ostream *out) { *out << c.name; }

// A sign is accepted, as a signal strength may be negative. The empty text needs its own test:
// strtol would stop at once on the terminating zero and it would pass. In "12 dB" strtol stops at
// the space, so that fails.
bool IsWholeNumber(const std::string &text) {
    if (text.empty()) return false;
    char *end = nullptr;
    std::strtol(text.c_str(), &end, 10);
    return *end == '\0';
}

class RigctlSessionTest : public KovdTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(RigctlSessionTest, CommandsReachTheRadioAndReadBack) {
    const SessionCase &c = GetParam();
    ASSERT_TRUE(StartRadio(c.radio, kQuickLine, c.seed));
    ASSERT_TRUE(StartKovd(c.module));

    const RigctlResult result = RunRigctl(Port(), c.commands);
    EXPECT_EQ(result.exitStatus, 0);
    // Fatal, because the loop below indexes result.lines by the size of c.output.
    ASSERT_EQ(result.lines.size(), c.output.size()) << ::testing::PrintToString(result.lines);
    for (size_t i = 0; i < c.output.size(); ++i) {
        if (c.output[i] == "<int>")
            EXPECT_TRUE(IsWholeNumber(result.lines[i])) << "line " << i << ": " << result.lines[i];
        else
            EXPECT_EQ(result.lines[i], c.output[i]) << "line " << i;
    }

    // SIGTERM closes the port: the radio sees the closing frame and ends.
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    EXPECT_EQ(Radio().Finish(), 0);
    EXPECT_NE(Radio().TraceText().find("closing frame"), std::string::npos);
    // Read only after Finish, so that it is the state the radio ended with.
    const testsupport::RadioState state = Radio().State();
    for (const StateCheck &check : c.state)
        EXPECT_EQ(state.Number(check.key, check.value, check.field), check.expected)
            << check.key << " " << check.value << " " << check.field;
}

// State is checked after the last command, so earlier sets show only in output: the packet case
// ends on RTTYR 250 and checks that mode and filter alone. In the first case V VFOA comes before
// J, E and G; without it memory 7 would be filled from VFO B, at 7050000 instead of 14074000.
const SessionCase kSessions[] = {
    {"ft990",
     "kov_ft99",
     "ft990",
     "vfo a frequency 14195000 mode 1 filter 0\nvfo b frequency 7050000 mode 0 filter 2\n",
     {"f",    "F", "14074000", "f",        "M", "CW",   "500",      "m",   "V",
      "VFOB", "v", "f",        "m",        "V", "VFOA", "J",        "120", "j",
      "E",    "7", "G",        "FROM_VFO", "e", "l",    "STRENGTH", "l",   "RAWSTR"},
     {"14195000", "14074000", "CW", "500", "VFOB", "7050000", "LSB", "500", "120", "7", "<int>",
      "100"},
     {{"vfo", "a", "frequency", 14074000},
      {"vfo", "a", "mode", 3},
      {"vfo", "a", "clarifier", 120},
      {"memory", "7", "frequency", 14074000},
      {"memory", "7", "mode", 3},
      {"memory", "7", "clarifier", 120}}},
    {"ft990_packet_and_filters",
     "ft990",
     "ft990",
     "",
     {"M", "PKTFM", "0", "m", "M", "USB", "2000", "m", "M", "RTTYR", "250", "m"},
     // rigctl shows PKTFM as FM-D, with a passband of its own choosing.
     {"FM-D", "<int>", "USB", "2000", "RTTYR", "250"},
     {{"vfo", "a", "mode", 9}, {"vfo", "a", "filter", 3}}},
    {"ft736r",
     "kov_ft73",
     "ft736r",
     "frequency 145000000 mode 4\n",
     {"F", "432100000", "f", "M", "FMN", "0", "m", "M", "CW", "600", "m", "v", "l", "STRENGTH", "l",
      "RAWSTR"},
     {"432100000", "FMN", "0", "CW", "600", "VFOA", "<int>", "100"},
     {{"frequency", "", "frequency", 432100000}, {"frequency", "", "mode", 3}}},
};

INSTANTIATE_TEST_SUITE_P(Modules, RigctlSessionTest, ::testing::ValuesIn(kSessions),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
} // namespace kovdtest
