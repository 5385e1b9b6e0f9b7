/*
 * Checks what CompleteWord suggests for a line that ends at the cursor, and which part of the line
 * it takes as the word being typed. Whole lists are compared in order, so a reordered suggestion
 * fails as surely as a lost one. The mode, filter and VFO names are passed in with each call,
 * which lets the tests pose both as a module that has names and as one that has none.
 */
#include "tools/kovhost/completion.h"

#include <gtest/gtest.h>

namespace kovhost {
namespace {

using Words = std::vector<std::string>;

// The names kov_ft99 carries, in part.
const ChoiceNames kChoices{
    {"LSB", "USB", "CW 2.4k", "CW 500"}, {"2.4 kHz", "500 Hz"}, {"VFO A", "VFO B"}};

TEST(Completion, OffersWhatFitsTheCommandAroundTheCursor) {
    struct Case {
        const char *line;
        Words candidates;
    };
    // Matching ignores case, so "us" finds USB, and a name with a space comes back in double
    // quotes even if none was typed. An empty list is the expected answer where a free value
    // follows, as after "set frequency 14".
    const Case cases[] = {
        {"mem", {"memwrite", "memread", "memlist"}},
        {"SET CL", {"clarifier-a", "clarifier-b"}},
        {"get v", {"vfo"}},
        {"set mode ", {"LSB", "USB", "\"CW 2.4k\"", "\"CW 500\""}},
        {"set mode us", {"USB"}},
        {"set mode cw", {"\"CW 2.4k\"", "\"CW 500\""}},
        {"set mode \"CW 5", {"\"CW 500\""}},
        {"set filter 2", {"\"2.4 kHz\""}},
        {"set vfo ", {"a", "b", "\"VFO A\"", "\"VFO B\""}},
        {"get mode ", {}},
        {"set frequency 14", {}},
        {"status ", {"a", "b"}},
        {"record a", {"all"}},
        {"smeter --", {"--every", "--count"}},
        {"smeter --every 100 --c", {"--count"}},
        {"smeter --every ", {}},
        {"memwrite 5 ", {"frequency", "mode", "filter", "clarifier", "switch-a", "switch-b"}},
        {"memwrite 5 mode L", {"LSB"}},
        {"memwrite 5 mode LSB switch-a o", {"on", "off"}},
        {"memwrite 5 mode LSB f", {"frequency", "filter"}},
        {"memwrite ", {}},
        // The command after the last ';' is the one being typed.
        {"open 1; set mode 'CW 2.4k'; set f", {"frequency", "filter"}},
        {"name; h", {"help"}},
        {"help st", {"status", "strings"}},
        {"open ", {}},
        {"frobnicate ", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompleteWord(c.line, kChoices).candidates, c.candidates) << c.line;
}

// Candidates bring their own opening quote, so the partial word has to include the typed one if a
// candidate is to replace it whole.
TEST(Completion, ThePartialWordKeepsItsQuote) {
    EXPECT_EQ(CompleteWord("set mode \"CW 5", kChoices).partial, "\"CW 5");
    EXPECT_EQ(CompleteWord("set mode ", kChoices).partial, "");
    EXPECT_EQ(CompleteWord("", kChoices).partial, "");
}

TEST(Completion, AModuleWithoutNamesOffersNoChoices) {
    EXPECT_EQ(CompleteWord("set filter ", ChoiceNames{}).candidates, Words{});
    // The letters a and b don't come from the names, so they remain without any. The parentheses
    // keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(CompleteWord("set vfo ", ChoiceNames{}).candidates, (Words{"a", "b"}));
}

} // namespace
} // namespace kovhost
