// kovd's rigctld door: any line a client sends is a command with the words
// its table allows, an error with a Hamlib code, or blank; numbers that
// parse print back as the same number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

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
    const ParseResult result = ParseLine(line);
    if (const auto *parsed = std::get_if<ParsedLine>(&result)) {
        FUZZ_CHECK(parsed->info != nullptr && KnownInfo(parsed->info));
        const int words = static_cast<int>(parsed->words.size());
        FUZZ_CHECK(words >= parsed->info->minWords && words <= parsed->info->maxWords);
        for (const std::string &word : parsed->words)
            CheckNumbers(word);
    } else if (const auto *error = std::get_if<ParseError>(&result)) {
        FUZZ_CHECK(error->code < 0);
        FUZZ_CHECK(!error->message.empty());
        FUZZ_CHECK(error->info == nullptr || KnownInfo(error->info));
    }
    CheckNumbers(line);
    return 0;
}
