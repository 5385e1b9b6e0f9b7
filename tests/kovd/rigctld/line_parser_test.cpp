/*
 * Runs ParseLine on text alone, with no radio, socket or session, and compares the commands and
 * errors it returns with what each line should give. Two tables of lines go through one
 * parameterised test, which checks every result in line order for its id, reply mark and words, or
 * for its error code and mark. Separate tests cover the text kept with each command, the limit on
 * commands in a line, blank lines and the reach of every CommandTable entry. The last ones check
 * how sets are told from reads and how single words become numbers.
 */
#include "tools/kovd/rigctld/line_parser.h"

#include <gtest/gtest.h>

namespace kovd::rigctld {
namespace {

// One command of a line as it should be read: its id, reply form and words,
// or the error it is answered with.
struct Expected {
    std::optional<CommandId> id; // nullopt: an error
    // Zero means the plain reply form. Otherwise it is the mark the command was given, as itself,
    // except that "+" is held as a newline: ";m" gives ';' and "+f" gives '\n'.
    char separator = 0;
    std::vector<std::string> words;
    // Compared only when id is empty. For a command the test looks at the words instead and leaves
    // this at 0.
    int errorCode = 0;
};

// The separator comes last because few cases have a mark. A marked command without words must
// therefore pass an empty list first, as in Cmd(Id::GetFreq, {}, '\n').
Expected Cmd(CommandId id, std::vector<std::string> words = {}, char separator = 0) {
    return {id, separator, std::move(words), 0};
}
// An error keeps the mark it was read with, so "+F" expects the newline although its frequency is
// missing.
Expected Err(int code, char separator = 0) { return {std::nullopt, separator, {}, code}; }

// The line is a std::string and not a C string because one case holds a zero byte, which would
// otherwise cut it short.
struct ParseCase {
    std::string line;
    std::vector<Expected> commands;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. PrintToString escapes the control and high bytes some lines hold, which keeps failure
// messages readable.
void PrintTo(const ParseCase &c, std::ostream *out) { *out << ::testing::PrintToString(c.line); }

class ParseLineTest : public ::testing::TestWithParam<ParseCase> {};

// Serves both tables below. As an example, "F 1 2 3 4 5 6 7 8 9 10" must give three results: F
// takes "1", the command named "2" takes "3 4 5", and "6" names no command, so one error ends the
// list and the words after it yield nothing.
TEST_P(ParseLineTest, ParsesOrRefuses) {
    const ParseCase &c = GetParam();
    const std::vector<ParseResult> result = ParseLine(c.line);
    // Must stop the test on a mismatch, since the loop indexes c.commands by the size of the
    // result and would run past its end if the parser returned too many.
    ASSERT_EQ(result.size(), c.commands.size());
    for (size_t i = 0; i < result.size(); ++i) {
        // Names the position in the line, as the case's own name shows only the whole line.
        SCOPED_TRACE("command " + std::to_string(i));
        const Expected &expected = c.commands[i];
        if (expected.id) {
            // get_if gives null when the result holds the other alternative, so the assertion has
            // to come before parsed is used. The error branch relies on the same order.
            const auto *parsed = std::get_if<ParsedCommand>(&result[i]);
            ASSERT_NE(parsed, nullptr);
            EXPECT_EQ(parsed->info->id, *expected.id);
            EXPECT_EQ(parsed->separator, expected.separator);
            EXPECT_EQ(parsed->words, expected.words);
        } else {
            const auto *error = std::get_if<ParseError>(&result[i]);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->code, expected.errorCode);
            EXPECT_EQ(error->separator, expected.separator);
        }
    }
}

using Id = CommandId;

// One command a line.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLineTest,
    ::testing::Values(
        ParseCase{"f", {Cmd(Id::GetFreq)}}, ParseCase{"\\get_freq", {Cmd(Id::GetFreq)}},
        ParseCase{"F 14074000.000000", {Cmd(Id::SetFreq, {"14074000.000000"})}},
        ParseCase{"F   14074000", {Cmd(Id::SetFreq, {"14074000"})}},
        ParseCase{"F 7074000\r", {Cmd(Id::SetFreq, {"7074000"})}},
        ParseCase{"e ", {Cmd(Id::GetMem)}}, // as Hamlib's client sends it
        ParseCase{"+f", {Cmd(Id::GetFreq, {}, '\n')}}, ParseCase{";m", {Cmd(Id::GetMode, {}, ';')}},
        ParseCase{"|M USB 2400", {Cmd(Id::SetMode, {"USB", "2400"}, '|')}},
        ParseCase{",\\set_vfo VFOB", {Cmd(Id::SetVfo, {"VFOB"}, ',')}},
        ParseCase{"M USB", {Cmd(Id::SetMode, {"USB"})}},
        ParseCase{"\\get_vfo_info", {Cmd(Id::GetVfoInfo)}},
        ParseCase{"\\refresh", {Cmd(Id::Refresh)}}, ParseCase{"q", {Cmd(Id::Quit)}},
        ParseCase{"F", {Err(kInvalidParameter)}}, ParseCase{"+F", {Err(kInvalidParameter, '\n')}},
        ParseCase{"x", {Cmd(Id::GetSplitMode)}},
        ParseCase{"h 4 1", {Cmd(Id::GetChannel, {"4", "1"})}},
        ParseCase{"* 0", {Cmd(Id::Reset, {"0"})}}, ParseCase{"*f", {Cmd(Id::GetFreq, {}, '*')}},
        ParseCase{"#f", {Err(kNotImplemented)}},
        ParseCase{"!\\get_rig_info", {Cmd(Id::GetRigInfo, {}, '!')}},
        ParseCase{"~M ?", {Cmd(Id::SetMode, {"?"}, '~')}},
        ParseCase{"\x88", {Cmd(Id::GetPowerstat)}},
        ParseCase{"b CQ CQ de K1ABC", {Cmd(Id::SendMorse, {"CQ", "CQ", "de", "K1ABC"})}},
        ParseCase{"b 1 2 3 4 5 6 7 8 9", {Err(kInvalidParameter)}}, // Morse takes at most 8
        ParseCase{"?f", {Err(kNotImplemented)}}, ParseCase{"5", {Err(kNotImplemented)}},
        ParseCase{"\\", {Err(kNotImplemented)}}, ParseCase{"\\get_freqx", {Err(kNotImplemented)}},
        ParseCase{"+", {Err(kNotImplemented, '\n')}},
        ParseCase{std::string("\xff\x00\x01", 3), {Err(kNotImplemented)}},
        // Hamlib 4.6's, by name and by number.
        ParseCase{"\\client_version 4.6.5", {Cmd(Id::ClientVersion, {"4.6.5"})}},
        ParseCase{"\xa8", {Cmd(Id::HamlibVersion)}},
        ParseCase{"\\get_conf rig_pathname", {Cmd(Id::GetConf, {"rig_pathname"})}},
        ParseCase{"\\set_gpio GPIO1 1", {Cmd(Id::SetGpio, {"GPIO1", "1"})}},
        ParseCase{"\xa6", {Cmd(Id::GetVfoList)}}, ParseCase{"\xab", {Cmd(Id::StopVoiceMem)}}));

// Several commands a line, run in turn as Hamlib's rigctld runs them: a
// command takes the words it needs (up to its most) and the next starts
// right after; a mark asks for the reply form of the command it stands
// before.
INSTANTIATE_TEST_SUITE_P(
    SeveralCommands, ParseLineTest,
    ::testing::Values(
        ParseCase{"fmv", {Cmd(Id::GetFreq), Cmd(Id::GetMode), Cmd(Id::GetVfo)}},
        ParseCase{"f m v", {Cmd(Id::GetFreq), Cmd(Id::GetMode), Cmd(Id::GetVfo)}},
        ParseCase{"fmvt", {Cmd(Id::GetFreq), Cmd(Id::GetMode), Cmd(Id::GetVfo), Cmd(Id::GetPtt)}},
        ParseCase{"F 14074000 f", {Cmd(Id::SetFreq, {"14074000"}), Cmd(Id::GetFreq)}},
        ParseCase{"M USB 2400 m", {Cmd(Id::SetMode, {"USB", "2400"}), Cmd(Id::GetMode)}},
        ParseCase{"\\get_freq f", {Cmd(Id::GetFreq), Cmd(Id::GetFreq)}},
        ParseCase{"fv m", {Cmd(Id::GetFreq), Cmd(Id::GetVfo), Cmd(Id::GetMode)}},
        ParseCase{"+fmv", {Cmd(Id::GetFreq, {}, '\n'), Cmd(Id::GetMode), Cmd(Id::GetVfo)}},
        ParseCase{";fm", {Cmd(Id::GetFreq, {}, ';'), Cmd(Id::GetMode)}},
        ParseCase{"f;m", {Cmd(Id::GetFreq), Cmd(Id::GetMode, {}, ';')}},
        ParseCase{"f ;m  v", {Cmd(Id::GetFreq), Cmd(Id::GetMode, {}, ';'), Cmd(Id::GetVfo)}},
        ParseCase{"+f+m", {Cmd(Id::GetFreq, {}, '\n'), Cmd(Id::GetMode, {}, '\n')}},
        ParseCase{"f\\get_mode v", {Cmd(Id::GetFreq), Cmd(Id::GetMode), Cmd(Id::GetVfo)}},
        ParseCase{"ff", {Cmd(Id::GetFreq), Cmd(Id::GetFreq)}},
        ParseCase{"f 1", {Cmd(Id::GetFreq), Cmd(Id::DumpCaps)}},
        ParseCase{"F14074000", {Cmd(Id::SetFreq, {"14074000"})}},
        ParseCase{"V VFOB f V VFOA",
                  {Cmd(Id::SetVfo, {"VFOB"}), Cmd(Id::GetFreq), Cmd(Id::SetVfo, {"VFOA"})}},
        ParseCase{"S 1 VFOB I 14100000 s",
                  {Cmd(Id::SetSplitVfo, {"1", "VFOB"}), Cmd(Id::SetSplitFreq, {"14100000"}),
                   Cmd(Id::GetSplitVfo)}},
        ParseCase{"l STRENGTH f", {Cmd(Id::GetLevel, {"STRENGTH"}), Cmd(Id::GetFreq)}},
        // A command takes as many words as it may: M's passband is "m" (refused
        // when it is run, as Hamlib's daemon refuses it).
        ParseCase{"M USB m", {Cmd(Id::SetMode, {"USB", "m"})}},
        // "?" takes no more words.
        ParseCase{"M ? f", {Cmd(Id::SetMode, {"?"}), Cmd(Id::GetFreq)}},
        // Morse takes the rest of the line.
        ParseCase{"b CQ f", {Cmd(Id::SendMorse, {"CQ", "f"})}},
        ParseCase{"fqv", {Cmd(Id::GetFreq), Cmd(Id::Quit), Cmd(Id::GetVfo)}},
        ParseCase{"\\client_version 4.6.5 f",
                  {Cmd(Id::ClientVersion, {"4.6.5"}), Cmd(Id::GetFreq)}},
        // Where a command's words cannot be told, nothing after it runs.
        ParseCase{"f F", {Cmd(Id::GetFreq), Err(kInvalidParameter)}},
        ParseCase{"f 5 m", {Cmd(Id::GetFreq), Err(kNotImplemented)}},
        ParseCase{"f + m", {Cmd(Id::GetFreq), Err(kNotImplemented, '\n')}},
        ParseCase{"M USB 2400 9", {Cmd(Id::SetMode, {"USB", "2400"}), Err(kNotImplemented)}},
        ParseCase{
            "F 1 2 3 4 5 6 7 8 9 10",
            {Cmd(Id::SetFreq, {"1"}), Cmd(Id::Power2mW, {"3", "4", "5"}), Err(kNotImplemented)}},
        ParseCase{"get_freq", {Cmd(Id::Scan, {"et_freq"})}}));

// The text runs from a command's mark or name to its last word, without the spaces around it: ";m"
// keeps its mark, and "f" loses the two spaces before it. "5" names no command, so its error holds
// the rest of the line, "5 x", even though "x" alone would be a command.
TEST(ParseLineTest, EachCommandKeepsItsOwnText) {
    std::vector<std::string> texts;
    // Both alternatives have a text member, so one generic lambda reads commands and errors alike.
    for (const ParseResult &command : ParseLine("  F 14074000  f;m +\\get_vfo_info VFOA 5 x"))
        texts.push_back(std::visit([](const auto &c) { return c.text; }, command));
    const std::vector<std::string> expected = {"F 14074000", "f", ";m", "+\\get_vfo_info VFOA",
                                               "5 x"};
    EXPECT_EQ(texts, expected);
}

// Each "f" is a whole command, as it takes no words. Of the ten beyond the limit the first becomes
// the error and the other nine leave no entry, hence the limit plus one results.
TEST(ParseLineTest, ALineRunsAtMostItsShareOfCommands) {
    const std::vector<ParseResult> commands = ParseLine(std::string(kMaxCommandsPerLine + 10, 'f'));
    ASSERT_EQ(commands.size(), kMaxCommandsPerLine + 1);
    for (size_t i = 0; i < kMaxCommandsPerLine; ++i)
        EXPECT_TRUE(std::holds_alternative<ParsedCommand>(commands[i])) << i;
    const auto *error = std::get_if<ParseError>(&commands.back());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, kInvalidParameter);
}

