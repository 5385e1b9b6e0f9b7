// A parsed state-changing request held to the radio as it is now: choice
// names and numbers against its choices, values against its bounds, a
// memory channel against its channels. Pure; every refusal is a status (400,
// or 503 while the radio is not ready) and a sentence.
#ifndef KOVD_HTTP_COMMAND_CHECK_H
#define KOVD_HTTP_COMMAND_CHECK_H

#include <optional>
#include <string>

#include "tools/kovd/http/api_request.h"
#include "tools/kovd/http/panel_backend.h"

namespace kovd::http {

struct CommandCheck {
    std::optional<PanelCommand> command;
    int status = 200;
    std::string error;
};

// Turns a state-changing request into a radio command. While the radio is
// not ready (its values not read yet, the line lost, no answer) every
// command but a refresh is refused with 503.
CommandCheck ToCommand(const ApiRequest &request, const PanelSnapshot &state);

// Why the radio cannot take a command now, or "" when it can.
std::string NotReady(const PanelSnapshot &state);

} // namespace kovd::http

#endif
