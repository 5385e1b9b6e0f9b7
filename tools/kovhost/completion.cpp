#include "tools/kovhost/completion.h"

#include <fmt/format.h>

namespace kovhost {

namespace {

std::string Unquoted(std::string_view word) {
    std::string text;
    for (char c : word)
        if (c != '"' && c != '\'') text += c;
    return text;
}

// The words of the command the cursor is in, as typed (quotes kept); the
// last one is the partial word, empty after a blank.
Words WordsOfLastCommand(std::string_view line) {
    Words words{std::string()};
    char quote = 0;
    for (char c : line) {
        if (quote != 0) {
            words.back() += c;
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
            words.back() += c;
        } else if (c == ';') {
            words.assign(1, std::string());
        } else if (c == ' ' || c == '\t') {
            if (!words.back().empty()) words.emplace_back();
        } else {
            words.back() += c;
        }
    }
    return words;
}

// What may stand at position words.size() - 1 of this command.
Words Expected(const Words &words, const ChoiceNames &choices) {
    const size_t position = words.size() - 1;
    if (position == 0) return CommandWords();
    const CommandRow *row = FindCommand(words[0]);
    if (row == nullptr || row->complete == nullptr) return {};
    return row->complete(position, Lower(Unquoted(words[position - 1])), choices);
}

} // namespace

Completion CompleteWord(std::string_view line, const ChoiceNames &choices) {
    const Words words = WordsOfLastCommand(line);
    Completion completion;
    completion.partial = words.back();
    const std::string typed = Lower(Unquoted(completion.partial));
    for (const std::string &word : Expected(words, choices)) {
        if (Lower(word).compare(0, typed.size(), typed) != 0) continue;
        const bool spaced = word.find(' ') != std::string::npos;
        completion.candidates.push_back(spaced ? fmt::format("\"{}\"", word) : word);
    }
    return completion;
}

} // namespace kovhost