// No result at all is expected, not an error. Carriage return, tab and newline count as blanks
// just as spaces do.
TEST(ParseLineTest, BlankLinesAskForNothing) {
    for (const char *line : {"", " ", "\r", "\t  \r\n"})
        EXPECT_TRUE(ParseLine(line).empty()) << line;
}

TEST(ParseLineTest, EveryCommandIsReachableByItsLongName) {
    for (const CommandInfo &info : CommandTable()) {
        std::string line = std::string("\\") + info.longName;
        // Gives just the fewest words the entry accepts. "0" will do for any of them because the
        // parser does not judge what a word means; set_freq becomes "\\set_freq 0".
        for (int i = 0; i < info.minWords; ++i)
            line += " 0";
        const std::vector<ParseResult> result = ParseLine(line);
        // Exactly one result also shows that no "0" was left over to be read as a further command.
        ASSERT_EQ(result.size(), 1u) << line;
        const auto *parsed = std::get_if<ParsedCommand>(&result.front());
        ASSERT_NE(parsed, nullptr) << line;
        // Comparing ids catches a long name that leads to another entry of the table.
        EXPECT_EQ(parsed->info->id, info.id) << line;
    }
}

TEST(ParseLineTest, EveryShortNameReachesItsCommand) {
    for (const CommandInfo &info : CommandTable()) {
        // A zero short name means the command can be reached by its long name only.
        if (info.shortName == 0) continue;
        // Short names are not all ASCII, for example the byte 0x88 for get_powerstat, hence the
        // cast to char.
        std::string line(1, static_cast<char>(info.shortName));
        for (int i = 0; i < info.minWords; ++i)
            line += " 0";
        const std::vector<ParseResult> result = ParseLine(line);
        ASSERT_EQ(result.size(), 1u) << line;
        const auto *parsed = std::get_if<ParsedCommand>(&result.front());
        ASSERT_NE(parsed, nullptr) << line;
        EXPECT_EQ(parsed->info->id, info.id) << line;
        // A byte can be both a name and a mark: "* 0" is a reset, while in "*f" the star asks for
        // a reply form. Zero here shows it was read as the name.
        EXPECT_EQ(parsed->separator, 0) << line;
    }
}

