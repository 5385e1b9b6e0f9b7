/*
 * Checks how a line from a client becomes a command, without a server or a radio. ParseLine gives
 * a parsed line, an error or a blank line, and the tests pin down which of the three comes out,
 * with the separator, words and code that go with it. Further tests walk the command table to show
 * that each entry can be reached, and the last ones cover the number parsers that are applied to
 * single words.
 */
#include "tools/kovd/rigctld/line_parser.h"

#include <gtest/gtest.h>

namespace kovd::rigctld {
namespace {

// A separator of 0 means that no prefix was given, the plain reply form. The error code counts
// only when id is empty, and the words only when it is set.
struct ParseCase {
    std::string line;
    std::optional<CommandId> id; // nullopt: an error is expected
    char separator;
    std::vector<std::string> words;
    int errorCode;
};

// Prints the line quoted and escaped, which keeps unprintable bytes such as \xff readable in the
// test output.
void PrintTo(const ParseCase &c, std::ostream *out) { *out << ::testing::PrintToString(c.line); }

class ParseLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLineTest, ParsesOrRefuses) {
    const ParseCase &c = GetParam();
    const ParseResult result = ParseLine(c.line);
    if (c.id) {
        // get_if gives null when the result holds another alternative, so the assertion after it
        // has to come before any use of the pointer.
        const auto *parsed = std::get_if<ParsedLine>(&result);
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(parsed->info->id, *c.id);
        EXPECT_EQ(parsed->separator, c.separator);
        EXPECT_EQ(parsed->words, c.words);
    } else {
        const auto *error = std::get_if<ParseError>(&result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code, c.errorCode);
        // Errors carry the separator too, because the refusal has to be answered in the form the
        // client asked for: "+F" lacks its word but still reports a newline.
        EXPECT_EQ(error->separator, c.separator);
    }
}

// The subtle cases: "* 0" is the reset command because a space follows, while in "*f" the star is
// a separator. "#" is not accepted as a prefix. A known command with too few or too many words is
// an invalid parameter; an unknown name is not implemented, and so is a long name without its
// backslash. The last line is built with an explicit length because it contains a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLineTest,
    ::testing::Values(
        ParseCase{"f", CommandId::GetFreq, 0, {}, 0},
        ParseCase{"\\get_freq", CommandId::GetFreq, 0, {}, 0},
        ParseCase{"F 14074000.000000", CommandId::SetFreq, 0, {"14074000.000000"}, 0},
        ParseCase{"F   14074000", CommandId::SetFreq, 0, {"14074000"}, 0},
        ParseCase{"F 7074000\r", CommandId::SetFreq, 0, {"7074000"}, 0},
        ParseCase{"e ", CommandId::GetMem, 0, {}, 0}, // as Hamlib's client sends it
        ParseCase{"+f", CommandId::GetFreq, '\n', {}, 0},
        ParseCase{";m", CommandId::GetMode, ';', {}, 0},
        ParseCase{"|M USB 2400", CommandId::SetMode, '|', {"USB", "2400"}, 0},
        ParseCase{",\\set_vfo VFOB", CommandId::SetVfo, ',', {"VFOB"}, 0},
        ParseCase{"M USB", CommandId::SetMode, 0, {"USB"}, 0},
        ParseCase{"\\get_vfo_info", CommandId::GetVfoInfo, 0, {}, 0},
        ParseCase{"\\refresh", CommandId::Refresh, 0, {}, 0},
        ParseCase{"q", CommandId::Quit, 0, {}, 0},
        ParseCase{"F", std::nullopt, 0, {}, kInvalidParameter},
        ParseCase{"+F", std::nullopt, '\n', {}, kInvalidParameter},
        ParseCase{"f 1", std::nullopt, 0, {}, kInvalidParameter},
        ParseCase{"M USB 2400 9", std::nullopt, 0, {}, kInvalidParameter},
        ParseCase{"F 1 2 3 4 5 6 7 8 9 10", std::nullopt, 0, {}, kInvalidParameter},
        ParseCase{"x", CommandId::GetSplitMode, 0, {}, 0},
        ParseCase{"h 4 1", CommandId::GetChannel, 0, {"4", "1"}, 0},
        ParseCase{"* 0", CommandId::Reset, 0, {"0"}, 0},
        ParseCase{"*f", CommandId::GetFreq, '*', {}, 0},
        ParseCase{"#f", std::nullopt, 0, {}, kNotImplemented},
        ParseCase{"!\\get_rig_info", CommandId::GetRigInfo, '!', {}, 0},
        ParseCase{"~M ?", CommandId::SetMode, '~', {"?"}, 0},
        ParseCase{"\x88", CommandId::GetPowerstat, 0, {}, 0},
        ParseCase{"b CQ CQ de K1ABC", CommandId::SendMorse, 0, {"CQ", "CQ", "de", "K1ABC"}, 0},
        ParseCase{"?f", std::nullopt, 0, {}, kNotImplemented},
        ParseCase{"5", std::nullopt, 0, {}, kNotImplemented},
        ParseCase{"ff", std::nullopt, 0, {}, kNotImplemented},
        ParseCase{"\\", std::nullopt, 0, {}, kNotImplemented},
        ParseCase{"\\get_freqx", std::nullopt, 0, {}, kNotImplemented},
        ParseCase{"get_freq", std::nullopt, 0, {}, kNotImplemented},
        ParseCase{"+", std::nullopt, '\n', {}, kNotImplemented},
        ParseCase{std::string("\xff\x00\x01", 3), std::nullopt, 0, {}, kNotImplemented}));

