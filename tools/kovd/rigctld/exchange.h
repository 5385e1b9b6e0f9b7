// One rigctld line being answered: what its command's handler reads (the
// words, the radio's state, Hamlib's names for its modes, the client's
// memory channel) and the ways it can answer. Every path ends in exactly
// one call of the client's Done.
#ifndef KOVD_RIGCTLD_EXCHANGE_H
#define KOVD_RIGCTLD_EXCHANGE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/kovd/hamlib_modes.h"
#include "tools/kovd/radio_service.h"
#include "tools/kovd/rigctld/line_parser.h"
#include "tools/kovd/rigctld/reply_text.h"

namespace kovd::rigctld {

// How a line was answered.
struct Answer {
    std::string text;   // the whole reply, as it goes to the client
    int code = 0;       // its RPRT code
    std::string why;    // for the log: the reason of a failure, when one is known
    bool close = false; // the client asked to end the session
};
using Done = std::function<void(Answer)>;

// What kovd keeps of one client between its lines.
struct ClientNotes {
    uint64_t id = 0;       // the core's id of the client (PTT ownership)
    std::string peer;      // for the log
    int memoryChannel = 0; // chosen with E, used by G FROM_VFO / TO_VFO
    // Each said once a client in the log, not on every poll.
    bool toldNoPtt = false;
    bool onTransmitVfo = false; // V VFOB while split is on
    bool toldDataMode = false;
};

// Hamlib's code for a reply from the service.
int RprtOf(ReplyCode code);

class Exchange {
public:
    // Adds the radio's answer to the reply before it is finished.
    using Fill = std::function<void(const Reply &, Exchange &)>;

    Exchange(RadioService &service, std::shared_ptr<const HamlibModes> modes, ClientNotes &client,
             const ParsedCommand &line, Done done);

    const std::vector<std::string> &Words() const { return line_.words; }
    char Separator() const { return line_.separator; }
    const RadioState &State() const { return service_->State(); }
    const HamlibModes &Modes() const { return *modes_; }
    // The channel `E` chose for `G`; kept for the client's session.
    int &MemoryChannel() { return client_->memoryChannel; }
    ClientNotes &Client() { return *client_; }
    const ClientNotes &Client() const { return *client_; }

    // A value of the reply; the label shows in the extended form only.
    Exchange &Value(const std::string &label, const std::string &value);
    // The reply with its values and the code.
    void Finish(int code);
    // A reply of the code alone; `why` goes to the log only.
    void Fail(int code, std::string why = {});
    // A reply written as it is.
    void Send(std::string text);
    // RPRT 0, then the session ends.
    void Quit();
    // Queues the command; the reply is its RPRT code, with what `fill`
    // adds when it succeeded.
    void Submit(Command command, Fill fill = {});

private:
    RadioService *service_;
    std::shared_ptr<const HamlibModes> modes_;
    ClientNotes *client_;
    ParsedCommand line_;
    ReplyText text_;
    Done done_;
};

} // namespace kovd::rigctld

#endif
