// The VFO the radio has selected itself. The FT-990's CAT frames carry no
// VFO number and its driver sends no VFO-select frame, so every set, every
// memory store (the radio stores its own VFO) and every recall reaches the
// VFO selected on the radio's front panel, whichever copy the driver has
// selected. Nor does the driver tell a host which VFO that is: its status
// download keeps no byte of the radio's selection for the host. kovd takes
// it from --radio-vfo (VFO A unless told), and so files a value under a VFO
// only when the radio put it there: the other VFO is read from the last
// download and never set.
#ifndef KOVD_RADIO_VFO_H
#define KOVD_RADIO_VFO_H

#include <optional>
#include <string>

#include "tools/kovd/radio_state.h"

namespace kovd {

// "VFO A", "VFO B".
std::string VfoLetterName(int vfo);

// Whether the command changes what the radio's selected VFO holds: the
// sets, a memory store and a recall (the tunes of kovd's split are checked
// where they are made).
bool ReachesRadioVfo(const Command &command);

// Why a command that reaches the radio's VFO cannot be made while kovd's
// current VFO is `selected`; nullopt when it can.
std::optional<Reply> OtherVfoRefusal(const Command &command, int selected, int radioVfo);

// The core's check of a command against the VFO the radio has selected:
// the above, the split's tunes (a key or a retune made on the other VFO),
// and a VFO change while the radio is keyed on split (the tune back must
// find the VFO it tuned).
std::optional<Reply> RadioVfoProblem(const Command &command, const RadioState &state);

} // namespace kovd

#endif
