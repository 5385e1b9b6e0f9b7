#include "tools/radiosim/radio.h"

#include "tools/radiosim/ft736r_radio.h"
#include "tools/radiosim/ft990_radio.h"

#include <fmt/format.h>

#include <iterator>

namespace radiosim {

Byte SMeter::take() {
    const Byte now = static_cast<Byte>(reading);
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

std::string formatMegahertz(std::uint32_t hertz) {
    return fmt::format("{}.{:06} MHz", hertz / 1000000u, hertz % 1000000u);
}

void failUnknownField(const StateLine &line, const StateField &field, std::string_view known) {
    failStateLine(line, fmt::format("unknown field '{}' (known here: {})", field.key, known));
}

FrameOutcome Radio::smeterRequest() {
    const Byte reading = smeter_.take();
    // The fourth byte is the one the drivers read; the others differ from it
    // so that a reader taking the wrong byte shows.
    Reply reply{{0x00, 0x00, 0x00, reading, 0xF7}, Nanos{0}, "S-meter request"};
    return {fmt::format("S-meter request, reading {}", reading), std::move(reply), false};
}

void Radio::loadState(std::string_view text) {
    for (const StateLine &line : splitStateText(text)) {
        const StateField &head = line.fields.front();
        if (head.key == "radio") {
            if (head.value != model())
                failStateLine(line,
                              fmt::format("this state is for radio '{}', but the simulated radio "
                                          "is '{}'",
                                          head.value, model()));
            if (line.fields.size() > 1) failUnknownField(line, line.fields[1], "radio");
        } else if (head.key == "smeter") {
            smeter_.reading = static_cast<int>(stateInteger(line, head, 0, 255));
            for (std::size_t k = 1; k < line.fields.size(); ++k) {
                if (line.fields[k].key != "step")
                    failUnknownField(line, line.fields[k], "smeter, step");
                smeter_.step = static_cast<int>(stateInteger(line, line.fields[k], -255, 255));
            }
        } else if (!loadStatement(line)) {
            failStateLine(line, fmt::format("unknown statement '{}' (known: radio, smeter, {})",
                                            head.key, statementKeys()));
        }
    }
}

std::string Radio::stateText() const {
    std::string out = fmt::format("# radiosim state of an {}\nradio {}\n", name(), model());
    writeStatements(out);
    fmt::format_to(std::back_inserter(out), "smeter {} step {}\n", smeter_.reading, smeter_.step);
    return out;
}

std::unique_ptr<Radio> makeRadio(RadioModel model, const RadioSettings &settings) {
    if (model == RadioModel::Ft736r) return std::make_unique<Ft736rRadio>();
    return std::make_unique<Ft990Radio>(settings.paceStep);
}

} // namespace radiosim
