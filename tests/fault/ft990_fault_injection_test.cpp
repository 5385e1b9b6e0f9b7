// kov_ft99 with every platform call of each scenario failed in turn.
#include <cstring>

#include "tests/fault/fault_injection.h"
#include "tests/ft990/ft990_fixture.h"

namespace {

using faults::Observation;
using faults::Run;
using faults::StepCalls;
using ft990test::Bytes;

constexpr uint8_t kStatusRequest = 0x10;
constexpr uint8_t kSMeterRequest = 0xF7;
// The fourth byte is the reading; the others differ from it.
const Bytes kSMeterReply{0x11, 0x22, 0x33, 200, 0x44};

// Frames whose parameter bytes are neither request opcode, so that the fake
// radio answers requests alone.
template <typename Item> Observation SetItem(Run &run, uint8_t code, int32_t value) {
    Item item{};
    item.Value = value;
    Observation o;
    o.result = KOVSetData(run.handle(), code, &item);
    Item back{};
    memset(&back, 0x5A, sizeof back);
    KOVQueryData(run.handle(), code, &back);
    o.state.resize(sizeof back);
    memcpy(o.state.data(), &back, sizeof back);
    return o;
}

// Sends a channel through the driver and back. The result holds the set's return value in bit 0
// and the query's in bit 1, so 3 means that both returned 1.
Observation WriteAndReadChannel(Run &run, uint32_t channel, const ChannelValues &values) {
    ft990test::Record carrier{};
    StoreChannelFields(carrier.data(), values);
    Observation o;
    o.result = KOVSetMemory(run.handle(), channel, carrier.data());
    ft990test::Record back;
    // Gives the bytes that a query does not write a fixed value, so that they compare equal
    // between runs.
    back.fill(0xAB);
    o.result |= KOVQueryMemory(run.handle(), channel, back.data()) << 1;
    o.state.assign(back.begin(), back.end());
    return o;
}

// Raw bytes of the driver's own globals, the VFO records first and the status image after them.
// Any changed byte counts as a difference, even in a field that no query hands out.
Bytes CachedState() {
    Bytes state(sizeof VfoRecords + sizeof StatusImage);
    memcpy(state.data(), VfoRecords, sizeof VfoRecords);
    memcpy(state.data() + sizeof VfoRecords, StatusImage, sizeof StatusImage);
    return state;
}

// The first KOVQueryStatus: it reads the whole reply whatever fails, and
// what it keeps is the radio's as long as the request reached the radio and
// every read came back whole.
void Download(Run &run) {
    run.Step(
        "status download",
        [&] {
            ft990test::Record host{};
            uint8_t vfo = 0xEE;
            Observation o;
            o.result = KOVQueryStatus(run.handle(), &vfo, host.data());
            // The caches are observed instead of the host record, which this step does not judge.
            // The VFO byte follows them, which is why the rule finds it with back().
            o.state = CachedState();
            o.state.push_back(vfo);
            return o;
        },
        [](const Observation &healthy, const Observation &seen, const StepCalls &calls) {
            EXPECT_EQ(seen.result, 1u);
            EXPECT_EQ(seen.lastError, healthy.lastError);
            EXPECT_EQ(seen.reads, healthy.reads) << "every read is made whatever fails";
            EXPECT_EQ(seen.state.back(), 0xEE) << "the VFO byte is not written by the download";
            // The globals can be read directly because Step calls the rule right after the body.
            // The current VFO and the number in each record must hold even when the reply was lost
            // or damaged.
            EXPECT_EQ(CurrentVfo, 0);
            EXPECT_EQ(VfoRecords[0].Vfo.Value, 0);
            EXPECT_EQ(VfoRecords[1].Vfo.Value, 1);
            if (calls.RequestReached() && !calls.AnyFailed(fake::Service::Read) &&
                !calls.AnyShort(fake::Service::Read)) {
                EXPECT_EQ(seen.state, healthy.state);
            }
        });
}

// A later KOVQueryStatus choosing VFO B: from the cache, never the line.
void SelectVfoB(Run &run) {
    // Needs Download before it, because it expects the query to make no platform call at all.
    run.Step(
        "cached status",
        [&] {
            ft990test::Record host{};
            // The value in the host's record is the choice of VFO: 1 must bring back the second
            // cached record and put 1 in the VFO byte.
            ft990test::PutI32(host, ft990test::VFO_VALUE, 1);
            uint8_t vfo = 0xEE;
            Observation o;
            o.result = KOVQueryStatus(run.handle(), &vfo, host.data());
            o.state.assign(host.begin(), host.end());
            o.state.push_back(vfo);
            return o;
        },
        [&run](const Observation &healthy, const Observation &seen, const StepCalls &calls) {
            EXPECT_TRUE(calls.calls.empty());
            EXPECT_EQ(seen.result, 1u);
            EXPECT_EQ(seen.state.back(), 1);
            EXPECT_EQ(ft990test::GetI32(seen.state.data(), ft990test::VFO_VALUE), 1);
            // Compared with the cache as it is now, so this holds even after a damaged download.
            // The length stops short of the VFO byte appended to the state.
            EXPECT_EQ(memcmp(seen.state.data(), &VfoRecords[1], sizeof VfoRecords[1]), 0);
            // A fault in an earlier step may have left other bytes in the cache than in the
            // healthy run, so equality is asked for only while no call since the reset has failed
            // or come up short.
            if (!run.Disturbed()) {
                EXPECT_EQ(seen, healthy);
            }
        });
}

// Each set is read back at once, so a frame lost to a fault must still leave the new value in the
// cache. The clarifiers cover both signs, 1250 and -300.
void SetEachItem(Run &run) {
    run.Same("set filter", [&] { return SetItem<ShortItem>(run, ITEM_FILTER, 2); });
    run.Same("set frequency", [&] { return SetItem<RangeItem>(run, ITEM_FREQUENCY, 14195000); });
    run.Same("set mode", [&] { return SetItem<ShortItem>(run, ITEM_MODE, 1); });
    run.Same("set clarifier A", [&] { return SetItem<OffsetItem>(run, ITEM_CLARIFIER_A, 1250); });
    run.Same("set clarifier B", [&] { return SetItem<OffsetItem>(run, ITEM_CLARIFIER_B, -300); });
}

const std::vector<faults::Scenario> kScenarios = {
    {"open", [](Run &run) { run.Open(); }},
    {"open and status download",
     [](Run &run) {
         // The replies are registered inside the scenario because InjectEverywhere resets the fake
         // before each run, and ahead of the open so that they are ready for the first request.
         fake::AnswerOpcode(kStatusRequest, ft990test::StatusReply{}.Wire());
         fake::AnswerOpcode(kSMeterRequest, kSMeterReply);
         if (!run.Open()) return;
         Download(run);
         SelectVfoB(run);
         run.SMeter(); // the next request on the line
     }},
    {"set each data item",
     [](Run &run) {
         if (!run.Open()) return;
         SetEachItem(run);
     }},
    {"memory write and read",
     [](Run &run) {
         if (!run.Open()) return;
         run.Same("channel 5", [&] {
             return WriteAndReadChannel(run, 5, ChannelValues{7050120, -300, 1, 0, 261, 3});
         });
         run.Same("channel 89", [&] {
             return WriteAndReadChannel(run, 89, ChannelValues{29999999, 9999, 0, 1, 2, 1});
         });
     }},
    {"S-meter",
     [](Run &run) {
         fake::AnswerOpcode(kSMeterRequest, kSMeterReply);
         if (!run.Open()) return;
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
         // The module is not refreshed between the two opens, so this one meets the state that the
         // first session and its close left behind.
         if (!run.Open()) return;
         run.SMeter();
         run.Close();
     }},
};

class KovFt99 : public ::testing::TestWithParam<faults::Injection> {};

TEST_P(KovFt99, EachCallInTurn) {
    // The reset runs before the healthy run and before each faulted one, since Download expects to
    // make the first status query of a fresh driver.
    faults::InjectEverywhere(kScenarios, KOV_FT990_RECORD_SIZE, GetParam(),
                             ft990test::ResetDriverState);
}

// Makes 26 tests, one for each of the 13 faults in both forms, and each test goes through all the
// scenarios above.
INSTANTIATE_TEST_SUITE_P(FaultInjection, KovFt99, ::testing::ValuesIn(faults::AllInjections()),
                         faults::InjectionName);

} // namespace
