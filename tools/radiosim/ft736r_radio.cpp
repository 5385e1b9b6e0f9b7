/*
 * Applies decoded CAT frames to a state of one frequency and one mode, and loads and saves that
 * state as text. Setting frames replace their field, an S-meter request goes to SMeterRequest(),
 * and other commands leave the state alone. LoadStatement() takes the line that WriteStatements()
 * writes.
 */
#include "tools/radiosim/ft736r_radio.h"

#include <fmt/format.h>

#include <iterator>
#include <optional>

#include "tools/wire/cat_frames.h"

namespace radiosim {

FrameOutcome Ft736rRadio::Receive(const Frame &frame) {
    const wire::CatRequest request = wire::DecodeCatFrame(wire::CatRadio::Ft736r, frame);
    const std::string words = wire::DescribeCatFrame(wire::CatRadio::Ft736r, frame);
    switch (request.command) {
    case wire::CatCommand::Closing:
        return {words, {}, true};
    case wire::CatCommand::SetFrequency:
        state_.frequency = static_cast<std::uint32_t>(request.value);
        break;
    case wire::CatCommand::SetMode:
        state_.mode = static_cast<Byte>(request.value);
        break;
    case wire::CatCommand::SMeterRequest:
        return SMeterRequest();
    default:
        break;
    }
    return {words, {}, false};
}

std::optional<StateTextError> Ft736rRadio::LoadStatement(const StateLine &line) {
    const std::string &head = line.fields.front().key;
    // Either key may open the line, and the loop below starts at the head itself, so "mode 2
    // frequency 145000000" sets both. When a later field fails, the fields before it are already
    // stored.
    if (head != "frequency" && head != "mode") return UnknownStatement(line);
    for (const StateField &field : line.fields) {
        std::optional<StateTextError> error;
        if (field.key == "frequency")
            error = ReadStateInteger(line, field, 0, 1299999999, state_.frequency);
        else if (field.key == "mode")
            error = ReadStateInteger(line, field, 0, 255, state_.mode);
        else
            error = UnknownField(line, field, StatementKeys());
        if (error) return error;
    }
    return std::nullopt;
}

void Ft736rRadio::WriteStatements(std::string &out) const {
    fmt::format_to(std::back_inserter(out), "frequency {} mode {}\n", state_.frequency,
                   state_.mode);
}

} // namespace radiosim
