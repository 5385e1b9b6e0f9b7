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

constexpr Needs R = Needs::Radio;
constexpr Needs N = Needs::Nothing;

std::vector<MethodRow> BuildTable() {
    std::vector<MethodRow> rows = {
        {"main.get_version", "s:n", "the version of flrig's interface kovd follows", N, GetVersion},
        {"rig.get_xcvr", "s:n", "the radio's name", N, GetXcvr},
        {"rig.get_info", "s:n", "the radio's state in a few lines", R, GetInfo},
        {"rig.get_vfo", "s:n", "the frequency of the VFO in use, Hz", R,
         [](Call &c) { GetFrequency(c, Side::Current); }},
        {"rig.get_vfoA", "s:n", "VFO A's frequency, Hz", R,
         [](Call &c) { GetFrequency(c, Side::A); }},
        {"rig.get_vfoB", "s:n", "VFO B's frequency, Hz (with split on: the transmit frequency)", R,
         [](Call &c) { GetFrequency(c, Side::B); }},
        {"rig.set_vfo", "d:d", "sets the frequency of the VFO in use, Hz", R,
         [](Call &c) { SetFrequencyOf(c, Side::Current); }},
        {"rig.set_frequency", "d:d", "sets the frequency of the VFO in use, Hz", R,
         [](Call &c) { SetFrequencyOf(c, Side::Current); }},
        {"main.set_frequency", "d:d", "sets the frequency of the VFO in use, Hz", R,
         [](Call &c) { SetFrequencyOf(c, Side::Current); }},
        {"rig.set_vfoA", "d:d", "sets VFO A's frequency, Hz", R,
         [](Call &c) { SetFrequencyOf(c, Side::A); }},
        {"rig.set_vfoB", "d:d", "sets VFO B's frequency, Hz (with split on: the transmit one)", R,
         [](Call &c) { SetFrequencyOf(c, Side::B); }},
        {"rig.get_mode", "s:n", "the mode of the VFO in use", R,
         [](Call &c) { GetModeOf(c, Side::Current); }},
        {"rig.get_modeA", "s:n", "VFO A's mode", R, [](Call &c) { GetModeOf(c, Side::A); }},
        {"rig.get_modeB", "s:n", "VFO B's mode", R, [](Call &c) { GetModeOf(c, Side::B); }},
        {"rig.set_mode", "i:s", "sets the mode of the VFO in use: a name of rig.get_modes", R,
         [](Call &c) { SetModeOf(c, Side::Current); }},
        {"rig.set_modeA", "i:s", "sets VFO A's mode", R, [](Call &c) { SetModeOf(c, Side::A); }},
        {"rig.set_modeB", "i:s", "sets VFO B's mode", R, [](Call &c) { SetModeOf(c, Side::B); }},
        {"rig.get_modes", "A:n", "the mode names", N, GetModeList},
        {"rig.get_bw", "A:n", "the bandwidth of the VFO in use: [width Hz, \"\"]", R,
         [](Call &c) { GetBandwidth(c, Side::Current); }},
        {"rig.get_bwA", "A:n", "VFO A's bandwidth", R, [](Call &c) { GetBandwidth(c, Side::A); }},
        {"rig.get_bwB", "A:n", "VFO B's bandwidth", R, [](Call &c) { GetBandwidth(c, Side::B); }},
        {"rig.set_bw", "i:i", "sets the bandwidth of the VFO in use: the nearest width, Hz", R,
         [](Call &c) { SetBandwidth(c, Side::Current); }},
        {"rig.set_bandwidth", "i:i", "sets the bandwidth of the VFO in use, Hz", R,
         [](Call &c) { SetBandwidth(c, Side::Current); }},
        {"rig.set_bwA", "i:i", "sets VFO A's bandwidth, Hz", R,
         [](Call &c) { SetBandwidth(c, Side::A); }},
        {"rig.set_bwB", "i:i", "sets VFO B's bandwidth, Hz", R,
         [](Call &c) { SetBandwidth(c, Side::B); }},
        {"rig.get_bws", "A:n", "the widths offered in the mode in use", R, GetBandwidths},
        {"rig.get_sideband", "s:n", "U or L: the sideband of the mode in use", R, GetSideband},
        {"rig.get_AB", "s:n", "A or B: the VFO in use", R, GetAB},
        {"rig.set_AB", "n:s", "selects VFO A or B", R, SetAB},
        {"rig.get_split", "i:n", "1 while split is on", N, GetSplit},
        {"rig.set_split", "n:i", "1: transmit on VFO B's frequency (kovd tunes there to key)", N,
         SetSplitOf},
        {"rig.get_ptt", "i:n", "1 while kovd keys the transmitter", N, GetPtt},
        {"rig.set_ptt", "n:i",
         "1 keys the transmitter (released when this connection ends), 0 "
         "releases it",
         N, SetPttOf},
        {"rig.get_smeter", "s:n", "the S-meter on flrig's scale, 0..100, S9 at 50", R,
         [](Call &c) { GetSMeter(c, MeterUnit::FlrigScale); }},
        {"rig.get_DBM", "s:n", "the S-meter in dBm", R,
         [](Call &c) { GetSMeter(c, MeterUnit::Dbm); }},
        {"rig.get_Sunits", "s:n", "the S-meter in S units", R,
         [](Call &c) { GetSMeter(c, MeterUnit::SUnits); }},
        {"rig.get_pwrmeter", "s:n", "the power meter: 0, none through this link", N,
         AnswerZeroText},
        {"rig.get_pwrmeter_scale", "s:n", "the power meter's scale: 1", N, AnswerOne},
        {"rig.get_swrmeter", "s:n", "the SWR meter: 0, none through this link", N, AnswerZeroText},
        {"rig.get_power", "i:n", "the power setting: 0, none through this link", N, AnswerZero},
        {"rig.get_notch", "i:n", "the notch: 0, none through this link", N, AnswerZero},
        {"rig.get_volume", "i:n", "the volume: 0, none through this link", N, AnswerZero},
        {"rig.get_rfgain", "i:n", "the RF gain: 0, none through this link", N, AnswerZero},
        {"rig.get_micgain", "i:n", "the microphone gain: 0, none through this link", N, AnswerZero},
        {"rig.cat_string", "s:s", "raw CAT commands: refused, kovd alone talks to the radio", N,
         CannotDo},
        {"rig.cwio_get_wpm", "i:n", "CW keying: not through this link", N, CannotDo},
        {"rig.cwio_set_wpm", "n:i", "CW keying: not through this link", N, CannotDo},
        {"rig.cwio_send", "n:i", "CW keying: not through this link", N, CannotDo},
        {"rig.cwio_text", "i:s", "CW keying: not through this link", N, CannotDo},
        {"rig.tune", "n:i", "the antenna tuner: not through this link", N, CannotDo},
        {"rig.swap", "n:n", "swapping A and B: not through this link", N, CannotDo},
        {"rig.shutdown", "n:n", "refused: kovd is stopped by its service manager", N, CannotDo},
    };
    // Every set has a verifying twin (kovd answers a set once the radio
    // took it), and the frequency sets their old fast names.
    std::vector<MethodRow> twins;
    for (const MethodRow &row : rows) {
        if (row.name.rfind("rig.set_", 0) != 0) continue;
        MethodRow twin = row;
        twin.name = "rig.set_verify_" + row.name.substr(8);
        twins.push_back(twin);
        if (row.name == "rig.set_vfoA" || row.name == "rig.set_vfoB" || row.name == "rig.set_vfo") {
            twin.name = row.name + "_fast";
            twins.push_back(twin);
        }
    }
    rows.insert(rows.end(), twins.begin(), twins.end());
    rows.push_back({"system.listMethods", "A:n", "the names of every method", N, ListMethods});
    rows.push_back({"system.methodHelp", "s:s", "what a method does", N, MethodHelp});
    rows.push_back({"system.methodSignature", "A:s", "a method's types", N, MethodSignature});
    rows.push_back({"system.multicall", "A:A",
                    "calls [{methodName, params}, ...] in turn: [[result] or fault, ...]", N,
                    nullptr});
    return rows;
}

