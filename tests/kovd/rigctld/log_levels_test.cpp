// A scripted client session against kovd at each log level, logging into a
// file: what each level shows, and what it must not. A process test: the
// levels are kovd's command-line flags, and the log its file.
#include <stdlib.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/kovd/kovd_test.h"

namespace kovdtest {
namespace {

// What the client sends; a failed set and an unknown word come twice.
const std::vector<std::string> kScript = {"f",          "F 7074000", "\\get_clock",
                                          "F 99999999", "\\bogus",   "\\get_clock",
                                          "F 99999999", "\\bogus",   "m"};

// One run of kovd and what its log must hold. A count of 0 means that no line may match, which is
// how a level's silence is tested.
struct LevelCase {
    const char *name;
    std::vector<std::string> flags;
    // Patterns each of which must match exactly `count` lines of the log
    // (after their time stamps).
    std::vector<std::pair<std::string, int>> lines;
};

void PrintTo(const LevelCase &c, std::ostream *out) { *out << c.name; }

// A regular expression, not plain text: the dots of the address are escaped, and \d+ takes
// whatever port the client got.
const std::string kClient = R"(kovd: rigctld 127\.0\.0\.1:\d+: )";
const std::string kStamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )";

const LevelCase kLevels[] = {
    {"default",
     {},
     {{"kovd: serving Yaesu FT-990 Transceiver on .*", 1},
      {kClient +
           R"("\\get_clock" -> RPRT -11, feature not available \[get_clock: logged once a client\])",
       1},
      {kClient +
           R"("F 99999999" -> RPRT -1, invalid parameter: .*99999999.* \[set_freq: logged once a client\])",
       1},
      {kClient + R"("\\bogus" -> RPRT -4, not implemented: unknown command .*)", 1},
      {".*connected.*", 0},
      {kClient + R"("f" .*)", 0}}},
    {"v",
     {"-v"},
     {{kClient + "connected", 1},
      {kClient + "disconnected after 10 commands", 1},
      {kClient + R"("\\get_clock" -> RPRT -11.*)", 1},
      {kClient + R"("f" .*)", 0}}},
    {"vv",
     {"-vv"},
     {{kClient + "connected", 1},
      {kClient + R"("f" -> RPRT 0 \(\d+\.\d ms\))", 1},
      {kClient + R"("F 7074000" -> RPRT 0 \(\d+\.\d ms\))", 1},
      {kClient + R"("\\get_clock" -> RPRT -11, feature not available \(\d+\.\d ms\))", 2},
      {kClient + R"("F 99999999" -> RPRT -1, invalid parameter: .* \(\d+\.\d ms\))", 2},
      {kClient + R"("\\bogus" -> RPRT -4, .*)", 2},
      {kClient + R"("m" -> RPRT 0 .*)", 1},
      {kClient + R"("q" -> RPRT 0 .*)", 1},
      {kClient + "disconnected after 10 commands", 1}}},
    {"vvv",
     {"-vvv"},
     {{R"(kovd: wire -> 00 00 00 00 00  opening frame)", 1},
      {R"(kovd: wire -> 00 00 00 00 10  status request)", 1},
      {R"(kovd: wire <- status, 1493 bytes:)", 1},
      {R"(kovd: wire <-   ([0-9A-F]{2} ){31}[0-9A-F]{2})", 46},
      {R"(kovd: wire <-   ([0-9A-F]{2} ){20}[0-9A-F]{2})", 1}, // 1493 = 46 * 32 + 21
      // The set the radio took, and none of the one it refused.
      {R"(kovd: wire -> 00 74 70 00 0A  set frequency 7\.074000 MHz)", 1},
      {R"(kovd: wire -> .*  set frequency .*)", 1},
      {R"(kovd: wire -> 00 00 00 00 80  closing frame)", 1},
      {kClient + R"("f" -> RPRT 0 .*)", 1}}},
};

class LogLevelsTest : public KovdTest, public ::testing::WithParamInterface<LevelCase> {
protected:
    // googletest builds the fixture anew for each level; a constructor cannot use ASSERT_TRUE,
    // hence the check of Made() in the test body.
    const testsupport::TempFolder directory_{"kovd-log"};
};

TEST_P(LogLevelsTest, EachLevelShowsWhatItMust) {
    ASSERT_TRUE(directory_.Made());
    const std::string file = directory_.PathOf("kovd.log");
    std::vector<std::string> more = {"--log-file", file};
    more.insert(more.end(), GetParam().flags.begin(), GetParam().flags.end());
    ASSERT_TRUE(StartRadio("ft990", kQuickLine, "vfo a frequency 14195000 mode 1\n"));
    ASSERT_TRUE(StartKovd("kov_ft99", more));
    {
        LineClient client(Port());
        ASSERT_TRUE(client.Connected());
        // A reply need only come, whatever it says, since the log is what is tested. m answers
        // with two lines, mode and passband, the others with one, a refusal included.
        for (const std::string &line : kScript)
            EXPECT_FALSE(client.Ask(line, line == "m" ? 2 : 1).empty()) << line;
        // The tenth command. WaitClosed then sees the session ended by q, not by the SIGTERM
        // below.
        EXPECT_EQ(client.Ask("q"), "RPRT 0\n");
        EXPECT_TRUE(client.WaitClosed());
    }
    // The file is read only once kovd has exited: the closing frame that -vvv expects belongs to
    // the shutdown, and no line can still be on its way.
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::ostringstream all;
    for (const std::string &line : lines) {
        all << line << "\n";
        EXPECT_TRUE(std::regex_search(line, std::regex("^" + kStamp + "kovd: "))) << line;
    }
    for (const auto &[expression, count] : GetParam().lines) {
        // regex_match takes the whole line, so a pattern that does not end in .* also forbids
        // anything after it: at -vv the line for "f" must end with its time in milliseconds.
        const std::regex wanted(kStamp + expression);
        int matched = 0;
        for (const std::string &line : lines)
            matched += std::regex_match(line, wanted) ? 1 : 0;
        EXPECT_EQ(matched, count) << expression << "\nin:\n" << all.str();
    }
    // Into the file, not onto standard error.
    EXPECT_EQ(Kovd().Log().find("serving"), std::string::npos) << Kovd().Log();
}

// The case's name ends the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Levels, LogLevelsTest, ::testing::ValuesIn(kLevels),
                         [](const auto &param) { return std::string(param.param.name); });

