// A simulated Yaesu FT-736R as kov_ft73 sees it over the CAT line.
#ifndef RADIOSIM_FT736R_RADIO_H
#define RADIOSIM_FT736R_RADIO_H

#include "tools/radiosim/radio.h"

#include <cstdint>

namespace radiosim {

// What the simulated radio remembers, starting at 145 MHz. Receive and LoadStatement both write
// here.
struct Ft736rState {
    std::uint32_t frequency = 145000000; // Hz
    Byte mode = 4;
    // Compares every member, so one added later is included without further work.
    bool operator==(const Ft736rState &) const = default;
};

class Ft736rRadio : public Radio {
public:
    std::string_view Name() const override { return "FT-736R"; }
    std::string_view Model() const override { return "ft736r"; }
    FrameOutcome Receive(const Frame &frame) override;

    // Gives direct access, without the range checks that LoadStatement applies.
    Ft736rState &State() { return state_; }
    const Ft736rState &State() const { return state_; }

protected:
    std::optional<StateTextError> LoadStatement(const StateLine &line) override;
    void WriteStatements(std::string &out) const override;
    // LoadStatement quotes this list for an unknown field, so it has to match the keys accepted
    // there.
    std::string_view StatementKeys() const override { return "frequency, mode"; }

private:
    Ft736rState state_;
};

} // namespace radiosim

#endif
