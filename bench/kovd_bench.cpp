// Round trips through kovd from a client on loopback: `f`, answered from
// the driver's cache, and `F`, one frame to the radio. kovd serves a
// radiosim FT-990; the figures are printed beside the frame's wire time at
// the radio's 4800 bit/s. On the pseudo-terminal a write returns once its
// bytes are queued, as on a serial port, so `F`'s round trip is what kovd
// and the driver add to the wire time.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/kovd_process.h"
#include "tests/support/line_client.h"
#include "tests/support/radiosim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kQueries = 5000;
constexpr int kSets = 1000;
constexpr int kWarmUp = 200;
constexpr double kFrameWireMs = 5 * 11.0 / 4800.0 * 1000.0; // 5 bytes, 11 bits each
constexpr double kCachedLimitMs = 1.0;
constexpr double kAddedLimitMs = 1.0;

struct Figures {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};

Figures Percentiles(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) {
        return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))];
    };
    return {at(0.50), at(0.99), ms.back()};
}

} // namespace

int main() {
    testsupport::RadioSimRun run;
    run.untilStopped = true;
    run.quiet = true;
    run.timeoutSeconds = 600;
    testsupport::RadioSimProcess radio("ft990", {"--pace-step-ms", "0"}, run);
    if (!radio.Started()) {
        std::fprintf(stderr, "kovd_bench: radiosim did not start: %s\n",
                     radio.StartError().c_str());
        return 1;
    }
    testsupport::KovdProcess kovd({"--module", KOV_FT99_MODULE_PATH, "--device", radio.Device()});
    testsupport::LineClient client(kovd.Port());
    if (!kovd.Started() || !client.Connected()) {
        std::fprintf(stderr, "kovd_bench: kovd did not start:\n%s", kovd.Log().c_str());
        return 1;
    }

    auto time = [&](const std::string &line, const char *expect) {
        const auto start = Clock::now();
        const std::string reply = client.Ask(line);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (expect != nullptr && reply != expect) return -1.0;
        return ms;
    };
    std::vector<double> queries;
    std::vector<double> sets;
    bool failed = false;
    for (int i = 0; i < kWarmUp; ++i)
        time("f", nullptr);
    for (int i = 0; i < kQueries && !failed; ++i) {
        const double ms = time("f", nullptr);
        failed = ms < 0;
        queries.push_back(ms);
    }
    for (int i = 0; i < kSets && !failed; ++i) {
        const std::string line = "F " + std::to_string(14000000 + (i % 100) * 1000);
        const double ms = time(line, "RPRT 0\n");
        failed = ms < 0;
        sets.push_back(ms);
    }
    kovd.Stop(SIGTERM);
    radio.Stop();
    if (failed) {
        std::fprintf(stderr, "kovd_bench: a reply was not what it should be\n");
        return 1;
    }

    const Figures f = Percentiles(queries);
    const Figures set = Percentiles(sets);
    std::printf("Round trips through kovd on loopback (kov_ft99, radiosim)\n");
    std::printf("%-28s %8s %8s %8s %10s\n", "", "p50", "p99", "max", "samples");
    std::printf("%-28s %7.3f ms %5.3f ms %5.3f ms %8d\n", "f (cached)", f.p50, f.p99, f.max,
                kQueries);
    std::printf("%-28s %7.3f ms %5.3f ms %5.3f ms %8d\n", "F (one frame)", set.p50, set.p99,
                set.max, kSets);
    std::printf("%-28s %7.3f ms\n", "frame's wire time", kFrameWireMs);
    std::printf("F on a real line: %.3f ms wire + %.3f ms (p99) through kovd\n", kFrameWireMs,
                set.p99);
    const bool ok = f.p99 < kCachedLimitMs && set.p99 < kAddedLimitMs;
    std::printf("%s: cached p99 under %.0f ms, F adds under %.0f ms at p99\n",
                ok ? "within the goals" : "OUTSIDE the goals", kCachedLimitMs, kAddedLimitMs);
    return ok ? 0 : 1;
}
