// Replies stay in step with their requests on a bad line: a reply that comes
// too late, is cut short or is lost costs that one reading, and stray bytes
// between two exchanges cost nothing, because every request that expects a
// reply first drops whatever input is waiting. The radio's S-meter steps on
// each request, so a stale reading would show as the previous value.
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/end_to_end_test.h"
#include "tests/support/judged_run.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

const ModuleUnderTest kModules[] = {{"kov_ft99", KOV_FT99_MODULE_PATH, "ft990", 0},
                                    {"kov_ft73", KOV_FT73_MODULE_PATH, "ft736r", 0}};

// Both directions at the wire speed, so that a reply's lateness counts from
// when its request has left the wire, as the driver's read time-out does.
// The reading of poll k (from 1) is 10 k.
const std::vector<std::string> kSteppedMeter = {"--paced-input", "--smeter", "10", "--smeter-step",
                                                "10"};
float Exact(int poll) { return SMeterValue(10 * poll); }

// The host's next poll after a faulty exchange comes once the line is quiet
// again: a reply still on its way when the next request goes out could not
// be told from that request's own reply (the frames carry no framing).
constexpr auto kQuietLine = 400ms;

enum class FaultedReading {
    Nothing,      // 0.0: no reading
    NothingOrOwn, // 0.0, or its own value if the reader was held up until it came
    Own,          // the value the radio sent
};

struct LineFault {
    const char *name;
    std::vector<std::string> options; // aimed at the third reply
    const char *trace;                // how radiosim reports the third reply
    FaultedReading third;
};

const LineFault kFaults[] = {
    {"late_150ms",
     {"--late-reply", "3:150"},
     "5 bytes sent 150 ms late",
     FaultedReading::NothingOrOwn},
    {"late_250ms",
     {"--late-reply", "3:250"},
     "5 bytes sent 250 ms late",
     FaultedReading::NothingOrOwn},
    {"cut", {"--short-reply", "3:3"}, "3 of 5 bytes sent (reply cut)", FaultedReading::Nothing},
    {"lost", {"--lose-reply", "3"}, "reply dropped (reply 3)", FaultedReading::Nothing},
    {"burst_of_1",
     {"--noise-burst", "3:1"},
     "5 bytes sent, then 1 stray byte",
     FaultedReading::Own},
    {"burst_of_3",
     {"--noise-burst", "3:3"},
     "5 bytes sent, then 3 stray bytes",
     FaultedReading::Own},
    {"burst_of_7",
     {"--noise-burst", "3:7"},
     "5 bytes sent, then 7 stray bytes",
     FaultedReading::Own},
};

struct FaultCase {
    ModuleUnderTest module;
    LineFault fault;
};

void PrintTo(const FaultCase &c, std::ostream *out) {
    *out << c.module.name << ", " << c.fault.name;
}

std::vector<FaultCase> FaultCases() {
    std::vector<FaultCase> cases;
    int port = 70;
    for (const ModuleUnderTest &module : kModules)
        for (const LineFault &fault : kFaults) {
            FaultCase c{module, fault};
            c.module.port = port++;
            cases.push_back(c);
        }
    return cases;
}

// The S-meter request lines of the radio's trace: "-> S-meter request, ...".
std::vector<std::string> SMeterReplies(const std::vector<std::string> &traffic) {
    std::vector<std::string> replies;
    for (const std::string &event : traffic)
        if (event.rfind("-> S-meter request", 0) == 0) replies.push_back(event);
    return replies;
}

// Empty when the reading is one it may be; else what is wrong with it.
std::string FaultedReadingProblem(float value, int poll, FaultedReading expected) {
    const bool nothing = value == 0.0f;
    const bool own = value == Exact(poll);
    switch (expected) {
    case FaultedReading::Nothing:
        if (nothing) return {};
        break;
    case FaultedReading::NothingOrOwn:
        if (nothing || own) return {};
        break;
    case FaultedReading::Own:
        if (own) return {};
        break;
    }
    return "poll " + std::to_string(poll) + " read " + std::to_string(value) +
           "; its own value is " + std::to_string(Exact(poll));
}

// What one run of S-meter polls showed.
struct PollRun {
    std::vector<std::string> problems;     // what the driver got wrong
    std::vector<std::string> disturbances; // what the scheduler did to the radio
};

using Clock = std::chrono::steady_clock;

