/*
 * Loads and writes the state that every radio shares, runs the meter, and leaves the rest to the
 * concrete radio. A state text is split into lines first, and each line then goes by its first
 * key: radio and smeter are handled here, any other key by the radio's own LoadStatement.
 * StateText puts the radio line first, so that loading its text into the wrong model fails before
 * anything has changed.
 */
#include "tools/radiosim/radio.h"

#include "tools/radiosim/ft736r_radio.h"
#include "tools/radiosim/ft990_radio.h"

#include <fmt/format.h>

#include <iterator>

namespace radiosim {

Byte SMeter::Take() {
    const Byte now = static_cast<Byte>(reading);
    // The overshoot is reflected at the end: 250 with step 10 gives 260, which becomes 510 - 260 =
    // 250 with step -10, so 250 is reported twice before 240. One reflection suffices while the
    // reading is within 0 to 255 and the step within -255 to 255.
    reading += step;
    if (reading > 255) {
        reading = 510 - reading;
        step = -step;
    } else if (reading < 0) {
        reading = -reading;
        step = -step;
    }
    return now;
}

FrameOutcome Radio::SMeterRequest() {
    const Byte reading = smeter_.Take();
    // The fourth byte is the one the drivers read; the others differ from it
    // so that a reader taking the wrong byte shows.
    Reply reply{{0x00, 0x00, 0x00, reading, 0xF7}, Nanos{0}, "S-meter request"};
    return {fmt::format("S-meter request, reading {}", reading), std::move(reply), false};
}

std::optional<StateTextError> Radio::LoadState(std::string_view text) {
    const StateStatements statements = SplitStateText(text);
    if (statements.error) return statements.error;
    for (const StateLine &line : statements.lines)
        if (auto error = LoadLine(line)) return error;
    return std::nullopt;
}

std::optional<StateTextError> Radio::LoadLine(const StateLine &line) {
    const StateField &head = line.fields.front();
    if (head.key == "radio") {
        if (head.value != Model())
            return StateLineError(line,
                                  fmt::format("this state is for radio '{}', but the simulated "
                                              "radio is '{}'",
                                              head.value, Model()));
        if (line.fields.size() > 1) return UnknownField(line, line.fields[1], "radio");
        return std::nullopt;
    }
    if (head.key == "smeter") return LoadSMeter(line);
    return LoadStatement(line);
}

std::optional<StateTextError> Radio::LoadSMeter(const StateLine &line) {
    if (auto error = ReadStateInteger(line, line.fields.front(), 0, 255, smeter_.reading))
        return error;
    // A line without a step leaves the current step as it was.
    for (std::size_t k = 1; k < line.fields.size(); ++k) {
        if (line.fields[k].key != "step") return UnknownField(line, line.fields[k], "smeter, step");
        if (auto error = ReadStateInteger(line, line.fields[k], -255, 255, smeter_.step))
            return error;
    }
    return std::nullopt;
}

StateTextError Radio::UnknownStatement(const StateLine &line) const {
    return StateLineError(line, fmt::format("unknown statement '{}' (known: radio, smeter, {})",
                                            line.fields.front().key, StatementKeys()));
}

std::string Radio::StateText() const {
    std::string out = fmt::format("# radiosim state of an {}\nradio {}\n", Name(), Model());
    WriteStatements(out);
    // The step is written with its sign, so a sweep that is loaded again goes on in the same
    // direction.
    fmt::format_to(std::back_inserter(out), "smeter {} step {}\n", smeter_.reading, smeter_.step);
    return out;
}

std::unique_ptr<Radio> MakeRadio(RadioModel model, const RadioSettings &settings) {
    if (model == RadioModel::Ft736r) return std::make_unique<Ft736rRadio>();
    return std::make_unique<Ft990Radio>(settings.paceStep);
}

} // namespace radiosim
