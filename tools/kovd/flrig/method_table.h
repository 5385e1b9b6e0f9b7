// flrig's methods, one row each: its name, its signature and help as
// introspection tells them, whether it needs the radio's values, and its
// handler. The dispatcher answers a call by its row, waiting for the first
// open where the radio is needed, and runs system.multicall's calls in turn.
#ifndef KOVD_FLRIG_METHOD_TABLE_H
#define KOVD_FLRIG_METHOD_TABLE_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kovd/flrig/call.h"

namespace kovd::flrig {

enum class Needs {
    Nothing, // answered by kovd itself
    Radio,   // the radio's values, believed
};

struct MethodRow {
    std::string name;
    const char *signature; // "s:n": the result's type, then the params' (flrig's letters)
    const char *help;
    Needs needs;
    void (*handle)(Call &call);
};

const std::vector<MethodRow> &MethodTable();
const MethodRow *FindMethod(std::string_view name);

class Dispatcher {
public:
    Dispatcher(RadioService &service, std::shared_ptr<const FlrigWords> words);

    // Answers the call through `done`, exactly once.
    void Run(ClientNotes &client, MethodCall call, Done done);

private:
    void Answer(const MethodRow &row, Call &call);
    void Multicall(ClientNotes &client, const std::vector<Value> &params, Done done);

    RadioService &service_;
    std::shared_ptr<const FlrigWords> words_;
};

} // namespace kovd::flrig

#endif
