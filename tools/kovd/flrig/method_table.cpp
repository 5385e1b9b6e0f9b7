/*
 * Answers XML-RPC calls by looking their method up in one table and running its handler. The table
 * is built once and joins fixed rows, twins derived from the rig's set rows, and the system
 * methods, which describe the table itself. Dispatcher::Run finds the row and either calls the
 * handler at once or, for a row that needs the radio, goes through the service's Await and then
 * Answer, which refuses when there are no current values. A multicall feeds its calls back through
 * Run one by one, collecting each result or fault in a shared batch before the single answer.
 */
#include "tools/kovd/flrig/method_table.h"

#include <chrono>

#include "tools/kovd/flrig/methods.h"
#include "tools/kovd/log.h"

namespace kovd::flrig {
namespace {

// How long a call waits for the first open and status download before it
// is answered as the line stands.
constexpr std::chrono::seconds kFirstOpenWait{20};
// Calls in one system.multicall.
constexpr size_t kMaxMulticalls = 64;

void ListMethods(Call &call);
void MethodHelp(Call &call);
void MethodSignature(Call &call);

// This choice decides the path in Run: kRadio rows wait for the first open and are refused on
// missing or stale values, while kNothing rows run at once whatever the line's state.
constexpr Needs kRadio = Needs::Radio;
constexpr Needs kNothing = Needs::Nothing;

// The radio's values: frequency, mode, bandwidth, A and B.
std::vector<MethodRow> ValueRows() {
    // The signature is the result's type letter, a colon and the param's letter, with n for none:
    // "i:s" takes a string and gives an int. The small lambdas bind the VFO side, so one handler
    // serves the VFO in use, A and B.
    return {
        {"main.get_version", "s:n", "the version of flrig's interface kovd follows", kNothing,
         GetVersion},
        {"rig.get_xcvr", "s:n", "the radio's name", kNothing, GetXcvr},
        {"rig.get_info", "s:n", "the radio's state in a few lines", kRadio, GetInfo},
        {"rig.get_vfo", "s:n", "the frequency of the VFO in use, Hz", kRadio,
         [](Call &c) { GetFrequency(c, Side::Current); }},
        {"rig.get_vfoA", "s:n", "VFO A's frequency, Hz", kRadio,
         [](Call &c) { GetFrequency(c, Side::A); }},
        {"rig.get_vfoB", "s:n", "VFO B's frequency, Hz (with split on: the transmit frequency)",
         kRadio, [](Call &c) { GetFrequency(c, Side::B); }},
        {"rig.set_vfo", "d:d", "sets the frequency of the VFO in use, Hz", kRadio,
         [](Call &c) { SetFrequencyOf(c, Side::Current); }},
        {"rig.set_frequency", "d:d", "sets the frequency of the VFO in use, Hz", kRadio,
         [](Call &c) { SetFrequencyOf(c, Side::Current); }},
        {"main.set_frequency", "d:d", "sets the frequency of the VFO in use, Hz", kRadio,
         [](Call &c) { SetFrequencyOf(c, Side::Current); }},
        {"rig.set_vfoA", "d:d", "sets VFO A's frequency, Hz", kRadio,
         [](Call &c) { SetFrequencyOf(c, Side::A); }},
        {"rig.set_vfoB", "d:d", "sets VFO B's frequency, Hz (with split on: the transmit one)",
         kRadio, [](Call &c) { SetFrequencyOf(c, Side::B); }},
        {"rig.get_mode", "s:n", "the mode of the VFO in use", kRadio,
         [](Call &c) { GetModeOf(c, Side::Current); }},
        {"rig.get_modeA", "s:n", "VFO A's mode", kRadio, [](Call &c) { GetModeOf(c, Side::A); }},
        {"rig.get_modeB", "s:n", "VFO B's mode", kRadio, [](Call &c) { GetModeOf(c, Side::B); }},
        {"rig.set_mode", "i:s", "sets the mode of the VFO in use: a name of rig.get_modes", kRadio,
         [](Call &c) { SetModeOf(c, Side::Current); }},
        {"rig.set_modeA", "i:s", "sets VFO A's mode", kRadio,
         [](Call &c) { SetModeOf(c, Side::A); }},
        {"rig.set_modeB", "i:s", "sets VFO B's mode", kRadio,
         [](Call &c) { SetModeOf(c, Side::B); }},
        {"rig.get_modes", "A:n", "the mode names", kNothing, GetModeList},
        {"rig.get_bw", "A:n", "the bandwidth of the VFO in use: [width Hz, \"\"]", kRadio,
         [](Call &c) { GetBandwidth(c, Side::Current); }},
        {"rig.get_bwA", "A:n", "VFO A's bandwidth", kRadio,
         [](Call &c) { GetBandwidth(c, Side::A); }},
        {"rig.get_bwB", "A:n", "VFO B's bandwidth", kRadio,
         [](Call &c) { GetBandwidth(c, Side::B); }},
        {"rig.set_bw", "i:i", "sets the bandwidth of the VFO in use: the nearest width, Hz", kRadio,
         [](Call &c) { SetBandwidth(c, Side::Current); }},
        {"rig.set_bandwidth", "i:i", "sets the bandwidth of the VFO in use, Hz", kRadio,
         [](Call &c) { SetBandwidth(c, Side::Current); }},
        {"rig.set_bwA", "i:i", "sets VFO A's bandwidth, Hz", kRadio,
         [](Call &c) { SetBandwidth(c, Side::A); }},
        {"rig.set_bwB", "i:i", "sets VFO B's bandwidth, Hz", kRadio,
         [](Call &c) { SetBandwidth(c, Side::B); }},
        {"rig.get_bws", "A:n", "the widths offered in the mode in use", kRadio, GetBandwidths},
        {"rig.get_sideband", "s:n", "U or L: the sideband of the mode in use", kRadio, GetSideband},
        {"rig.get_AB", "s:n", "A or B: the VFO in use", kRadio, GetAB},
        {"rig.set_AB", "n:s", "selects VFO A or B", kRadio, SetAB},
    };
}

// The transmitter, the meters, the controls and what kovd says itself.
std::vector<MethodRow> StationRows() {
    return {
        {"rig.get_split", "i:n", "1 while split is on", kNothing, GetSplit},
        {"rig.set_split", "n:i", "1: transmit on VFO B's frequency (kovd tunes there to key)",
         kNothing, SetSplitOf},
        {"rig.get_ptt", "i:n", "1 while kovd keys the transmitter", kNothing, GetPtt},
        {"rig.set_ptt", "n:i",
         "1 keys the transmitter (released when this connection ends), 0 "
         "releases it",
         kNothing, SetPttOf},
        {"rig.get_smeter", "s:n", "the S-meter on flrig's scale, 0..100, S9 at 50", kRadio,
         [](Call &c) { GetSMeter(c, MeterUnit::FlrigScale); }},
        {"rig.get_DBM", "s:n", "the S-meter in dBm", kRadio,
         [](Call &c) { GetSMeter(c, MeterUnit::Dbm); }},
        {"rig.get_Sunits", "s:n", "the S-meter in S units", kRadio,
         [](Call &c) { GetSMeter(c, MeterUnit::SUnits); }},
        {"rig.get_pwrmeter", "s:n", "the power meter: 0, none through this link", kNothing,
         AnswerZeroText},
        {"rig.get_pwrmeter_scale", "s:n", "the power meter's scale: 1", kNothing, AnswerOne},
        {"rig.get_swrmeter", "s:n", "the SWR meter: 0, none through this link", kNothing,
         AnswerZeroText},
        {"rig.get_power", "i:n", "the power setting: 0, none through this link", kNothing,
         AnswerZero},
        {"rig.get_notch", "i:n", "the notch: 0, none through this link", kNothing, AnswerZero},
        {"rig.get_volume", "i:n", "the volume: 0, none through this link", kNothing, AnswerZero},
        {"rig.get_rfgain", "i:n", "the RF gain: 0, none through this link", kNothing, AnswerZero},
        {"rig.get_micgain", "i:n", "the microphone gain: 0, none through this link", kNothing,
         AnswerZero},
        {"rig.cat_string", "s:s", "raw CAT commands: refused, kovd alone talks to the radio",
         kNothing, CannotDo},
        {"rig.cwio_get_wpm", "i:n", "CW keying: not through this link", kNothing, CannotDo},
        {"rig.cwio_set_wpm", "n:i", "CW keying: not through this link", kNothing, CannotDo},
        {"rig.cwio_send", "n:i", "CW keying: not through this link", kNothing, CannotDo},
        {"rig.cwio_text", "i:s", "CW keying: not through this link", kNothing, CannotDo},
        {"rig.tune", "n:i", "the antenna tuner: not through this link", kNothing, CannotDo},
        {"rig.swap", "n:n", "swapping A and B: not through this link", kNothing, CannotDo},
        {"rig.shutdown", "n:n", "refused: kovd is stopped by its service manager", kNothing,
         CannotDo},
    };
}

std::vector<MethodRow> BuildTable() {
    std::vector<MethodRow> rows = ValueRows();
    const std::vector<MethodRow> station = StationRows();
    rows.insert(rows.end(), station.begin(), station.end());
    // Every set has a verifying twin (kovd answers a set once the radio
    // took it), and the frequency sets their old fast names.
    std::vector<MethodRow> twins;
    // Twins gather in a list of their own: appending to rows here could reallocate it and leave
    // the loop's reference dangling.
    for (const MethodRow &row : rows) {
        if (row.name.rfind("rig.set_", 0) != 0) continue;
        MethodRow twin = row;
        // The prefix is 8 characters long, so rig.set_vfoA becomes rig.set_verify_vfoA, with the
        // same handler, needs and help.
        twin.name = "rig.set_verify_" + row.name.substr(8);
        twins.push_back(twin);
        if (row.name == "rig.set_vfoA" || row.name == "rig.set_vfoB" || row.name == "rig.set_vfo") {
            twin.name = row.name + "_fast";
            twins.push_back(twin);
        }
    }
    rows.insert(rows.end(), twins.begin(), twins.end());
    rows.push_back(
        {"system.listMethods", "A:n", "the names of every method", kNothing, ListMethods});
    rows.push_back({"system.methodHelp", "s:s", "what a method does", kNothing, MethodHelp});
    rows.push_back(
        {"system.methodSignature", "A:s", "a method's types", kNothing, MethodSignature});
    // The null handler is the mark Run tests to divert to Multicall; any other row must have a
    // handler, or it would be diverted too.
    rows.push_back({"system.multicall", "A:A",
                    "calls [{methodName, params}, ...] in turn: [[result] or fault, ...]", kNothing,
                    nullptr});
    return rows;
}

void ListMethods(Call &call) {
    Value::Array names;
    for (const MethodRow &row : MethodTable())
        names.push_back(Value::String(row.name));
    call.Return(Value::ArrayOf(std::move(names)));
}

// On nullptr the call has already been answered with a fault, so the caller must return without
// answering.
const MethodRow *NamedRow(Call &call) {
    const auto name = call.StringParam(0);
    if (!name) return nullptr;
    const MethodRow *row = FindMethod(*name);
    if (row == nullptr) call.Fail(kNoSuchMethod, "no method " + Printable(*name, 64));
    return row;
}

void MethodHelp(Call &call) {
    if (const MethodRow *row = NamedRow(call)) call.Return(Value::String(row->help));
}

std::string TypeName(char letter) {
    switch (letter) {
    case 's':
        return "string";
    case 'i':
        return "int";
    case 'd':
        return "double";
    case 'A':
        return "array";
    default:
        return "nil";
    }
}

// [[result, param]]; a method of no params has its result alone.
void MethodSignature(Call &call) {
    const MethodRow *row = NamedRow(call);
    if (row == nullptr) return;
    // The first and last characters are the types: "i:s" gives [["int", "string"]] and "s:n" gives
    // [["string"]]. An empty signature would make front() and back() undefined.
    const std::string signature = row->signature;
    Value::Array types = {Value::String(TypeName(signature.front()))};
    if (signature.back() != 'n') types.push_back(Value::String(TypeName(signature.back())));
    call.Return(Value::ArrayOf({Value::ArrayOf(std::move(types))}));
}

// Without the test for Closed, callers would sit out the full wait on a service that closed before
// its first download.
bool FirstOpenEnded(const RadioState &state) {
    return state.haveRecord || state.phase == LinkPhase::Closed;
}

} // namespace

const std::vector<MethodRow> &MethodTable() {
    // Built on the first call, once even with several threads, and never changed, so row pointers
    // stay valid while calls wait. BuildTable must not call back into MethodTable: re-entering the
    // initialization is undefined. It only stores the addresses of the handlers that read the
    // table.
    static const std::vector<MethodRow> kTable = BuildTable();
    return kTable;
}

const MethodRow *FindMethod(std::string_view name) {
    for (const MethodRow &row : MethodTable())
        if (row.name == name) return &row;
    return nullptr;
}

Dispatcher::Dispatcher(RadioService &service, std::shared_ptr<const FlrigWords> words)
    : service_(service), words_(std::move(words)) {}

// The Call built here keeps only a pointer to client, so client must stay alive until the answer
// is given.
void Dispatcher::Run(ClientNotes &client, MethodCall call, Done done) {
    const MethodRow *row = FindMethod(call.method);
    if (row == nullptr)
        return done(CallFault{kNoSuchMethod, "no method " + Printable(call.method, 64)});
    if (row->handle == nullptr) return Multicall(client, call.params, std::move(done));
    // The row is looked up before this because the method's name is moved away here. A waiting
    // call is copied into the Await closure, since this local ends with Run; that closure also
    // holds a bare this, so the dispatcher must outlive pending waits.
    Call answering(service_, words_, client, std::move(call.method), std::move(call.params),
                   std::move(done));
    if (row->needs == Needs::Nothing) return row->handle(answering);
    // A client started beside kovd may call before the radio is open; it
    // waits for the open (and the download) instead of failing.
    service_.Await(FirstOpenEnded, kFirstOpenWait,
                   [this, row, answering]() mutable { Answer(*row, answering); });
}

// Reads the state afresh after the wait, which can end without any values. Having a record is not
// enough: values gone stale are refused too, and the fault text then says so after the phase.
void Dispatcher::Answer(const MethodRow &row, Call &call) {
    const RadioState &state = service_.State();
    if (!state.haveRecord || state.valuesStale)
        return call.Fail(kRadioRefused, std::string("no values of the radio to serve: the line "
                                                    "is ") +
                                            LinkPhaseName(state.phase) +
                                            (state.valuesStale ? ", the values stale" : ""));
    row.handle(call);
}

namespace {

// system.multicall's calls, answered one after the other.
struct Batch {
    // One batch is shared by the closures of a multicall. The number of results doubles as the
    // position in calls, so each call must add exactly one.
    std::vector<Value> calls;
    Value::Array results;
    Done done;
};

// A fault is a bare struct while a result is wrapped in a one-element array, which is how the
// client tells them apart.
Value FaultValue(const CallFault &fault) {
    return Value::StructOf(
        {{"faultCode", Value::Int(fault.code)}, {"faultString", Value::String(fault.text)}});
}

} // namespace

void Dispatcher::Multicall(ClientNotes &client, const std::vector<Value> &params, Done done) {
    if (params.size() != 1 || params[0].Type() != Value::Kind::Array)
        return done(CallFault{kBadParams, "system.multicall takes an array of calls"});
    if (params[0].Items().size() > kMaxMulticalls)
        return done(CallFault{kBadParams, "at most " + std::to_string(kMaxMulticalls) +
                                              " calls in one system.multicall"});
    auto batch = std::make_shared<Batch>();
    // Copied because params belongs to Run's own argument, which is gone once Run returns with an
    // answer still pending.
    batch->calls = params[0].Items();
    batch->done = std::move(done);
    // Each call's answer starts the next; the client's session holds
    // `client` until the last one is answered.
    auto next = std::make_shared<std::function<void()>>();
    *next = [this, &client, batch, weakNext = std::weak_ptr<std::function<void()>>(next)] {
        // With two results in, calls[2] is next. When the count reaches the number of calls the
        // batch is answered, so an empty array gives an empty result at once.
        const size_t at = batch->results.size();
        if (at == batch->calls.size()) return batch->done(Value::ArrayOf(batch->results));
        const Value &one = batch->calls[at];
        const Value *name = one.Find("methodName");
        const Value *args = one.Find("params");
        // The closure stored in next refers to itself weakly, since a strong pointer would form a
        // cycle and leak it. Each pending answer holds a strong one, which keeps the chain alive
        // until the last answer. The lock succeeds because whoever runs the closure holds it.
        auto answered = [batch, strongNext = weakNext.lock()](Outcome outcome) {
            if (auto *value = std::get_if<Value>(&outcome))
                batch->results.push_back(Value::ArrayOf({std::move(*value)}));
            else
                batch->results.push_back(FaultValue(std::get<CallFault>(outcome)));
            (*strongNext)();
        };
        // params may be left out, which means none, but must be an array when given. A malformed
        // entry goes through answered like a real outcome, so later calls still run and the
        // results keep their order.
        if (one.Type() != Value::Kind::Struct || name == nullptr ||
            name->Type() != Value::Kind::String ||
            (args != nullptr && args->Type() != Value::Kind::Array))
            return answered(CallFault{kBadParams, "a call is {methodName: string, params: array}"});
        // Nested batches could multiply the 64-call limit at each level, so one gets a fault in
        // its slot instead.
        if (name->AsString() == "system.multicall")
            return answered(CallFault{kBadParams, "system.multicall within system.multicall"});
        MethodCall call;
        call.method = name->AsString();
        if (args != nullptr) call.params = args->Items();
        // Run looks the method up and applies its needs anew, so each call may wait for the first
        // open by itself. Calls answered at once nest here instead of returning in between;
        // kMaxMulticalls bounds that depth.
        Run(client, std::move(call), std::move(answered));
    };
    // The chain holds itself through each pending answer, and ends with it.
    (*next)();
}

} // namespace kovd::flrig
