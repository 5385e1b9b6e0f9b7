/*
 * Replays scripted driver sessions against the fake platform and holds each faulted run, step by
 * step, to a healthy run of the same scenario. InjectEverywhere records the healthy calls and
 * observations, then repeats the scenario for each recorded call of the faulted service. Within a
 * run, Run::Step executes one driver action, cuts its calls out of the fake's log and hands a rule
 * the healthy and the seen Observation at the same index. A faulted run must therefore take the
 * healthy steps in the same order, though it may stop early. The log is shared, so it is reset
 * before each run.
 */
#include "tests/fault/fault_injection.h"

#include <algorithm>

#include "interface/kov_driver.h"

namespace faults {

using fake::Service;

namespace {

// The code column selects the kind of fault: InjectEverywhere shortens the call for NO_ERROR and
// fails it with the given code otherwise. The names become part of gtest test names, so they must
// be unique and hold only letters, digits and underscores.
const Fault kFaults[] = {
    {"OpenFailed110", Service::Open, ERROR_OPEN_FAILED},
    {"OpenAccessDenied5", Service::Open, ERROR_ACCESS_DENIED},
    {"OpenSharingViolation32", Service::Open, ERROR_SHARING_VIOLATION},
    {"ControlInvalidCategory117", Service::DevIOCtl, ERROR_INVALID_CATEGORY},
    {"ControlInvalidParameter87", Service::DevIOCtl, ERROR_INVALID_PARAMETER},
    {"ControlGeneralFailure31", Service::DevIOCtl, ERROR_GEN_FAILURE},
    {"WriteFault29", Service::Write, ERROR_WRITE_FAULT},
    {"WriteShortCount", Service::Write, NO_ERROR},
    {"ReadFault30", Service::Read, ERROR_READ_FAULT},
    {"ReadShortCount", Service::Read, NO_ERROR},
    {"CloseInvalidHandle6", Service::Close, ERROR_INVALID_HANDLE},
    {"BeepGeneralFailure31", Service::Beep, ERROR_GEN_FAILURE},
    {"SleepGeneralFailure31", Service::Sleep, ERROR_GEN_FAILURE},
};

// A failed call is not short, whatever it moved: a 5-byte write that moved 3 is short with
// NO_ERROR, but a plain failure with an error code.
bool Short(const fake::Call &call) {
    return (call.service == Service::Read || call.service == Service::Write) &&
           call.result == NO_ERROR && call.moved < call.length;
}

bool Disturbing(const fake::Call &call) { return call.result != NO_ERROR || Short(call); }

// Tones a failed port step of KOVOpen calls for.
std::vector<fake::Tone> TonesFor(const fake::Call &failed) {
    // A failed device open, and a failed control call other than the two below, must stay silent.
    if (failed.service != Service::DevIOCtl) return {};
    if (failed.function == ASYNC_SETDCBINFO) return {{500, 100}, {1500, 100}, {500, 100}};
    if (failed.function == ASYNC_SETLINECTRL) return {{1500, 100}};
    return {};
}

size_t CountOf(const std::vector<fake::Call> &calls, Service service) {
    return static_cast<size_t>(std::count_if(
        calls.begin(), calls.end(), [&](const fake::Call &c) { return c.service == service; }));
}

// Passing EXPECT comparisons record no part result, so a count that has grown since an earlier
// call means a new failure. It needs a running test, as current_test_info() is null outside one.
int FailuresSoFar() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// Looks through the whole log, so it has to run before the next fake::Reset. Open, Beep and Sleep
// calls are left unchecked.
void ExpectOnlyTheOpenedHandle() {
    for (const fake::Call &call : fake::Calls()) {
        if (call.service == Service::Write || call.service == Service::Read ||
            call.service == Service::DevIOCtl || call.service == Service::Close) {
            EXPECT_EQ(call.handle, fake::kHandle) << "a call went to another handle";
        }
    }
}

} // namespace

std::vector<Injection> AllInjections() {
    std::vector<Injection> out;
    for (const Fault &fault : kFaults) {
        out.push_back(Injection{fault, false});
        out.push_back(Injection{fault, true});
    }
    return out;
}

std::string InjectionName(const ::testing::TestParamInfo<Injection> &info) {
    return std::string(info.param.fault.name) + (info.param.fromThenOn ? "FromThenOn" : "Once");
}

void PrintTo(const Injection &injection, std::ostream *out) {
    *out << injection.fault.name << (injection.fromThenOn ? " from then on" : " once");
}

// Vectors are shown by size alone, so two observations that print alike can still differ in
// content.
void PrintTo(const Observation &o, std::ostream *out) {
    *out << "{result " << o.result << ", reading " << o.reading << ", last error " << o.lastError
         << ", " << o.state.size() << " state bytes, " << o.tones.size() << " tones, " << o.writes
         << " writes, " << o.reads << " reads}";
}

// Log order decides which failure is first, not the order of the services passed in. The pointer
// leads into `calls` and is valid only while that vector is unchanged.
const fake::Call *StepCalls::FirstFailure(std::initializer_list<Service> services) const {
    for (const fake::Call &call : calls)
        if (call.result != NO_ERROR &&
            std::find(services.begin(), services.end(), call.service) != services.end())
            return &call;
    return nullptr;
}

bool StepCalls::AnyFailed(Service service) const {
    return std::any_of(calls.begin(), calls.end(), [&](const fake::Call &c) {
        return c.service == service && c.result != NO_ERROR;
    });
}

bool StepCalls::AnyShort(Service service) const {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const fake::Call &c) { return c.service == service && Short(c); });
}