TEST(ParseLineTest, SetsAndActionsAreToldFromReads) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"f", false},
        {"F 1", true},
        {"M ?", true},
        {"l ?", false},
        {"G ?", true},
        {"g ?", true},
        {"b CQ", true},
        {"w x", true},
        {"q", true},
        {"\\chk_vfo", false},
        {"\\dump_state", false},
        {"2 1 2 3", false},
        {"\\halt", true},
        {"\\recv_dtmf", false},
        {"\\get_rig_info", false},
        {"\\pause 1", true},
        {"\\client_version 4.6.5", true},
        {"\\hamlib_version", true},
        {"\\get_conf rig_pathname", false},
        {"\\get_gpio GPIO1", false},
    };
    for (const auto &[line, set] : cases) {
        const std::vector<ParseResult> result = ParseLine(line);
        ASSERT_EQ(result.size(), 1u) << line;
        const auto *parsed = std::get_if<ParsedCommand>(&result.front());
        ASSERT_NE(parsed, nullptr) << line;
        // Only the table entry is passed, so the words cannot change the answer: "M ?" counts as a
        // set although it sets no mode, and "l ?" as a read.
        EXPECT_EQ(IsSetCommand(*parsed->info), set) << line;
    }
}

// Fractions round to the nearest hertz, so 14074000.5 gives 14074001. A negative number is still a
// number here; refusing "F -5" is left to whoever runs the command. Hexadecimal, "nan", "inf",
// trailing letters and values too large for 64 bits, such as 1e300, give nullopt.
TEST(ParseWordsTest, Frequencies) {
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

// The range is that of a signed 32-bit integer, though the expected values are held in 64 bits:
// 2147483647 passes and 2147483648 does not. A leading plus is accepted, but a sign without digits
// or a fraction is refused rather than read in part.
TEST(ParseWordsTest, Integers) {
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
