/*
 * Checks the path from typed text to a filled-in command. Program arguments or a line are first
 * cut into single commands at semicolons, then each text is parsed into a verb with its arguments,
 * or refused with a reason. Frequencies and clarifier offsets go through a parser of whole hertz.
 * The tests pin the defaults, the quoting rules and the wording of refusals at each of these
 * stages.
 */
#include "tools/kovhost/command_parser.h"

#include <gtest/gtest.h>

namespace kovhost {
namespace {

// For input that must parse. The checks do not stop the test, so a failed parse hands back an
// empty Command instead of reading an optional that holds nothing.
Command MustParse(const std::string &text) {
    const ParseResult result = ParseCommand(text);
    EXPECT_EQ(result.error, "") << text;
    EXPECT_TRUE(result.command.has_value()) << text;
    return result.command.value_or(Command{});
}

TEST(CommandParser, ReadsTheArgumentsOfEachCommand) {
    Command c = MustParse("open 255");
    EXPECT_EQ(c.verb, CommandVerb::Open);
    EXPECT_EQ(c.port, 255);

    c = MustParse("STATUS B");
    EXPECT_EQ(c.verb, CommandVerb::Status);
    EXPECT_EQ(c.vfo, 1);
    // A VFO left out stays unset and is not taken as A, so the two can be told apart.
    EXPECT_FALSE(MustParse("status").vfo.has_value());

    EXPECT_TRUE(MustParse("record all").allItems);

    c = MustParse("set frequency 14.195MHz");
    EXPECT_EQ(c.item, DataItem::Frequency);
    // Units are worked out while parsing: 14.195 MHz arrives as 14195000 Hz.
    EXPECT_EQ(c.value.number, 14195000);

    c = MustParse("set clarifier-b -1.25k");
    EXPECT_EQ(c.item, DataItem::ClarifierB);
    EXPECT_EQ(c.value.number, -1250);

    c = MustParse("set mode 3");
    // A mode typed as digits fills only the number and leaves the name empty; a mode typed as a
    // word does the reverse, as `USB` shows below.
    EXPECT_EQ(c.value.number, 3);
    EXPECT_EQ(c.value.name, "");

    // A name keeps its spaces, quoted or not.
    EXPECT_EQ(MustParse("set mode CW 2.4k").value.name, "CW 2.4k");
    EXPECT_EQ(MustParse("set filter \"2.4 kHz\"").value.name, "2.4 kHz");
    EXPECT_FALSE(MustParse("set mode USB").value.number.has_value());

    c = MustParse("get clarifier-a");
    EXPECT_EQ(c.verb, CommandVerb::Get);
    EXPECT_EQ(c.item, DataItem::ClarifierA);

    // Field and value pairs are kept in the order typed. The quotes hold `CW 500` together as one
    // value; without them 500 would be the next word, where a field name belongs.
    c = MustParse("memwrite 5 frequency 14195000 mode 'CW 500' switch-a on clarifier -300");
    EXPECT_EQ(c.channel, 5);
    ASSERT_EQ(c.overrides.size(), 4u);
    EXPECT_EQ(c.overrides[0].field, CarrierField::Frequency);
    EXPECT_EQ(c.overrides[0].value.number, 14195000);
    EXPECT_EQ(c.overrides[1].value.name, "CW 500");
    EXPECT_EQ(c.overrides[2].field, CarrierField::SwitchA);
    // A switch's `on` is turned into the number 1.
    EXPECT_EQ(c.overrides[2].value.number, 1);
    EXPECT_EQ(c.overrides[3].value.number, -300);

    // Without a range the list runs over channels 0 to 89; a single channel becomes a range that
    // starts and ends on itself.
    c = MustParse("memlist");
    EXPECT_EQ(c.channel, 0);
    EXPECT_EQ(c.lastChannel, 89);
    c = MustParse("memlist 10-12");
    EXPECT_EQ(c.channel, 10);
    EXPECT_EQ(c.lastChannel, 12);
    c = MustParse("memlist 7");
    EXPECT_EQ(c.channel, 7);
    EXPECT_EQ(c.lastChannel, 7);

    c = MustParse("smeter");
    EXPECT_FALSE(c.everyMs.has_value());
    // The default count depends on the interval: 1 reading without one, 10 once an interval is
    // given. The options work with or without dashes and in either order.
    EXPECT_EQ(c.count, 1);
    c = MustParse("smeter --every 250");
    EXPECT_EQ(c.everyMs, 250);
    EXPECT_EQ(c.count, 10);
    c = MustParse("smeter count 3 every 0");
    EXPECT_EQ(c.everyMs, 0);
    EXPECT_EQ(c.count, 3);

    // A count of 0 is kept as typed, not replaced by the default of 1, and sets no interval.
    c = MustParse("smeter --count 0");
    EXPECT_EQ(c.count, 0);
    EXPECT_FALSE(c.everyMs.has_value());

    // The VFO by letter, number or choice name.
    const std::pair<const char *, ItemValue> vfos[] = {
        {"set vfo a", {0, ""}},
        {"set vfo B", {1, ""}},
        {"set vfo 1", {1, ""}},
        {"set vfo VFO B", {std::nullopt, "VFO B"}},
    };
    // A letter or digit gives a number, a choice name such as `VFO B` only a name, so both halves
    // of the value are compared.
    for (const auto &[text, value] : vfos) {
        c = MustParse(text);
        EXPECT_EQ(c.item, DataItem::Vfo) << text;
        EXPECT_EQ(c.value.number, value.number) << text;
        EXPECT_EQ(c.value.name, value.name) << text;
    }
    EXPECT_EQ(MustParse("get vfo").item, DataItem::Vfo);

    EXPECT_EQ(MustParse("sleep 20").sleepMs, 20);
    EXPECT_EQ(MustParse("help memwrite").topic, "memwrite");
    EXPECT_EQ(MustParse("exit").verb, CommandVerb::Quit);
}

// Blank input gives neither a command nor an error, so a caller must not take a missing command
// for a failure.
TEST(CommandParser, BlankInputIsNoCommand) {
    for (const char *text : {"", "   ", "\t"}) {
        const ParseResult result = ParseCommand(text);
        EXPECT_FALSE(result.command.has_value());
        EXPECT_EQ(result.error, "");
    }
}

TEST(CommandParser, RefusesBadInputWithAReason) {
    // Each text is paired with a fragment of its refusal, looked for anywhere in the message, so
    // the rest of the wording may change. Values sit just past their limits: port 256, channel 90,
    // and 2147483648, one above the largest int32_t.
    const std::pair<const char *, const char *> cases[] = {
        {"frobnicate", "unknown command 'frobnicate'"},
        {"open", "usage: open PORT"},
        {"open 256", "'256' is not a COM port number"},
        {"open -1", "not a COM port number"},
        {"open 1x", "not a COM port number"},
        {"close now", "no arguments"},
        {"status c", "VFO is a or b"},
        {"record some", "usage: record [all]"},
        {"set", "usage: set ITEM VALUE"},
        {"set colour 3", "unknown item 'colour'"},
        {"set frequency", "the value is missing"},
        {"set frequency abc", "'abc' is not a frequency"},
        {"set frequency 1.5", "is not a frequency"},
        {"set frequency 3GHz", "is not a frequency"},
        {"set frequency 2147483648", "is not a frequency"},
        {"set frequency 14 195 000", "one value expected, not 3"},
        {"set mode 99999999999", "too large"},
        // A name typed in quotes with nothing (or blanks) between them.
        {"set mode \"\"", "the mode is empty"},
        {"set mode '' ''", "the mode is empty"},
        {"set filter ' '", "the filter is empty"},
        {"set vfo ''", "the VFO is empty"},
        {"memwrite 5 mode ''", "the mode is empty"},
        {"get", "usage: get ITEM"},
        {"memwrite 90", "'90' is not a memory channel"},
        {"memwrite 5 colour 1", "unknown memory field 'colour'"},
        {"memwrite 5 frequency", "needs a value"},
        {"memwrite 5 switch-a maybe", "on or off"},
        {"memread", "usage: memread CHANNEL"},
        {"memlist 10-5", "runs backwards"},
        {"memlist 0-90", "'90' is not a memory channel"},
        {"smeter --every", "needs a number"},
        {"smeter --count -1", "not a count"},
        {"smeter --loud 1", "usage: smeter"},
        {"sleep soon", "not a time in ms"},
        {"set mode \"USB", "unterminated"},
    };
    for (const auto &[text, error] : cases) {
        const ParseResult result = ParseCommand(text);
        EXPECT_FALSE(result.command.has_value()) << text;
        EXPECT_NE(result.error.find(error), std::string::npos) << text << " gave: " << result.error;
    }
}

TEST(ParseHertz, TakesUnitsAndRefusesFractionsOfAHertz) {
    // Both ends of int32_t are in the table. The lowest is written as a subtraction because
    // 2147483648 does not fit an int literal before the minus is applied. 1299.999999M must come
    // out exact to the last hertz, which single-precision arithmetic would lose.
    const std::pair<const char *, int32_t> good[] = {
        {"14195000", 14195000},
        {"14195000Hz", 14195000},
        {"14195k", 14195000},
        {"14.195MHz", 14195000},
        {"14.195m", 14195000},
        {"1.25kHz", 1250},
        {"-1.25k", -1250},
        {"+9999", 9999},
        {".5M", 500000},
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"1299.999999M", 1299999999},
    };
    for (const auto &[text, hertz] : good)
        EXPECT_EQ(ParseHertz(text), hertz) << text;
    // 1.0001k would be 1000.1 Hz, so it is refused rather than rounded. A blank before the unit, a
    // bare point at the end and an exponent are refused too.
    for (const char *text : {"", "-", "k", "1.", "1..2", "1.2.3", "1.0001k", "14,195", "12 kHz",
                             "2147483648", "-2147483649", "99999999999999999999", "5GHz", "1e6"})
        EXPECT_EQ(ParseHertz(text), std::nullopt) << text;
}

TEST(SplitCommands, SeparatesAtSemicolonsAndDropsComments) {
    std::string error;
    // The empty piece between the two semicolons is dropped, while the others keep their blanks.
    EXPECT_EQ(SplitCommands("open 1; status ;; close", &error),
              (std::vector<std::string>{"open 1", " status ", " close"}));
    EXPECT_EQ(SplitCommands("  # only a comment", &error), std::vector<std::string>{});
    // A semicolon inside a comment does not start another command.
    EXPECT_EQ(SplitCommands("status # the status; then nothing", &error),
              std::vector<std::string>{"status "});
    // Inside quotes, semicolons and # are plain text, and the quotes stay on for the command
    // parser to read.
    EXPECT_EQ(SplitCommands("set mode \"A;B#C\"; close", &error),
              (std::vector<std::string>{"set mode \"A;B#C\"", " close"}));
    EXPECT_EQ(error, "");
    // An unclosed quote yields no commands, only the error.
    EXPECT_TRUE(SplitCommands("set mode 'CW", &error).empty());
    EXPECT_NE(error.find("unterminated"), std::string::npos);
}

TEST(CommandsFromArguments, EachArgumentIsACommandUnlessSemicolonsSeparateWords) {
    using Words = std::vector<std::string>;
    // With no semicolon anywhere, each argument is a whole command, blanks included.
    EXPECT_EQ(CommandsFromArguments({"open 1", "status", "close"}),
              (Words{"open 1", "status", "close"}));
    // A semicolon makes the arguments single words, joined again with blanks. `CW 2.4k` gets its
    // quotes back, since the shell has already removed them and the mode would otherwise fall into
    // two words.
    EXPECT_EQ(CommandsFromArguments({"open", "1", ";", "set", "mode", "CW 2.4k", ";", "close"}),
              (Words{"open 1 ", " set mode \"CW 2.4k\" ", " close"}));
    // The semicolon may also cling to a word.
    EXPECT_EQ(CommandsFromArguments({"open", "1;", "status"}), (Words{"open 1", " status"}));
    EXPECT_EQ(CommandsFromArguments({"open 1; status"}), (Words{"open 1", " status"}));
    EXPECT_TRUE(CommandsFromArguments({}).empty());
}

} // namespace
} // namespace kovhost
