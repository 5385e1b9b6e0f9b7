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
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace radiosim {

// what() is "line N: <message>".
class StateTextError : public std::runtime_error {
public:
    StateTextError(int line, const std::string &message);
    int line() const { return line_; }

private:
    int line_;
};

struct StateField {
    std::string key;
    std::string value;
};

struct StateLine {
    int number = 0; // 1-based line number in the text
    std::vector<StateField> fields;
};

// Splits text into statements, skipping blank and comment lines. Throws
// StateTextError for a key without a value or a key given twice on a line.
std::vector<StateLine> splitStateText(std::string_view text);

[[noreturn]] void failStateLine(const StateLine &line, const std::string &message);

// The field's value as an integer within low..high, or StateTextError.
std::int64_t stateInteger(const StateLine &line, const StateField &field, std::int64_t low,
                          std::int64_t high);

} // namespace radiosim

#endif