const fake::Call *StepCalls::Last(Service service) const {
    for (auto call = calls.rbegin(); call != calls.rend(); ++call)
        if (call->service == service) return &*call;
    return nullptr;
}

bool StepCalls::RequestReached() const {
    const fake::Call *write = Last(Service::Write);
    return write != nullptr && write->result == NO_ERROR && !Short(*write);
}

// Covers everything logged since the last fake::Reset, earlier steps and failed Beep or Sleep
// calls included, and not just the current step.
bool Run::Disturbed() const {
    const std::vector<fake::Call> &calls = fake::Calls();
    return std::any_of(calls.begin(), calls.end(), Disturbing);
}

void Run::Step(const char *step, const Body &body, const Rule &rule) {
    SCOPED_TRACE(step);
    // Marks where this step's calls begin: with 12 calls logged before the body and 15 after it,
    // the step owns entries 12 to 14. An index stays valid when the log reallocates, which an
    // iterator would not. The body must not reset the fake.
    const size_t first = fake::Calls().size();
    Observation seen = body();
    StepCalls calls;
    calls.calls.assign(fake::Calls().begin() + static_cast<std::ptrdiff_t>(first),
                       fake::Calls().end());
    seen.lastError = KOVGetLastError();
    for (const fake::Call &call : calls.calls)
        if (call.service == Service::Beep) seen.tones.push_back({call.frequency, call.duration});
    seen.writes = CountOf(calls.calls, Service::Write);
    seen.reads = CountOf(calls.calls, Service::Read);
    // Taken before the push, so it is this step's own position. Steps are paired with the healthy
    // run by position, not by name.
    const size_t index = seen_.size();
    seen_.push_back(seen);
    if (reference_ == nullptr) {
        // The healthy run: nothing may fail in it.
        EXPECT_EQ(calls.FirstFailure({Service::Open, Service::DevIOCtl, Service::Write,
                                      Service::Read, Service::Close}),
                  nullptr);
        return;
    }
    // Guards the index into the reference below. It leaves Step alone, so the scenario itself
    // carries on.
    ASSERT_LT(index, reference_->size()) << "more steps than the healthy run";
    rule((*reference_)[index], seen, calls);
}

// The comparison takes in the numbers of writes and reads too, so a retry or a skipped frame fails
// the step even when the values agree.
void Run::Same(const char *step, const Body &body) {
    Step(step, body, [](const Observation &healthy, const Observation &seen, const StepCalls &) {
        EXPECT_EQ(seen, healthy);
    });
}

bool Run::Open() {
    bool opened = false;
    Step(
        "KOVOpen",
        [&] {
            Observation o;
            o.state.assign(recordSize_, 0xCD);
            // Set again on a reopen as well: the handle left by the first open equals
            // fake::kHandle and would hide an open that stored none.
            handle_ = 0xBAD0BAD0u;
            o.result = KOVOpen(&handle_, 1, o.state.data());
            opened = o.result == 1;
            return o;
        },
        [&](const Observation &healthy, const Observation &seen, const StepCalls &calls) {
            // Write, Beep and Sleep faults are not asked for here, so an open that suffers just
            // those must look exactly like the healthy one.
            const fake::Call *failed = calls.FirstFailure({Service::Open, Service::DevIOCtl});
            if (failed == nullptr) {
                EXPECT_EQ(seen, healthy);
                EXPECT_EQ(handle_, fake::kHandle);
                return;
            }
            EXPECT_EQ(seen.result, 0u);
            EXPECT_EQ(seen.lastError, failed->result);
            EXPECT_EQ(seen.state, Bytes(recordSize_, 0)) << "the host's record is cleared";
            EXPECT_EQ(seen.tones, TonesFor(*failed));
            EXPECT_EQ(seen.writes, 0u) << "no frame after a failed port step";
        });
    return opened;
}

