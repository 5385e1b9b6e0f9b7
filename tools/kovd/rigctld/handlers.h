// The handlers the command table's rows carry, by family: the radio's
// values (frequency, mode, VFO, clarifier, S-meter), PTT and split, its memory
// channels, and what the daemon answers by itself (capabilities, lists,
// information, and the refusals of what this link cannot do).
#ifndef KOVD_RIGCTLD_HANDLERS_H
#define KOVD_RIGCTLD_HANDLERS_H

#include <optional>
#include <string>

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

// ---- The radio's values (radio_handlers.cpp) --------------------------------
void GetFreq(Exchange &x);
void SetFreq(Exchange &x);
void GetMode(Exchange &x);
void SetModeFromToken(Exchange &x);
void GetVfo(Exchange &x);
void SetVfo(Exchange &x);
void GetVfoInfo(Exchange &x);
void GetRigInfo(Exchange &x);
void GetLevel(Exchange &x);
void GetRit(Exchange &x);
void SetRit(Exchange &x);

// ---- PTT and split (transmit_handlers.cpp) ---------------------------------
// While split is on, VFOB is the split's transmit side for the client that
// selects it: Hamlib's client sets and reads the transmit frequency and
// mode by V VFOB, F, M, V VFOA. True when this client is on it.
bool OnTransmitVfo(const Exchange &x);
// A V command while split is on: VFOB takes the client to the transmit
// side (true: answered), VFOA back to the radio's VFO.
bool SelectTransmitVfo(Exchange &x, int vfo);
void GetPtt(Exchange &x);
void SetPtt(Exchange &x);
void GetSplitVfo(Exchange &x);
void SetSplitVfo(Exchange &x);
void GetSplitFreq(Exchange &x);
void SetSplitFreq(Exchange &x);
void GetSplitMode(Exchange &x);
void SetSplitMode(Exchange &x);
void GetSplitFreqMode(Exchange &x);
void SetSplitFreqMode(Exchange &x);

// ---- Memory channels (memory_handlers.cpp) ----------------------------------
void GetMem(Exchange &x);
void SetMem(Exchange &x);
void GetChannel(Exchange &x);
void SetChannel(Exchange &x);
void VfoOp(Exchange &x);

// ---- Answered by the daemon itself (daemon_handlers.cpp) ---------------------
void Quit(Exchange &x);
void ChkVfo(Exchange &x);
void SendDumpState(Exchange &x);
void SendDumpCaps(Exchange &x);
void GetPowerstat(Exchange &x);
void GetLockMode(Exchange &x);
// Lock mode and VFO options: off is what we are, anything else we cannot do.
void AcceptOnlyOff(Exchange &x);
void GetInfo(Exchange &x);
void GetModes(Exchange &x);
void GetModeBandwidths(Exchange &x);
void GetVfoList(Exchange &x);
void GetTuningStep(Exchange &x);
void GetTwiddle(Exchange &x);
void GetSeparator(Exchange &x);
// kovd has no password: one offered is refused, not taken as checked.
void RefusePassword(Exchange &x);
// Hamlib 4.6's: the client's version (echoed), ours, and the settings a
// client may read (and set only to what they are).
void ClientVersion(Exchange &x);
void HamlibVersion(Exchange &x);
void GetConf(Exchange &x);
void SetConf(Exchange &x);
void RefreshRadio(Exchange &x);
// What neither radio can do through its driver, and what a client may not
// make kovd do (stop it, send raw bytes to the radio).
void NotAvailable(Exchange &x);
// Hamlib 4.5 itself answers transceive mode as deprecated.
void Deprecated(Exchange &x);

// ---- The answers to "?" ------------------------------------------------------
std::string ListModes(const Exchange &x);
std::string ListVfos(const Exchange &x);
std::string ListLevels(const Exchange &x);
std::string ListVfoOps(const Exchange &x);
// Functions, parameters, settable levels, scans: none through this link.
std::string ListNothing(const Exchange &x);

} // namespace kovd::rigctld

#endif