void ListMethods(Call &call) {
    Value::Array names;
    for (const MethodRow &row : MethodTable())
        names.push_back(Value::String(row.name));
    call.Return(Value::ArrayOf(std::move(names)));
}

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
    const std::string signature = row->signature;
    Value::Array types = {Value::String(TypeName(signature.front()))};
    if (signature.back() != 'n') types.push_back(Value::String(TypeName(signature.back())));
    call.Return(Value::ArrayOf({Value::ArrayOf(std::move(types))}));
}

bool FirstOpenEnded(const RadioState &state) {
    return state.haveRecord || state.phase == LinkPhase::Closed;
}

} // namespace

const std::vector<MethodRow> &MethodTable() {
    static const std::vector<MethodRow> table = BuildTable();
    return table;
}

const MethodRow *FindMethod(std::string_view name) {
    for (const MethodRow &row : MethodTable())
        if (row.name == name) return &row;
    return nullptr;
}

Dispatcher::Dispatcher(RadioService &service, std::shared_ptr<const FlrigWords> words)
    : service_(service), words_(std::move(words)) {}

void Dispatcher::Run(ClientNotes &client, MethodCall call, Done done) {
    const MethodRow *row = FindMethod(call.method);
    if (row == nullptr)
        return done(CallFault{kNoSuchMethod, "no method " + Printable(call.method, 64)});
    if (row->handle == nullptr) return Multicall(client, call.params, std::move(done));
    Call answering(service_, words_, client, std::move(call.method), std::move(call.params),
                   std::move(done));
    if (row->needs == Needs::Nothing) return row->handle(answering);
    // A client started beside kovd may call before the radio is open; it
    // waits for the open (and the download) instead of failing.
    service_.Await(FirstOpenEnded, kFirstOpenWait,
                   [this, row, answering]() mutable { Answer(*row, answering); });
}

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
    std::vector<Value> calls;
    Value::Array results;
    Done done;
};

