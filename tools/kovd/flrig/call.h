// One XML-RPC call being answered: what its method's handler reads (the
// params, the radio's state, flrig's words for its modes, the client's
// notes) and the ways it can answer. Every path ends in exactly one call of
// the Done it was given.
#ifndef KOVD_FLRIG_CALL_H
#define KOVD_FLRIG_CALL_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/kovd/flrig/flrig_words.h"
#include "tools/kovd/flrig/xmlrpc.h"
#include "tools/kovd/radio_service.h"

namespace kovd::flrig {

using Outcome = std::variant<Value, CallFault>;
using Done = std::function<void(Outcome)>;

// What kovd keeps of one connection between its calls.
struct ClientNotes {
    uint64_t id = 0;      // the core's id of the client (PTT ownership)
    std::string peer;     // for the log
    std::string clientId; // what Hamlib's clientid instruction said
    // Each said once a client in the log, not on every poll.
    bool toldNoPtt = false;
    bool toldDataMode = false;
    // The connection has closed: a call still under way keys nothing.
    bool gone = false;
};

class Call {
public:
    // Adds the radio's answer once a queued command succeeded.
    using Then = std::function<Value(const Reply &)>;

    Call(RadioService &service, std::shared_ptr<const FlrigWords> words, ClientNotes &client,
         std::string method, std::vector<Value> params, Done done);

    const std::string &Method() const { return method_; }
    const std::vector<Value> &Params() const { return params_; }
    const RadioState &State() const { return service_->State(); }
    const FlrigWords &Words() const { return *words_; }
    RadioService &Service() const { return *service_; }
    ClientNotes &Client() const { return *client_; }

    void Return(Value value);
    void Fail(int code, std::string text);
    // A refusal of the core or kovd as a fault with its reason.
    void Refused(const Reply &reply);
    // Queues the command; the answer is `then`'s value when it succeeded,
    // else a fault with the core's reason.
    void Submit(Command command, Then then);

    // The params, checked; each faults the call (kBadParams) and returns
    // nullopt when the param is missing or of another type.
    std::optional<double> NumberParam(size_t index);
    std::optional<int64_t> IntParam(size_t index); // an int or a boolean
    std::optional<std::string> StringParam(size_t index);

private:
    void Missing(size_t index, const char *what);

    RadioService *service_;
    std::shared_ptr<const FlrigWords> words_;
    ClientNotes *client_;
    std::string method_;
    std::vector<Value> params_;
    Done done_;
};

} // namespace kovd::flrig

#endif
