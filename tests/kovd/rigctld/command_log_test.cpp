/*
 * Plays scripted answers into a CommandLog and compares the lines that come out. Session() makes
 * the same calls whatever verbosity it is given, so three of the tests differ only in that number
 * and in the lines they expect; the last one sends a run of distinct unknown commands instead. The
 * lines go to a vector, and the durations are passed in by hand, so no clock affects the text.
 */
#include "tools/kovd/rigctld/command_log.h"

#include <gtest/gtest.h>

namespace kovd::rigctld {
namespace {

using namespace std::chrono_literals;

struct Said {
    std::vector<std::string> lines;
    // The sink keeps a pointer to this Said, which must therefore stay in place and outlive the
    // log that writes to it.
    CommandLog::Sink Sink() {
        return [this](const std::string &line) { lines.push_back(line); };
    }
};

// The line's one command.
ParseResult One(const std::string &line) { return ParseLine(line).front(); }

Answer Ok() { return {"14074000\n", kOk, {}, false}; }
// The code goes in twice, as the RPRT text and as the number; `why` is the detail logged after the
// code's own words, with no colon when it is empty.
Answer Failed(int code, std::string why = {}) {
    return {"RPRT " + std::to_string(code) + "\n", code, std::move(why), false};
}

// One client's session: connect, a read, two kinds of failure each twice,
// an unknown word twice, leave.
std::vector<std::string> Session(int verbosity) {
    Said said;
    CommandLog log("127.0.0.1:40000", verbosity, said.Sink());
    log.Connected();
    log.Answered("f", One("f"), Ok(), 1500us);
    for (int i = 0; i < 2; ++i) {
        log.Answered("\\get_clock", One("\\get_clock"), Failed(kNotAvailable), 100us);
        log.Answered("F 99999999", One("F 99999999"),
                     Failed(kInvalidParameter, "above the radio's range"), 200us);
        log.Answered("\\bogus", One("\\bogus"), Failed(kNotImplemented, "unknown command"), 50us);
    }
    log.Disconnected();
    return said.lines;
}

TEST(CommandLogTest, DefaultLevelLogsEachKindOfFailureOnce) {
    const std::vector<std::string> expected = {
        "rigctld 127.0.0.1:40000: \"\\get_clock\" -> RPRT -11, feature not available "
        "[get_clock: logged once a client]",
        "rigctld 127.0.0.1:40000: \"F 99999999\" -> RPRT -1, invalid parameter: above the "
        "radio's range [set_freq: logged once a client]",
        "rigctld 127.0.0.1:40000: \"\\bogus\" -> RPRT -4, not implemented: unknown command "
        "[unknown command \"\\bogus\": logged once a client]",
    };
    EXPECT_EQ(Session(0), expected);
}

TEST(CommandLogTest, OneVAddsTheClientComingAndGoing) {
    const std::vector<std::string> lines = Session(1);
    // Connected, the first of each of the three failures, disconnected: the successful read and
    // the repeats stay out.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "rigctld 127.0.0.1:40000: connected");
    // One read and two rounds of three failures: commands that got no line are counted too.
    EXPECT_EQ(lines.back(), "rigctld 127.0.0.1:40000: disconnected after 7 commands");
}

TEST(CommandLogTest, TwoVLogEveryCommandWithItsCodeAndTime) {
    const std::vector<std::string> lines = Session(2);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1], "rigctld 127.0.0.1:40000: \"f\" -> RPRT 0 (1.5 ms)");
    EXPECT_EQ(lines[2], "rigctld 127.0.0.1:40000: \"\\get_clock\" -> RPRT -11, feature not "
                        "available (0.1 ms)");
    EXPECT_EQ(lines[5], lines[2]); // the second time too
    EXPECT_EQ(lines[3], "rigctld 127.0.0.1:40000: \"F 99999999\" -> RPRT -1, invalid parameter: "
                        "above the radio's range (0.2 ms)");
}

TEST(CommandLogTest, AHostileClientCannotFloodTheLog) {
    Said said;
    CommandLog log("127.0.0.1:40000", 0, said.Sink());
    for (int i = 0; i < 1000; ++i) {
        const std::string line = "\\junk" + std::to_string(i) + "\x01\xff";
        log.Answered(line, One(line), Failed(kNotImplemented), 1us);
    }
    // Each number makes a new unknown word and so a new kind of failure; the one line past the
    // limit is the closing notice.
    ASSERT_EQ(said.lines.size(), kMaxFailureKindsLogged + 1);
    EXPECT_NE(said.lines[0].find("\"\\junk0\\x01\\xff\""), std::string::npos) << said.lines[0];
    EXPECT_EQ(said.lines.back(), "rigctld 127.0.0.1:40000: more kinds of failed commands than are "
                                 "logged; no more of them are");
}

} // namespace
} // namespace kovd::rigctld
