// What the core holds a command to before it is queued, written once for
// every door: the link's phase, the VFO the radio has selected, the
// record's bounds and the radio's bands. Pure: a door asks it of the state
// it reads (a readiness answer before it submits, a file of channels
// checked whole before the first is stored), and RadioService::Submit asks
// it of every command.
#ifndef KOVD_COMMAND_RULES_H
#define KOVD_COMMAND_RULES_H

#include <optional>
#include <string>

#include "tools/kovd/radio_state.h"

namespace kovd {

// Why the radio cannot take a command that needs it now, "" when it can:
// before a download has first given its values, while the line is lost,
// while the radio does not answer, once closed, and while a reopen after a
// loss is under way. A refresh under way keeps the values current.
std::string NotReady(const RadioState &state);

// The refusal every door gives while NotReady says why: "the radio is not
// ready: ...", LinkDown (ShuttingDown once closed); nullopt when ready.
std::optional<Reply> NotReadyReply(const RadioState &state);

// The command's values alone, whatever the phase: its choices, the
// clarifier's range, the VFO and the memory channel against the record's
// bounds, and its frequencies put on the radio's steps within its bands
// (or refused); nullopt when they fit.
std::optional<Reply> ValueProblem(Command &command, const RadioState &state);

// The whole check: the radio's VFO, the phase (a refresh, a key and a
// client's going are let through it: the worker decides on them), then
// the values. A refusal, or an Ok reply for a command let through
// unchecked; nullopt: no objection.
std::optional<Reply> CheckCommand(Command &command, const RadioState &state);

} // namespace kovd

#endif
