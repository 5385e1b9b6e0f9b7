// Answers one parsed rigctld line for one client: reads from the radio
// service's state, sets and radio reads through its queue.
#ifndef KOVD_RIGCTLD_COMMAND_HANDLER_H
#define KOVD_RIGCTLD_COMMAND_HANDLER_H

#include <functional>
#include <string>

#include "tools/kovd/radio_service.h"
#include "tools/kovd/rigctld/line_parser.h"

namespace kovd::rigctld {

// Hamlib's code for a reply from the service.
int RprtOf(ReplyCode code);

class CommandHandler {
public:
    // The whole reply text; close: the client asked to end the session.
    using Done = std::function<void(std::string reply, bool close)>;

    explicit CommandHandler(RadioService &service) : service_(service) {}

    // Calls done exactly once, at once or when the radio has answered,
    // always on the loop thread.
    void Handle(const ParseResult &parsed, Done done);

private:
    void Run(const ParsedLine &line, Done done);
    // Queues a command; the reply is "RPRT n" in the client's form, or
    // what `answer` makes of a successful reply.
    void Submit(const ParsedLine &line, Command command, Done done,
                std::function<std::string(const Reply &)> answer = {});
    void LoadMemoryIntoVfo(const ParsedLine &line, Done done);
    bool LinkUsable() const;

    RadioService &service_;
    int memoryChannel_ = 0; // chosen with E, used by G FROM_VFO / TO_VFO
};

} // namespace kovd::rigctld

#endif
