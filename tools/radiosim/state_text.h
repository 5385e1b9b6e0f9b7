// The text form of a radio's state, shared by the seed file (--seed) and the
// state file (--state-out), so that one can be fed back as the other.
//
// One statement a line; '#' starts a comment that runs to the end of the
// line. A statement is a sequence of "key value" pairs separated by blanks;
// its first key says what it describes (e.g. "vfo a frequency 14195000 mode 1"
// or "memory 5 frequency 7050000"). Numbers are plain decimal integers.
#ifndef RADIOSIM_STATE_TEXT_H
#define RADIOSIM_STATE_TEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace radiosim {

// Why a state text was refused: the line and what is wrong with it.
struct StateTextError {
    int line = 0; // 1-based line number in the text
    std::string message;
    // "line N: <message>"
    std::string Text() const;
};

struct StateField {
    std::string key;
    std::string value;
};

struct StateLine {
    int number = 0; // 1-based line number in the text
    std::vector<StateField> fields;
};

// The statements of a text, or the error that stopped its reading.
struct StateStatements {
    std::vector<StateLine> lines;
    std::optional<StateTextError> error;
};

// Splits text into statements, skipping blank and comment lines. A key
// without a value or a key given twice on a line is an error.
StateStatements SplitStateText(std::string_view text);

StateTextError StateLineError(const StateLine &line, std::string message);

// The key of a statement field that a statement does not know; known lists
// the keys it does.
StateTextError UnknownField(const StateLine &line, const StateField &field, std::string_view known);

// The field's value as an integer within low..high, into value.
std::optional<StateTextError> StateInteger(const StateLine &line, const StateField &field,
                                           std::int64_t low, std::int64_t high,
                                           std::int64_t &value);

// The same into a narrower target, which keeps its value on an error.
template <typename T>
std::optional<StateTextError> ReadStateInteger(const StateLine &line, const StateField &field,
                                               std::int64_t low, std::int64_t high, T &target) {
    std::int64_t value = 0;
    if (auto error = StateInteger(line, field, low, high, value)) return error;
    target = static_cast<T>(value);
    return std::nullopt;
}

} // namespace radiosim

#endif