// The driver waits 0.1 s for a reply, from when its 5-byte request has left
// the wire; that cannot be before the call began plus the request's wire time.
constexpr auto kReplyAllowance = std::chrono::nanoseconds(5 * 11 * 1'000'000'000LL / 4800) + 100ms;
// The trace counts whole milliseconds: an event stamped t came before t + 1 ms.
constexpr auto kTraceStep = 1ms;

constexpr int kEveryPoll = -1;

// From the radio's own trace: replies to healthy exchanges that were not
// complete when the driver stopped waiting, and replies still going out
// when the next call began. A run with either tells nothing about the
// driver, only about the machine's load on the simulated radio.
std::vector<std::string> Disturbances(const std::vector<TimedEvent> &traffic,
                                      const std::vector<Clock::time_point> &calls,
                                      Clock::time_point closeCall, int lateByDesign) {
    std::vector<std::string> found;
    std::vector<Clock::time_point> replies;
    for (const TimedEvent &event : traffic)
        if (event.text.rfind("-> S-meter request", 0) == 0)
            replies.push_back(event.at + kTraceStep);
    if (traffic.empty()) found.push_back("the radio's trace gives no times");
    for (size_t i = 0; i < replies.size() && i < calls.size(); ++i) {
        const int poll = static_cast<int>(i) + 1;
        const auto sinceCall =
            std::chrono::duration_cast<std::chrono::milliseconds>(replies[i] - calls[i]).count();
        const bool late = lateByDesign == kEveryPoll || poll == lateByDesign;
        if (!late && replies[i] > calls[i] + kReplyAllowance)
            found.push_back("the radio finished its reply to poll " + std::to_string(poll) +
                            " up to " + std::to_string(sinceCall) +
                            " ms after the call, past the driver's wait");
        const Clock::time_point next = i + 1 < calls.size() ? calls[i + 1] : closeCall;
        if (replies[i] > next)
            found.push_back("the radio's reply to poll " + std::to_string(poll) +
                            " was still going out when the next call began");
    }
    return found;
}

// Runs `attempt` again when its readings were wrong and the radio's trace
// shows that the load on the machine held up the radio, as
// RunJudgedByTheRadio does (at most kJudgedRuns runs); the last run is
// judged as it comes. A wrong reading is never accepted.
template <typename Attempt> void RunJudgedByTheTrace(Attempt attempt) {
    for (int run = 1;; ++run) {
        const PollRun result = attempt();
        if (result.problems.empty()) return;
        std::string held;
        for (const std::string &d : result.disturbances)
            held += "\n  " + d;
        if (run < testsupport::kJudgedRuns && !result.disturbances.empty()) {
            std::cout << "[ REPEAT   ] the radio was held up by the machine's load:" << held
                      << "\n             running again (run " << run + 1 << " of at most "
                      << testsupport::kJudgedRuns << ")" << std::endl;
            continue;
        }
        for (const std::string &problem : result.problems)
            ADD_FAILURE() << problem << (held.empty() ? "" : "\nthe radio was held up:" + held);
        return;
    }
}

class FaultOnOneExchange : public EndToEndTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultOnOneExchange, CostsAtMostThatReadingAndEveryLaterOneIsExact) {
    const FaultCase &c = GetParam();
    constexpr int kFaulted = 3;
    RunJudgedByTheTrace([&] {
        PollRun run;
        EXPECT_TRUE(
            StartRadio(c.module.radio, c.module.port, Options(kSteppedMeter, c.fault.options)));
        LoadedModule driver(c.module.path);
        EXPECT_TRUE(driver.Loaded()) << driver.Error();
        if (HasFailure()) return run;

        HostRecord record{};
        uint32_t handle = 0;
        EXPECT_EQ(driver.Open(&handle, static_cast<uint8_t>(c.module.port), &record), 1u);
        std::vector<Clock::time_point> calls;
        for (int poll = 1; poll <= 6; ++poll) {
            calls.push_back(Clock::now());
            const float value = driver.QuerySMeter(handle);
            const std::string problem = FaultedReadingProblem(
                value, poll, poll == kFaulted ? c.fault.third : FaultedReading::Own);
            if (!problem.empty()) run.problems.push_back(problem);
            if (poll == kFaulted) std::this_thread::sleep_for(kQuietLine);
        }
        const Clock::time_point closeCall = Clock::now();
        EXPECT_EQ(driver.Close(handle), 1u);

        EXPECT_EQ(Radio().Finish(), 0);
        // What the radio answered is judged with the readings: a radio the
        // load held up may have taken two requests as one.
        const std::vector<std::string> replies = SMeterReplies(Radio().Traffic());
        if (replies.size() != 6u)
            run.problems.push_back("the radio answered " + std::to_string(replies.size()) +
                                   " S-meter requests, not 6");
        else if (replies[kFaulted - 1].find(c.fault.trace) == std::string::npos)
            run.problems.push_back("the faulted reply was not " + std::string(c.fault.trace) +
                                   ": " + replies[kFaulted - 1]);
        run.disturbances = Disturbances(Radio().TimedTraffic(), calls, closeCall, kFaulted);
        return run;
    });
}

