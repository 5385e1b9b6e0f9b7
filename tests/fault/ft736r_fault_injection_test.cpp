// kov_ft73 with every platform call of each scenario failed in turn.
#include <cstring>

#include "interface/driver_state.h"
#include "interface/kov_driver.h"
#include "tests/fault/fault_injection.h"

namespace {

using faults::Observation;
using faults::Run;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSMeterRequest = 0xF7;
// The fourth byte carries the reading, 200. The others differ from it, so a reply taken one byte
// off gives another value.
const Bytes kSMeterReply{0x11, 0x22, 0x33, 200, 0x44};

template <typename Item> Observation SetItem(Run &run, uint8_t code, int32_t value) {
    Item item{};
    item.Value = value;
    Observation o;
    o.result = KOVSetData(run.handle(), code, &item);
    Item back{};
    // Bytes that the query leaves alone come out as 0x5A instead of stack leftovers, which keeps
    // the healthy and the faulted run comparable.
    memset(&back, 0x5A, sizeof back);
    KOVQueryData(run.handle(), code, &back);
    o.state.resize(sizeof back);
    memcpy(o.state.data(), &back, sizeof back);
    return o;
}

Observation QueryStatus(Run &run) {
    Bytes host(KOV_FT736_RECORD_SIZE, 0xAA);
    uint8_t vfo = 0xEE;
    Observation o;
    o.result = KOVQueryStatus(run.handle(), &vfo, host.data());
    o.state = host;
    // The VFO byte travels as the last state byte, so a change to it counts as a difference just
    // as one in the record does.
    o.state.push_back(vfo);
    return o;
}

void SetEachItem(Run &run) {
    run.Same("set frequency", [&] { return SetItem<RangeItem>(run, ITEM_FREQUENCY, 145000000); });
    run.Same("set mode", [&] { return SetItem<ShortItem>(run, ITEM_MODE, 4); });
    run.Same("status after the sets", [&] { return QueryStatus(run); });
}

const std::vector<faults::Scenario> kScenarios = {
    {"open", [](Run &run) { run.Open(); }},
    {"open and status",
     [](Run &run) {
         // A failed open leaves no port to work on. Stopping here gives fewer steps than the
         // healthy run, which Step allows; extra steps would fail.
         if (!run.Open()) return;
         run.Same("status", [&] { return QueryStatus(run); });
     }},
    {"set each data item",
     [](Run &run) {
         if (!run.Open()) return;
         SetEachItem(run);
     }},
    {"memory write and read",
     [](Run &run) {
         if (!run.Open()) return;
         run.Same("memory", [&] {
             Bytes record(KOV_FT736_RECORD_SIZE, 0x77);
             Observation o;
             o.result = KOVSetMemory(run.handle(), 5, record.data());
             // Packs both return values into one number, the set in bit 0 and the query in bit 1,
             // so 3 would mean that both returned 1.
             o.result |= KOVQueryMemory(run.handle(), 5, record.data()) << 1;
             o.state = record;
             return o;
         });
     }},
    {"S-meter",
     [](Run &run) {
         fake::AnswerOpcode(kSMeterRequest, kSMeterReply);
         if (!run.Open()) return;
         // Repeated readings show whether a fault in one spoils the next: with a single fault, the
         // readings it leaves untouched must equal the healthy ones.
         run.SMeter();
         run.SMeter();
         run.SMeter();
     }},
    {"close",
     [](Run &run) {
         if (!run.Open()) return;
         run.Close();
     }},
    {"reopen after close",
     [](Run &run) {
         fake::AnswerOpcode(kSMeterRequest, kSMeterReply);
         if (!run.Open()) return;
         SetEachItem(run);
         run.Close();
         if (!run.Open()) return;
         run.Same("status after the reopen", [&] { return QueryStatus(run); });
         run.SMeter();
         run.Close();
     }},
};

class KovFt73 : public ::testing::TestWithParam<faults::Injection> {};

TEST_P(KovFt73, EachCallInTurn) {
    // Resetting LastError is enough here, since each scenario starts with KOVOpen, which writes
    // the default record on success, and ends if that open fails.
    faults::InjectEverywhere(kScenarios, KOV_FT736_RECORD_SIZE, GetParam(), [] { LastError = 0; });
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, KovFt73, ::testing::ValuesIn(faults::AllInjections()),
                         faults::InjectionName);

} // namespace
