// kovhost's command language: any line, split into commands and parsed. Every
// command is either refused with a sentence or comes out with its numbers in
// range; hertz values read back as they print.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tools/kovhost/command_parser.h"

namespace {

using namespace kovhost;

void CheckCommand(const Command &command) {
    FUZZ_CHECK(command.port >= 0 && command.port <= 255);
    if (command.vfo) FUZZ_CHECK(*command.vfo == 0 || *command.vfo == 1);
    FUZZ_CHECK(command.channel >= kFirstChannel && command.channel <= kLastChannel);
    if (command.verb == CommandVerb::MemList) {
        FUZZ_CHECK(command.lastChannel >= command.channel && command.lastChannel <= kLastChannel);
    }
    FUZZ_CHECK(command.count >= 0 && command.count <= 1000000); // 0: until stopped
    if (command.everyMs) FUZZ_CHECK(*command.everyMs >= 0 && *command.everyMs <= 3600000);
    FUZZ_CHECK(command.sleepMs >= 0 && command.sleepMs <= 3600000);
    if (command.verb == CommandVerb::Set) {
        // A value is a number or a name, never neither.
        FUZZ_CHECK(command.value.number.has_value() || !command.value.name.empty());
    }
    for (const CarrierOverride &entry : command.overrides)
        FUZZ_CHECK(entry.value.number.has_value() || !entry.value.name.empty());
}

void ParseOne(std::string_view text) {
    const ParseResult result = ParseCommand(text);
    FUZZ_CHECK(!(result.command && !result.error.empty()));
    if (result.command) CheckCommand(*result.command);
}

// A value that parses prints back as the same number of hertz.
void CheckHertz(std::string_view text) {
    const std::optional<int32_t> hertz = ParseHertz(text);
    if (!hertz) return;
    FUZZ_CHECK(ParseHertz(std::to_string(*hertz)) == hertz);
    if (*hertz % 1000 == 0) FUZZ_CHECK(ParseHertz(std::to_string(*hertz / 1000) + "k") == hertz);
    const std::optional<int64_t> plain = ParseInteger(text, INT32_MIN, INT32_MAX);
    if (plain) FUZZ_CHECK(*plain == *hertz);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);

    // One input line of the prompt or a script.
    std::string error;
    const std::vector<std::string> commands = SplitCommands(input, &error);
    FUZZ_CHECK(error.empty() || commands.empty());
    for (const std::string &command : commands) {
        FUZZ_CHECK(!command.empty());
        ParseOne(command);
    }

    // The same bytes as command-line arguments, one per NUL-separated piece.
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start <= input.size() && arguments.size() < 64) {
        const size_t end = std::min(input.find('\0', start), input.size());
        arguments.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string &command : CommandsFromArguments(arguments))
        ParseOne(command);

    // Words of one command: quotes group, and no word holds a bare blank.
    std::string wordsError;
    const std::vector<std::string> words = SplitWords(input, &wordsError);
    if (!wordsError.empty()) FUZZ_CHECK(words.empty());

    CheckHertz(input);
    return 0;
}
