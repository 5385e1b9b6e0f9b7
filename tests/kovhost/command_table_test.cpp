// The command table is the one place a command is known: every row parses,
// has its help and completes, and the shell's completion offers the same words.
#include "tools/kovhost/command_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tools/kovhost/completion.h"
#include "tools/kovhost/help_text.h"

namespace kovhost {
namespace {

// The cast to unsigned char is needed because toupper is undefined for a negative char other than
// EOF.
std::string Upper(std::string_view text) {
    std::string result(text);
    for (char &c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

TEST(CommandTable, EveryRowIsFoundByEachSpellingAndParsesToItsVerb) {
    for (const CommandRow &row : CommandTable()) {
        SCOPED_TRACE(std::string(row.word));
        std::vector<std::string_view> spellings{row.word};
        if (!row.alias.empty()) spellings.push_back(row.alias);
        for (const std::string_view spelling : spellings) {
            // Compares addresses, so the lookup has to return the table's own row and not a copy.
            EXPECT_EQ(FindCommand(spelling), &row);
            EXPECT_EQ(FindCommand(Upper(spelling)), &row);
            // Bare, a command either runs or says how it is used.
            const ParseResult parsed = ParseCommand(spelling);
            if (parsed.command) {
                EXPECT_EQ(parsed.command->verb, row.verb);
            } else {
                // The usage names the row's main word even when the alias was typed.
                EXPECT_EQ(parsed.error.rfind("usage: " + std::string(row.word), 0), 0u)
                    << parsed.error;
            }
        }
        EXPECT_TRUE(row.usage.starts_with(row.word)) << row.usage;
    }
    EXPECT_EQ(FindCommand("frobnicate"), nullptr);
    // A row without an alias holds an empty one, which an empty word must not match.
    EXPECT_EQ(FindCommand(""), nullptr);
}

TEST(CommandTable, TheReferenceShowsEveryRowInOrderWithinItsWidth) {
    const std::string reference = CommandReference();
    size_t at = 0;
    for (const CommandRow &row : CommandTable()) {
        SCOPED_TRACE(std::string(row.word));
        const std::optional<std::string> help = CommandHelp(row.word);
        ASSERT_TRUE(help.has_value());
        EXPECT_EQ(help->rfind("  " + std::string(row.usage), 0), 0u) << *help;
        if (!row.alias.empty()) {
            EXPECT_EQ(CommandHelp(row.alias), help);
        }
        // Searching on from the end of the previous row's help makes the order count. After the
        // loop, at has to equal the reference's length, so nothing may follow the last row.
        const size_t found = reference.find(*help, at);
        ASSERT_NE(found, std::string::npos) << reference;
        at = found + help->size();
        std::istringstream lines(*help);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 26u + 52u) << line;
    }
    EXPECT_EQ(at, reference.size());
    EXPECT_EQ(CommandHelp("frobnicate"), std::nullopt);
}

TEST(CommandTable, CompletionAfterNothingAndAfterHelpOffersEveryCommandWord) {
    const Words words = CommandWords();
    ASSERT_EQ(words.size(), CommandTable().size());
    EXPECT_EQ(CompleteWord("", {}).candidates, words);
    // The space ends the word help, so a new and still empty word is completed.
    EXPECT_EQ(CompleteWord("help ", {}).candidates, words);
    EXPECT_EQ(CompleteWord("? ", {}).candidates, words);
}

// The bash completion is a shell script and cannot read the table; it has
// to list the same command words.
TEST(CommandTable, TheShellCompletionOffersTheSameCommandWords) {
    std::ifstream file(KOV_SOURCE_DIR "/packaging/completion/kovhost");
    ASSERT_TRUE(file) << "cannot read the bash completion";
    std::stringstream text;
    text << file.rdbuf();
    const std::string script = text.str();
    // The search starts at this comment so that the first compgen list behind it is the one taken,
    // whatever the script has earlier.
    const size_t comment = script.find("# Each later word is one command");
    ASSERT_NE(comment, std::string::npos);
    std::smatch match;
    // A named string, because the match holds iterators into it that are read below.
    const std::string rest = script.substr(comment);
    ASSERT_TRUE(std::regex_search(rest, match, std::regex("compgen -W '([^']*)'")));
    std::istringstream listed(match[1].str());
    Words shellWords;
    for (std::string word; listed >> word;)
        shellWords.push_back(word);
    // The lists are compared in order, so a new command has to stand at the same place in the
    // script as in CommandWords.
    EXPECT_EQ(shellWords, CommandWords());
}

} // namespace
} // namespace kovhost
