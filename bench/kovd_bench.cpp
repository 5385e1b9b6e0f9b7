// Round trips through kovd from a client on loopback, against a radiosim
// FT-990 on a line paced both ways as the real one (4800 bit/s, 11 bits a
// byte). Each figure is named for what it measures:
//   answered      until kovd's reply reached the client;
//   on_the_radio  until radiosim's trace shows the frame took effect, its
//                 last byte across the line: what a radio on a real line
//                 sees, the frame's 11.458 ms on the wire included.
// `f` is answered from the driver's cache; `F` sends one frame. Every `F`
// starts on an idle line: the next goes only once the radio took the last.
// The radio stamps its trace to the microsecond.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/kovd_process.h"
#include "tests/support/line_client.h"
#include "tests/support/radiosim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kQueries = 5000;
constexpr int kSets = 300;
constexpr int kWarmUp = 200;
constexpr double kFrameWireMs = 5 * 11.0 / 4800.0 * 1000.0; // 5 bytes, 11 bits each
constexpr double kAnsweredLimitMs = 1.0;
constexpr auto kTakenLimit = 5s; // only keeps a lost frame from hanging the run

struct Figures {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
    size_t samples = 0;
};

Figures Percentiles(std::vector<double> ms) {
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) {
        return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))];
    };
    return {at(0.50), at(0.99), ms.back(), ms.size()};
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The radio, kovd in front of it and one client, for the whole run.
struct Station {
    std::unique_ptr<testsupport::RadioSimProcess> radio;
    std::unique_ptr<testsupport::KovdProcess> kovd;
    std::unique_ptr<testsupport::LineClient> client;
    std::unique_ptr<testsupport::TraceFollower> trace;
    int nextFrequency = 0;
};

Station *g_station = nullptr;
std::map<std::string, Figures> g_figures; // by benchmark name
std::string g_failure;                    // the first thing that went wrong

void Fail(benchmark::State &state, const std::string &what) {
    if (g_failure.empty()) g_failure = what;
    state.SkipWithError(what.c_str());
}

void Report(benchmark::State &state, const std::string &name, const std::vector<double> &ms) {
    const Figures f = Percentiles(ms);
    g_figures[name] = f;
    state.counters["p50_ms"] = f.p50;
    state.counters["p99_ms"] = f.p99;
    state.counters["max_ms"] = f.max;
}

void BM_CachedQueryAnswered(benchmark::State &state) {
    std::vector<double> ms;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const std::string reply = g_station->client->Ask("f");
        const Clock::duration took = Clock::now() - start;
        if (reply.empty() || reply.rfind("RPRT", 0) == 0) {
            Fail(state, "f answered '" + reply + "'");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        ms.push_back(Milliseconds(took));
    }
    Report(state, "f/answered", ms);
}

enum class Until { Answered, OnTheRadio };

// One `F` after another, each to a new frequency; the time until kovd
// answered or until the radio took the frame.
void SetFrequency(benchmark::State &state, Until until, const std::string &name) {
    std::vector<double> ms;
    for (auto _ : state) {
        const int hertz = 14'000'000 + (g_station->nextFrequency++ % 100) * 1000;
        char taken[64];
        std::snprintf(taken, sizeof taken, "set frequency %d.%06d MHz", hertz / 1'000'000,
                      hertz % 1'000'000);
        const Clock::time_point start = Clock::now();
        const std::string reply = g_station->client->Ask("F " + std::to_string(hertz));
        const Clock::time_point answered = Clock::now();
        if (reply != "RPRT 0\n") {
            Fail(state, "F answered '" + reply + "'");
            break;
        }
        const std::optional<testsupport::TimedEvent> frame =
            g_station->trace->WaitFor(taken, kTakenLimit);
        if (!frame) {
            Fail(state, "the radio's trace shows no '" + std::string(taken) + "'");
            break;
        }
        const Clock::duration took =
            until == Until::Answered ? answered - start : frame->at - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        ms.push_back(Milliseconds(took));
    }
    Report(state, name, ms);
}

void BM_SetFrequencyAnswered(benchmark::State &state) {
    SetFrequency(state, Until::Answered, "F/answered");
}
void BM_SetFrequencyOnTheRadio(benchmark::State &state) {
    SetFrequency(state, Until::OnTheRadio, "F/on_the_radio");
}

