// kovd's command line: usage errors in the form every tool shares, and the
// S-meter calibration under its name and under the name it had first.
#include "tests/kovd/kovd_test.h"

namespace kovdtest {
namespace {

using namespace std::chrono_literals;

struct UsageCase {
    const char *name;
    std::vector<std::string> args;
    std::string says; // what the first line on standard error says, in part
};

void PrintTo(const UsageCase &c, std::ostream *out) { *out << c.name; }

class UsageErrorTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrorTest, EndsWithStatus2AndSaysWhatIsWrong) {
    const UsageCase &c = GetParam();
    KovdProcess kovd(c.args);
    EXPECT_FALSE(kovd.Started());
    EXPECT_EQ(kovd.WaitForExit(30s), 2);
    const std::string log = kovd.Log();
    const std::string hint = "\nRun 'kovd --help' for the options.\n";
    EXPECT_EQ(log.rfind("kovd: ", 0), 0u) << log;
    EXPECT_NE(log.find(c.says), std::string::npos) << log;
    ASSERT_GE(log.size(), hint.size()) << log;
    EXPECT_EQ(log.substr(log.size() - hint.size()), hint);
    EXPECT_EQ(log.find('\n'), log.size() - hint.size()) << "one line, then the hint: " << log;
}

// The device need not exist: a usage error ends kovd before it is opened.
const UsageCase kUsageCases[] = {
    {"no_module", {"--device", "/dev/null"}, "--module is required"},
    {"unknown_option", {"--module", "ft990", "--smeter-scale", "x"}, "--smeter-scale"},
    {"listen_without_port",
     {"--module", "ft990", "--listen", "127.0.0.1"},
     "--listen 127.0.0.1: expected ADDRESS:PORT"},
    {"panel_on_no_address",
     {"--module", "ft990", "--http", "1.2.3:80"},
     "--http 1.2.3:80: '1.2.3' is not an IP address"},
    {"port_out_of_range", {"--module", "ft990", "--port", "0"}, "--port"},
    {"radio_vfo_neither_a_nor_b", {"--module", "ft990", "--radio-vfo", "c"}, "--radio-vfo"},
    {"radio_vfo_b_of_a_radio_with_one",
     {"--module", "ft736r", "--device", "/dev/null", "--radio-vfo", "b"},
     "--radio-vfo b: Yaesu FT-736R"},
    {"origin_host_no_name",
     {"--module", "ft990", "--http-origin-host", "shack pc"},
     "--http-origin-host: 'shack pc' is no host name"},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, UsageErrorTest, ::testing::ValuesIn(kUsageCases),
                         [](const auto &param) { return std::string(param.param.name); });

// A calibration file for the test's life, in a temporary folder.
class CalibrationFile {
public:
    explicit CalibrationFile(const std::string &text)
        : folder_("kovd-calibration"), path_(folder_.Write("calibration", text)) {}
    const std::string &Path() const { return path_; }

private:
    testsupport::TempFolder folder_;
    std::string path_;
};

struct CalibrationCase {
    const char *name;
    std::vector<std::string> option; // none: the built-in table
    std::string strength;            // rigctl's answer to l STRENGTH
};

void PrintTo(const CalibrationCase &c, std::ostream *out) { *out << c.name; }

class CalibrationTest : public KovdTest, public ::testing::WithParamInterface<CalibrationCase> {};

// radiosim's byte 200 is the module's reading 156.9: S9+34 on the built-in
// table (S9 at 100, S9+60 at 200), 57 dB on the file's straight line.
TEST_P(CalibrationTest, TheFileDecidesTheStrength) {
    const CalibrationCase &c = GetParam();
    const CalibrationFile file("# reading dB\n0 -100\n200 100\n");
    std::vector<std::string> more;
    for (const std::string &word : c.option)
        more.push_back(word == "FILE" ? file.Path() : word);
    ASSERT_TRUE(StartRadio("ft736r", {"--smeter", "200"}));
    ASSERT_TRUE(StartKovd("kov_ft73", more));
    const RigctlResult result = RunRigctl(Port(), {"l", "STRENGTH", "l", "RAWSTR"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.lines, (std::vector<std::string>{c.strength, "200"}));
}

const CalibrationCase kCalibrationCases[] = {
    {"built_in_table", {}, "34"},
    {"calibration_file", {"--smeter-calibration", "FILE"}, "57"},
    {"calibration_file_by_its_first_name", {"--smeter-cal", "FILE"}, "57"},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, CalibrationTest, ::testing::ValuesIn(kCalibrationCases),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(CalibrationFileTest, AnUnreadableOneIsNamedAndEndsKovd) {
    const testsupport::TempFolder folder("kovd-calibration");
    const std::string missing = folder.PathOf("no-such-calibration");
    KovdProcess kovd({"--module", "kov_ft73", "--device", "/dev/null", "--smeter-cal", missing});
    EXPECT_FALSE(kovd.Started());
    EXPECT_EQ(kovd.WaitForExit(30s), 1);
    EXPECT_NE(kovd.Log().find("kovd: --smeter-calibration: cannot read " + missing),
              std::string::npos)
        << kovd.Log();
}

} // namespace
} // namespace kovdtest
