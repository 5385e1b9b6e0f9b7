// Every platform call of a scenario failed in turn. A scenario runs once on a
// healthy line, which gives its calls and what the host sees after each step;
// then once for every call of the failed service, with that call failed (once,
// or from then on). Each faulted run is held to what a host may rely on:
// - KOVOpen and KOVClose report a failed port step with 0 and its code in
//   KOVGetLastError, and sound exactly the tones that step calls for;
// - a failed write or read changes nothing the caches hold: a value set is
//   kept, and a step untouched by the fault sees what the healthy run saw
//   (so a request on a healthy line after a failed one is read correctly);
// - an S-meter reading whose reply was lost or failed is 0;
// - every call goes to the handle that KOVOpen returned.
#ifndef KOV_TESTS_FAULT_FAULT_INJECTION_H
#define KOV_TESTS_FAULT_FAULT_INJECTION_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fake_platform.h"

namespace faults {

using Bytes = std::vector<uint8_t>;

struct Fault {
    const char *name;
    fake::Service service;
    APIRET code; // NO_ERROR: the call succeeds with a short count
};

struct Injection {
    Fault fault;
    bool fromThenOn;
};

void PrintTo(const Injection &injection, std::ostream *out);

// Every fault, once and from then on.
std::vector<Injection> AllInjections();
std::string InjectionName(const ::testing::TestParamInfo<Injection> &info);

// What the host sees after one step, and how much it used the line.
struct Observation {
    uint32_t result = 0;
    float reading = 0.0f;
    uint32_t lastError = 0;
    Bytes state; // records and items the step hands back
    std::vector<fake::Tone> tones;
    size_t writes = 0;
    size_t reads = 0;
    bool operator==(const Observation &) const = default;
};
void PrintTo(const Observation &observation, std::ostream *out);

// The platform calls one step made.
struct StepCalls {
    std::vector<fake::Call> calls;

    // The first call of these services that returned an error, or nullptr.
    const fake::Call *FirstFailure(std::initializer_list<fake::Service> services) const;
    bool AnyFailed(fake::Service service) const;
    // A read or write that moved fewer bytes than asked (with code 0).
    bool AnyShort(fake::Service service) const;
    // The step's last call of the service, or nullptr.
    const fake::Call *Last(fake::Service service) const;
    // The request's last byte reached the radio: the step's last write
    // succeeded and moved all its bytes.
    bool RequestReached() const;
};

class Run {
public:
    using Body = std::function<Observation()>;
    using Rule = std::function<void(const Observation &healthy, const Observation &seen,
                                    const StepCalls &calls)>;

    // `reference`: the healthy run's observations, or nullptr for the
    // healthy run itself.
    Run(size_t recordSize, const std::vector<Observation> *reference)
        : recordSize_(recordSize), reference_(reference) {}

    // KOVOpen on COM1; false when it failed, which ends the scenario.
    bool Open();
    void Close();
    void SMeter();
    // A step whose outcome no fault may change.
    void Same(const char *step, const Body &body);
    // A step with a rule of its own.
    void Step(const char *step, const Body &body, const Rule &rule);

    uint32_t handle() const { return handle_; }
    // Whether any call so far failed or moved fewer bytes than asked.
    bool Disturbed() const;
    const std::vector<Observation> &observations() const { return seen_; }

private:
    size_t recordSize_;
    const std::vector<Observation> *reference_;
    std::vector<Observation> seen_;
    uint32_t handle_ = 0xBAD0BAD0u;
};

struct Scenario {
    const char *name;
    std::function<void(Run &)> body;
};

// Runs each scenario healthy, then with the injection on every call of the
// fault's service in turn. `freshModule` puts the module's state back to as
// loaded.
void InjectEverywhere(const std::vector<Scenario> &scenarios, size_t recordSize,
                      const Injection &injection, const std::function<void()> &freshModule);

} // namespace faults

#endif
