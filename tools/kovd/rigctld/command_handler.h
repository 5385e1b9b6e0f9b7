// Answers one command of a rigctld line for one client: finds the command's row
// in the command table and runs it after the checks every command shares
// ("?" lists, a radio whose values can be served, waiting for the first
// open and download).
#ifndef KOVD_RIGCTLD_COMMAND_HANDLER_H
#define KOVD_RIGCTLD_COMMAND_HANDLER_H

#include <memory>

#include "tools/kovd/hamlib_modes.h"
#include "tools/kovd/radio_service.h"
#include "tools/kovd/rigctld/exchange.h"
#include "tools/kovd/rigctld/line_parser.h"

namespace kovd::rigctld {

struct CommandRow;

class CommandHandler {
public:
    // `peer` names the client in the log.
    CommandHandler(RadioService &service, std::shared_ptr<const HamlibModes> modes,
                   std::string peer)
        : service_(service), modes_(std::move(modes)) {
        client_.id = service.NewClientId();
        client_.peer = std::move(peer);
    }

    // The client is gone: a transmitter it keyed is released.
    void Gone() { service_.ClientLeft(client_.id); }

    // Calls done exactly once, at once or when the radio has answered,
    // always on the loop thread.
    void Handle(const ParseResult &parsed, Done done);

private:
    void Run(const ParsedCommand &command, Done done);
    void Answer(const CommandRow &row, Exchange &exchange);
    bool LinkUsable() const;

    RadioService &service_;
    std::shared_ptr<const HamlibModes> modes_;
    ClientNotes client_;
};

} // namespace kovd::rigctld

#endif