Value FaultValue(const CallFault &fault) {
    return Value::StructOf(
        {{"faultCode", Value::Int(fault.code)}, {"faultString", Value::String(fault.text)}});
}

} // namespace

void Dispatcher::Multicall(ClientNotes &client, const std::vector<Value> &params, Done done) {
    if (params.size() != 1 || params[0].kind() != Value::Kind::Array)
        return done(CallFault{kBadParams, "system.multicall takes an array of calls"});
    if (params[0].Items().size() > kMaxMulticalls)
        return done(CallFault{kBadParams, "at most " + std::to_string(kMaxMulticalls) +
                                              " calls in one system.multicall"});
    auto batch = std::make_shared<Batch>();
    batch->calls = params[0].Items();
    batch->done = std::move(done);
    // Each call's answer starts the next; the client's session holds
    // `client` until the last one is answered.
    auto next = std::make_shared<std::function<void()>>();
    *next = [this, &client, batch, weakNext = std::weak_ptr<std::function<void()>>(next)] {
        const size_t at = batch->results.size();
        if (at == batch->calls.size()) return batch->done(Value::ArrayOf(batch->results));
        const Value &one = batch->calls[at];
        const Value *name = one.Find("methodName");
        const Value *args = one.Find("params");
        auto answered = [batch, strongNext = weakNext.lock()](Outcome outcome) {
            if (auto *value = std::get_if<Value>(&outcome))
                batch->results.push_back(Value::ArrayOf({std::move(*value)}));
            else
                batch->results.push_back(FaultValue(std::get<CallFault>(outcome)));
            (*strongNext)();
        };
        if (one.kind() != Value::Kind::Struct || name == nullptr ||
            name->kind() != Value::Kind::String ||
            (args != nullptr && args->kind() != Value::Kind::Array))
            return answered(CallFault{kBadParams, "a call is {methodName: string, params: array}"});
        if (name->AsString() == "system.multicall")
            return answered(CallFault{kBadParams, "system.multicall within system.multicall"});
        MethodCall call;
        call.method = name->AsString();
        if (args != nullptr) call.params = args->Items();
        Run(client, std::move(call), std::move(answered));
    };
    // The chain holds itself through each pending answer, and ends with it.
    (*next)();
}

} // namespace kovd::flrig