// Status 2 sets this apart from a device in use, which ends kovd with 1. The reason is looked for
// in the process's own output, as there is no file to hold it.
TEST(LogFileTest, AFileThatCannotBeOpenedIsAUsageError) {
    KovdProcess kovd({"--module", "kov_ft99", "--device", "/dev/null", "--log-file",
                      "/nonexistent-folder/kovd.log"});
    EXPECT_FALSE(kovd.Started());
    EXPECT_EQ(kovd.WaitForExit(std::chrono::seconds(30)), 2);
    EXPECT_NE(kovd.Log().find("--log-file /nonexistent-folder/kovd.log: No such file or directory"),
              std::string::npos)
        << kovd.Log();
}

// Every refusal is logged with its reason, whichever part of kovd makes it:
// the rigctld door (the FT-736R's one VFO), the core (a frequency the radio
// cannot tune, a set on the VFO the FT-990 has not selected).
struct ReasonCase {
    const char *name;
    const char *radio;
    const char *module;
    const char *seed;
    const char *lines; // sent, the last one refused
    const char *logged;
};

// 600000000 Hz falls in the gap between 449.99999 and 1240 MHz. In the last case V VFOB only
// prepares the refusal: the radio itself stays on VFO A, so the F after it is what must be logged.
const ReasonCase kReasons[] = {
    {"Ft736VfoB", "ft736r", "kov_ft73", "frequency 145000000 mode 0\n", "V VFOB",
     R"("V VFOB" -> RPRT -11, feature not available: this radio has one VFO )"},
    {"Ft736BetweenBands", "ft736r", "kov_ft73", "frequency 145000000 mode 0\n", "F 600000000",
     R"("F 600000000" -> RPRT -1, invalid parameter: the frequency 600000000 Hz is outside what )"
     R"(the radio tunes: 50 to 53\.99999, 144 to 147\.99999, 220 to 224\.99999, 430 to )"
     R"(449\.99999, 1240 to 1299\.99999 MHz )"},
    {"Ft990VfoBSet", "ft990", "kov_ft99", "vfo a frequency 14195000 mode 1\n", "V VFOB\nF 3600000",
     R"("F 3600000" -> RPRT -11, feature not available: the radio takes sets only on the VFO it )"
     R"(has selected itself, VFO A .*)"},
};

void PrintTo(const ReasonCase &c, std::ostream *out) { *out << c.name; }

class RefusalLogTest : public KovdTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(RefusalLogTest, TheRefusalIsLoggedWithItsReason) {
    const ReasonCase &c = GetParam();
    ASSERT_TRUE(StartRadio(c.radio, kQuickLine, c.seed));
    ASSERT_TRUE(StartKovd(c.module));
    {
        LineClient client(Port());
        const std::string lines = c.lines;
        // Newlines stand between the commands, not after the last: "V VFOB" and "F 3600000" have
        // one between them, so two reply lines.
        const int count = static_cast<int>(std::count(lines.begin(), lines.end(), '\n')) + 1;
        const std::string replies = client.Ask(lines, count);
        // rfind picks the last status, so an accepted command before it does not matter: RPRT 0
        // followed by RPRT -11 leaves "RPRT -".
        EXPECT_EQ(replies.substr(replies.rfind("RPRT")).substr(0, 6), "RPRT -") << replies;
    }
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    const std::string log = Kovd().Log();
    // A search, as Log() holds the whole run's output. The dot does not match a newline, so prefix
    // and reason must stand on one line.
    EXPECT_TRUE(std::regex_search(log, std::regex(kClient + c.logged))) << log;
}

INSTANTIATE_TEST_SUITE_P(Reasons, RefusalLogTest, ::testing::ValuesIn(kReasons),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
} // namespace kovdtest
