// What the handlers of the command table's rows (command_table.h) share:
// the radio's values (frequency, mode, VFO, clarifier, S-meter), PTT and
// split, its memory channels, and what the daemon answers by itself
// (capabilities, lists, information, and the refusals of what this link
// cannot do).
#ifndef KOVD_RIGCTLD_HANDLERS_H
#define KOVD_RIGCTLD_HANDLERS_H

#include <optional>
#include <string>

#include "tools/kovd/rigctld/command_table.h"
#include "tools/kovd/rigctld/exchange.h"

namespace kovd::rigctld {

// VFOA/A/Main -> 0, VFOB/B/Sub -> 1, currVFO -> the current one.
std::optional<int> ParseVfo(const std::string &word, int current);
std::string VfoToken(int vfo);
// The token of a mode choice, "?" for one Hamlib has no name for.
std::string TokenOf(const HamlibModes &modes, int mode);
// Logs, once a client, that a data mode the radio lacks is served by
// another mode.
void NoteDataMode(Exchange &x, const std::string &asked, const HamlibModes::Resolved &resolved);

// While split is on, VFOB is the split's transmit side for the client that
// selects it: Hamlib's client sets and reads the transmit frequency and
// mode by V VFOB, F, M, V VFOA. True when this client is on it.
bool OnTransmitVfo(const Exchange &x);
// A V command while split is on: VFOB takes the client to the transmit
// side (true: answered), VFOA back to the radio's VFO.
bool SelectTransmitVfo(Exchange &x, int vfo);

} // namespace kovd::rigctld

#endif