BENCHMARK(BM_CachedQueryAnswered)
    ->Name("f/answered")
    ->Iterations(kQueries)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetFrequencyAnswered)
    ->Name("F/answered")
    ->Iterations(kSets)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetFrequencyOnTheRadio)
    ->Name("F/on_the_radio")
    ->Iterations(kSets)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

bool StartStation(Station &station) {
    testsupport::RadioSimRun run;
    run.untilStopped = true;
    run.timeoutSeconds = 600;
    station.radio = std::make_unique<testsupport::RadioSimProcess>(
        "ft990",
        std::vector<std::string>{"--paced-input", "--trace-microseconds", "--pace-step-ms", "0"},
        run);
    if (!station.radio->Started()) {
        std::fprintf(stderr, "kovd_bench: radiosim did not start: %s\n",
                     station.radio->StartError().c_str());
        return false;
    }
    station.trace = std::make_unique<testsupport::TraceFollower>(station.radio->TracePath());
    station.kovd = std::make_unique<testsupport::KovdProcess>(std::vector<std::string>{
        "--module", KOV_FT99_MODULE_PATH, "--device", station.radio->Device()});
    if (!station.kovd->Started()) {
        std::fprintf(stderr, "kovd_bench: kovd did not start:\n%s", station.kovd->Log().c_str());
        return false;
    }
    station.client = std::make_unique<testsupport::LineClient>(station.kovd->Port());
    if (!station.client->Connected()) {
        std::fprintf(stderr, "kovd_bench: no connection to kovd\n");
        return false;
    }
    for (int i = 0; i < kWarmUp; ++i)
        station.client->Ask("f");
    return true;
}

void PrintRow(const char *label, const std::string &name) {
    const auto found = g_figures.find(name);
    if (found == g_figures.end() || found->second.samples == 0) return;
    const Figures &f = found->second;
    std::printf("%-28s %7.3f ms %7.3f ms %7.3f ms %8zu\n", label, f.p50, f.p99, f.max, f.samples);
}

// The summary beside Google Benchmark's table, and whether the goals hold:
// `f` and `F` answered under 1 ms at p99. What `F` on the radio adds to the
// frame's wire time is printed beside them; it holds the simulator's own
// wake-ups (reading the frame, taking it) as well as kovd's and the driver's.
bool Summarize() {
    std::printf("\nRound trips through kovd on loopback (kov_ft99, radiosim paced both ways "
                "at 4800 bit/s)\n");
    std::printf("%-28s %10s %10s %10s %8s\n", "", "p50", "p99", "max", "samples");
    PrintRow("f (cached), answered", "f/answered");
    PrintRow("F (one frame), answered", "F/answered");
    PrintRow("F (one frame), on the radio", "F/on_the_radio");
    std::printf("%-28s %7.3f ms\n", "frame's wire time", kFrameWireMs);
    if (const auto f = g_figures.find("F/on_the_radio");
        f != g_figures.end() && f->second.samples != 0)
        std::printf("F on a real line: on the radio %.3f ms at p50, %.3f ms at p99: the wire's "
                    "%.3f ms + %.3f ms (p50), + %.3f ms (p99)\n",
                    f->second.p50, f->second.p99, kFrameWireMs, f->second.p50 - kFrameWireMs,
                    f->second.p99 - kFrameWireMs);
    bool ok = g_failure.empty();
    for (const char *name : {"f/answered", "F/answered"})
        if (const auto f = g_figures.find(name); f != g_figures.end())
            ok = ok && f->second.samples != 0 && f->second.p99 < kAnsweredLimitMs;
    std::printf("%s: f/answered and F/answered under %.0f ms at p99\n",
                ok ? "within the goals" : "OUTSIDE the goals", kAnsweredLimitMs);
    if (!g_failure.empty()) std::printf("FAILED: %s\n", g_failure.c_str());
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Station station;
    if (!StartStation(station)) return 1;
    g_station = &station;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_station = nullptr;
    station.kovd->Stop(SIGTERM);
    station.radio->Stop();
    return Summarize() ? 0 : 1;
}
