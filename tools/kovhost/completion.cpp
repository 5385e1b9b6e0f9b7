#include "tools/kovhost/completion.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "tools/kovhost/help_text.h"

namespace kovhost {

namespace {

using Words = std::vector<std::string>;

std::string Lower(std::string_view text) {
    std::string result(text);
    for (char &c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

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

const Words kItems{"frequency", "mode", "filter", "clarifier-a", "clarifier-b", "vfo"};
const Words kFields{"frequency", "mode", "filter", "clarifier", "switch-a", "switch-b"};

Words Join(Words words, const Words &more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// What may stand at position words.size() - 1 of this command.
Words Expected(const Words &words, const ChoiceNames &choices) {
    const size_t position = words.size() - 1;
    if (position == 0) return CommandWords();
    const std::string verb = Lower(words[0]);
    const std::string previous = Lower(Unquoted(words[position - 1]));
    if (verb == "set" || verb == "get") {
        if (position == 1) return kItems;
        if (verb == "get" || position != 2) return {};
        if (previous == "mode") return choices.modes;
        if (previous == "filter") return choices.filters;
        if (previous == "vfo") return Join({"a", "b"}, choices.vfos);
        return {};
    }
    if (verb == "memwrite" && position >= 2) {
        if (position % 2 == 0) return kFields;
        if (previous == "mode") return choices.modes;
        if (previous == "filter") return choices.filters;
        if (previous == "switch-a" || previous == "switch-b") return {"on", "off"};
        return {};
    }
    if (verb == "smeter" && position % 2 == 1) return {"--every", "--count"};
    if (position != 1) return {};
    if (verb == "status") return {"a", "b"};
    if (verb == "record") return {"all"};
    if (verb == "help" || verb == "?") return CommandWords();
    return {};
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