void Run::Close() {
    Step(
        "KOVClose",
        [&] {
            Observation o;
            o.result = KOVClose(handle_);
            return o;
        },
        [](const Observation &healthy, const Observation &seen, const StepCalls &calls) {
            const fake::Call *failed = calls.FirstFailure({Service::Close});
            // Checked ahead of the branch because a failed close must sound the same tones as a
            // good one.
            EXPECT_EQ(seen.tones, healthy.tones);
            if (failed == nullptr) {
                EXPECT_EQ(seen.result, 1u);
                EXPECT_EQ(seen.lastError, 0u);
                return;
            }
            EXPECT_EQ(seen.result, 0u);
            EXPECT_EQ(seen.lastError, failed->result);
        });
}

void Run::SMeter() {
    Step(
        "KOVQuerySMeter",
        [&] {
            Observation o;
            o.reading = KOVQuerySMeter(handle_);
            return o;
        },
        [](const Observation &healthy, const Observation &seen, const StepCalls &calls) {
            // Faults during a reading must not show in KOVGetLastError, unlike those of open and
            // close.
            EXPECT_EQ(seen.lastError, healthy.lastError);
            EXPECT_GE(seen.reading, 0.0f);
            EXPECT_LE(seen.reading, 200.0f);
            const fake::Call *lastWrite = calls.Last(Service::Write);
            ASSERT_NE(lastWrite, nullptr);
            if (lastWrite->result != NO_ERROR) {
                // The driver saw its request fail: it reads nothing.
                EXPECT_EQ(seen.reads, 0u);
                EXPECT_EQ(seen.reading, 0.0f);
            } else if (!calls.RequestReached()) {
                EXPECT_EQ(seen.reading, 0.0f) << "no request reached the radio";
            } else if (calls.AnyFailed(Service::Read)) {
                // A reading is either the radio's or 0, never another byte.
                EXPECT_TRUE(seen.reading == 0.0f || seen.reading == healthy.reading)
                    << seen.reading;
            } else if (!calls.AnyShort(Service::Read)) {
                // Without a failed or short call on the line the whole observation has to match. A
                // short read without an error is held just to the range of 0 to 200 above.
                EXPECT_EQ(seen, healthy);
            }
        });
}

void InjectEverywhere(const std::vector<Scenario> &scenarios, size_t recordSize,
                      const Injection &injection, const std::function<void()> &freshModule) {
    for (const Scenario &scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        const int failuresBefore = FailuresSoFar();
        freshModule();
        fake::Reset();
        Run healthy(recordSize, nullptr);
        scenario.body(healthy);
        // Copied, because the fake::Reset in the loop empties the log that these calls came from.
        const std::vector<fake::Call> calls = fake::Calls();
        const std::vector<Observation> reference = healthy.observations();
        ExpectOnlyTheOpenedHandle();
        // A healthy run that already failed gives no usable reference, so its faulted runs are
        // skipped.
        if (FailuresSoFar() != failuresBefore) continue;

        int nth = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            // The fake picks a call by service and 1-based position within that service. For the
            // log Open, DevIOCtl, Write, DevIOCtl and a DevIOCtl fault, i = 1 gives nth 1 and i =
            // 3 gives nth 2. A scenario that never uses the service gets no faulted run.
            if (calls[i].service != injection.fault.service) continue;
            ++nth;
            SCOPED_TRACE(::testing::Message() << "failing call " << i << " of the scenario");
            freshModule();
            fake::Reset();
            if (injection.fault.code == NO_ERROR)
                fake::ShortenCall(injection.fault.service, nth, injection.fromThenOn);
            else
                fake::FailCall(injection.fault.service, nth, injection.fault.code,
                               injection.fromThenOn);
            Run run(recordSize, &reference);
            scenario.body(run);
            ExpectOnlyTheOpenedHandle();
            // One broken run tells enough; the next scenario may tell more.
            if (FailuresSoFar() != failuresBefore) break;
        }
    }
}

} // namespace faults