std::string FaultCaseName(const ::testing::TestParamInfo<FaultCase> &info) {
    return std::string(info.param.module.name) + "_" + info.param.fault.name;
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, FaultOnOneExchange, ::testing::ValuesIn(FaultCases()),
                         FaultCaseName);

class EveryReplyLate : public EndToEndTest,
                       public ::testing::WithParamInterface<ModuleUnderTest> {};

TEST_P(EveryReplyLate, NoReadingIsEverAnEarlierRequestsValue) {
    const ModuleUnderTest &module = GetParam();
    RunJudgedByTheTrace([&] {
        PollRun run;
        EXPECT_TRUE(StartRadio(module.radio, module.port,
                               Options(kSteppedMeter, {"--reply-delay-ms", "150"})));
        LoadedModule driver(module.path);
        EXPECT_TRUE(driver.Loaded()) << driver.Error();
        if (HasFailure()) return run;

        HostRecord record{};
        uint32_t handle = 0;
        EXPECT_EQ(driver.Open(&handle, static_cast<uint8_t>(module.port), &record), 1u);
        std::vector<Clock::time_point> calls;
        for (int poll = 1; poll <= 5; ++poll) {
            // Each reply comes 0.15 s after its request, after the read has
            // given up; the next request drops it.
            calls.push_back(Clock::now());
            const std::string problem = FaultedReadingProblem(driver.QuerySMeter(handle), poll,
                                                              FaultedReading::NothingOrOwn);
            if (!problem.empty()) run.problems.push_back(problem);
            std::this_thread::sleep_for(kQuietLine);
        }
        const Clock::time_point closeCall = Clock::now();
        EXPECT_EQ(driver.Close(handle), 1u);
        EXPECT_EQ(Radio().Finish(), 0);
        run.disturbances = Disturbances(Radio().TimedTraffic(), calls, closeCall, kEveryPoll);
        return run;
    });
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EveryReplyLate,
    ::testing::Values(ModuleUnderTest{"kov_ft99", KOV_FT99_MODULE_PATH, "ft990", 90},
                      ModuleUnderTest{"kov_ft73", KOV_FT73_MODULE_PATH, "ft736r", 91}),
    ModuleName);

using Ft990StaleInput = EndToEndTest;

TEST_F(Ft990StaleInput, NoiseBeforeTheFirstStatusLeavesTheDownloadExact) {
    RunJudgedByTheRadio(
        [&] {
            constexpr int kPort = 92;
            const RadioChannel kVfoA{21074000, 2, 1, -500, 1, 0};
            const RadioChannel kVfoB{3573000, 1, 2, 700, 0, 1};
            const RadioChannel kChannel0{7074000, 3, 1, 120, 0, 1};
            const RadioChannel kChannel89{28074000, 4, 0, -60, 1, 1};
            // Seven stray bytes as the port opens, waiting when the status request goes.
            ASSERT_TRUE(StartRadio("ft990", kPort,
                                   Options(kNoPacingPause, {"--noise-burst", "0:7"}),
                                   Ft990Seed({{"vfo a", kVfoA},
                                              {"vfo b", kVfoB},
                                              {"memory 0", kChannel0},
                                              {"memory 89", kChannel89}})));
            LoadedModule ft99(KOV_FT99_MODULE_PATH);
            ASSERT_TRUE(ft99.Loaded()) << ft99.Error();

            Ft990TransceiverRecord record{};
            uint32_t handle = 0;
            ASSERT_EQ(ft99.Open(&handle, kPort, &record), 1u);
            std::this_thread::sleep_for(100ms); // the stray bytes are in
            uint8_t vfo = 0;
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            EXPECT_EQ(ChannelOf(record), kVfoA);
            EXPECT_EQ(record.Vfo.Value, 0);
            record.Vfo.Value = 1;
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            EXPECT_EQ(ChannelOf(record), kVfoB);

            const struct {
                uint32_t channel;
                RadioChannel expected;
            } kChannels[] = {{0, kChannel0}, {1, {}}, {88, {}}, {89, kChannel89}};
            for (const auto &c : kChannels) {
                Ft990TransceiverRecord channel{};
                EXPECT_EQ(ft99.QueryMemory(handle, c.channel, &channel), 1u);
                EXPECT_EQ(ChannelOf(channel), c.expected) << "channel " << c.channel;
            }
            EXPECT_EQ(ft99.Close(handle), 1u);

            ASSERT_EQ(Radio().Finish(), 0);
            EXPECT_NE(Radio().TraceText().find("7 stray bytes unasked"), std::string::npos);
        },
        [&] { return HeldUpForAReadTimeOut(Radio(), kNoMargin); });
}

} // namespace
} // namespace e2e
