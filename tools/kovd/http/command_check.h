// A parsed state-changing request turned into the core's command: choice
// names into their numbers, a store's fields over the current VFO's values.
// The values' ranges, the radio's bands and its readiness are the core's to
// judge (command_rules.h), in its own sentences. Pure.
#ifndef KOVD_HTTP_COMMAND_CHECK_H
#define KOVD_HTTP_COMMAND_CHECK_H

#include <optional>
#include <string>
#include <vector>

#include "tools/kovd/http/api_request.h"
#include "tools/kovd/radio_state.h"

namespace kovd::http {

struct CommandCheck {
    std::optional<Command> command;
    int status = 200;
    std::string error;
};

// Turns a state-changing request into a radio command. While the radio is
// not ready (the core's NotReady) every command but a refresh is refused
// with 503 and the core's sentence, never judged against choices the radio
// has not given yet; a name the radio has no choice of is refused with 400.
CommandCheck ToCommand(const ApiRequest &request, const RadioState &state);

// The status the panel answers a reply with: 200, 400 for what the radio
// refuses, 503 while the line is down or closed.
int HttpStatus(const Reply &reply);

// The choices' names as the panel shows and takes them: the module's, and
// "mode 3", "VFO A" where it has none; no filters without a filter choice.
std::vector<std::string> ModeNames(const RadioState &state);
std::vector<std::string> FilterNames(const RadioState &state);
std::vector<std::string> VfoNames(const RadioState &state);

// A number that does not fit a choice's int32 is held at its end, so that
// the core refuses it rather than a wrapped value being taken.
int32_t Clamped(int64_t value);

} // namespace kovd::http

#endif