// Blank lines have a result of their own, so that a caller can tell them from a bad command.
TEST(ParseLineTest, BlankLinesAskForNothing) {
    for (const char *line : {"", " ", "\r", "\t  \r\n"})
        EXPECT_TRUE(std::holds_alternative<BlankLine>(ParseLine(line))) << line;
}

TEST(ParseLineTest, EveryCommandIsReachableByItsLongName) {
    for (const CommandInfo &info : CommandTable()) {
        std::string line = std::string("\\") + info.longName;
        // Zeros are enough for any command here: the parser counts words and leaves their meaning
        // to others.
        for (int i = 0; i < info.minWords; ++i)
            line += " 0";
        const ParseResult result = ParseLine(line);
        const auto *parsed = std::get_if<ParsedLine>(&result);
        ASSERT_NE(parsed, nullptr) << line;
        EXPECT_EQ(parsed->info->id, info.id) << line;
    }
}

// Covers punctuation and codes above ASCII as well as letters, which is why the character is cast
// to one raw byte.
TEST(ParseLineTest, EveryShortNameReachesItsCommand) {
    for (const CommandInfo &info : CommandTable()) {
        if (info.shortName == 0) continue;
        std::string line(1, static_cast<char>(info.shortName));
        for (int i = 0; i < info.minWords; ++i)
            line += " 0";
        const ParseResult result = ParseLine(line);
        const auto *parsed = std::get_if<ParsedLine>(&result);
        ASSERT_NE(parsed, nullptr) << line;
        EXPECT_EQ(parsed->info->id, info.id) << line;
        // A short name that could also be a prefix, such as "*", must not be taken for one when
        // its words follow after a space.
        EXPECT_EQ(parsed->separator, 0) << line;
    }
}

// Letter case and a "set_" prefix can't decide this: "b", "w", "g", "\halt" and "\pause" are
// actions, while "2" and "\recv_dtmf" are reads. A "?" doesn't change a command's kind, so "M ?"
// still counts as a set.
TEST(ParseLineTest, SetsAndActionsAreToldFromReads) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"f", false},         {"F 1", true},           {"M ?", true},
        {"l ?", false},       {"G ?", true},           {"g ?", true},
        {"b CQ", true},       {"w x", true},           {"q", true},
        {"\\chk_vfo", false}, {"\\dump_state", false}, {"2 1 2 3", false},
        {"\\halt", true},     {"\\recv_dtmf", false},  {"\\get_rig_info", false},
        {"\\pause 1", true},
    };
    for (const auto &[line, set] : cases) {
        const ParseResult result = ParseLine(line);
        const auto *parsed = std::get_if<ParsedLine>(&result);
        ASSERT_NE(parsed, nullptr) << line;
        EXPECT_EQ(IsSetCommand(*parsed->info), set) << line;
    }
}

TEST(ParseWordsTest, Frequencies) {
    // Fractions are rounded to whole hertz, with 14074000.5 going up to 14074001. The whole word
    // has to be a decimal number, so "12ab", hexadecimal, "nan" and "inf" are refused. 1e300 and
    // forty ones don't fit in 64 bits. Negative values do parse: whether the radio can tune there
    // is not decided here.
    const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
        {"14074000", 14074000},
        {"14074000.000000", 14074000},
        {"14074000.5", 14074001},
        {"1.4074e7", 14074000},
        {"-3", -3},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12ab", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e300", std::nullopt},
        {"0x10", std::nullopt},
        {std::string(40, '1'), std::nullopt},
    };
    for (const auto &[word, expected] : cases)
        EXPECT_EQ(ParseFrequency(word), expected) << word;
}

TEST(ParseWordsTest, Integers) {
    // Accepted values are limited to 32 bits: 2147483647 passes and the next number up doesn't,
    // nor does the one just below -2147483648. A leading plus is allowed, but a lone sign or a
    // fraction is refused. The last case would overflow even 64 bits and has to be refused instead
    // of wrapping round.
    const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
        {"0", 0},
        {"-9999", -9999},
        {"+12", 12},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"-", std::nullopt},
        {"1.5", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto &[word, expected] : cases)
        EXPECT_EQ(ParseInteger(word), expected) << word;
}

} // namespace
} // namespace kovd::rigctld
