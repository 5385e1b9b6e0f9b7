// kovd's rigctld door: any line a client sends is a bounded run of
// commands, each with the words its table allows, ended by at most one
// error with a Hamlib code (or nothing, blank); numbers that parse print
// back as the same number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tools/kovd/rigctld/line_parser.h"

using namespace kovd::rigctld;

namespace {

bool KnownInfo(const CommandInfo *info) {
    for (const CommandInfo &entry : CommandTable())
        if (&entry == info) return true;
    return false;
}

void CheckNumbers(std::string_view word) {
    if (const std::optional<int64_t> number = ParseInteger(word)) {
        FUZZ_CHECK(*number >= -(int64_t{1} << 31) && *number <= (int64_t{1} << 31));
        FUZZ_CHECK(ParseInteger(std::to_string(*number)) == number);
    }
    if (const std::optional<int64_t> hertz = ParseFrequency(word)) {
        FUZZ_CHECK(ParseFrequency(std::to_string(*hertz)) == hertz);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view line(reinterpret_cast<const char *>(data), size);
    const std::vector<ParseResult> commands = ParseLine(line);
    FUZZ_CHECK(commands.size() <= kMaxCommandsPerLine + 1);
    for (size_t i = 0; i < commands.size(); ++i) {
        const ParseResult &result = commands[i];
        if (const auto *parsed = std::get_if<ParsedCommand>(&result)) {
            FUZZ_CHECK(parsed->info != nullptr && KnownInfo(parsed->info));
            const int words = static_cast<int>(parsed->words.size());
            FUZZ_CHECK(words >= parsed->info->minWords && words <= parsed->info->maxWords);
            FUZZ_CHECK(!parsed->text.empty() && line.find(parsed->text) != std::string_view::npos);
            for (const std::string &word : parsed->words)
                CheckNumbers(word);
        } else {
            const auto &error = std::get<ParseError>(result);
            FUZZ_CHECK(error.code < 0);
            FUZZ_CHECK(!error.message.empty());
            FUZZ_CHECK(error.info == nullptr || KnownInfo(error.info));
            FUZZ_CHECK(i + 1 == commands.size()); // nothing runs after an error
        }
    }
    CheckNumbers(line);
    return 0;
}
