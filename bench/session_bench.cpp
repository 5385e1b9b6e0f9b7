// A fixed session of each module against radiosim on a line paced in both
// directions at the true wire speed (4800 bit/s, 11 bits a byte): open,
// status download (kov_ft99), 20 frequency sets, 20 S-meter polls, close.
// The limit is the wire time of every byte of the session, the driver's
// frames and the radio's replies, plus the fixed waits (the settle delay,
// kov_ft99's closing tone, the FT-990's pacing pauses between status bytes);
// the driver's own overhead is what the measured time adds to it.
// A run counts only if every S-meter reading and the downloaded status are
// exactly what the radio sent; a wrong run is reported and fails the
// benchmark, and is never taken as the best.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/radiosim_process.h"
#include "tools/hostlib/driver_module.h"

namespace {

using Seconds = std::chrono::duration<double>;

constexpr double kMaxRatio = 1.03;
constexpr int kPort = 7;
constexpr int kSets = 20;
constexpr int kPolls = 20;
constexpr int kFrameBytes = 5;
constexpr int kStatusReplyBytes = 1493;
constexpr int kSMeterReplyBytes = 5;
constexpr double kByteSeconds = 11.0 / 4800.0; // start, 8 data, 2 stop bits
constexpr double kSettleSeconds = 0.100;
constexpr double kToneSeconds = 0.100;
constexpr double kPaceStepSeconds = 0.005; // the FT-990 is asked for one step

// The radio's meter steps by 10 from 10 on each request: poll k reads 10 k.
constexpr int kFirstReading = 10;
constexpr int kReadingStep = 10;

// The FT-990's state: whole kilohertz on the VFOs (their blocks carry no
// finer digits), 10 Hz steps in the memories.
struct Channel {
    int32_t frequency, mode, filter, clarifier, switchA, switchB;
};
constexpr Channel kVfoA{14195000, 1, 0, 300, 1, 0};
constexpr Channel kVfoB{7050000, 0, 2, 700, 0, 1};
constexpr Channel kChannel0{3573000, 2, 1, 120, 0, 1};
constexpr Channel kChannel89{29999990, 11, 3, 9999, 1, 1};

std::string SeedLine(const std::string &head, const Channel &c) {
    return head + " frequency " + std::to_string(c.frequency) + " mode " + std::to_string(c.mode) +
           " filter " + std::to_string(c.filter) + " clarifier " + std::to_string(c.clarifier) +
           " switch-a " + std::to_string(c.switchA) + " switch-b " + std::to_string(c.switchB) +
           "\n";
}

// radiosim for one session: on a line paced both ways, the meter stepping
// from kFirstReading, no trace or state file to write beside the line.
std::unique_ptr<testsupport::RadioSimProcess> StartRadio(const char *radio,
                                                         const std::string &seed) {
    testsupport::RadioSimRun run;
    run.seed = seed;
    run.untilStopped = true;
    run.quiet = true;
    run.timeoutSeconds = 120;
    return std::make_unique<testsupport::RadioSimProcess>(
        radio,
        std::vector<std::string>{"--paced-input", "--smeter", std::to_string(kFirstReading),
                                 "--smeter-step", std::to_string(kReadingStep)},
        run);
}

struct SessionResult {
    bool ran = false;  // the session could be run at all
    std::string wrong; // what differed from what the radio sent; empty when exact
    double measured = 0;
};

void Check(std::string *wrong, const std::string &what, int64_t got, int64_t sent) {
    if (got == sent || !wrong->empty()) return;
    *wrong = what + " " + std::to_string(got) + " where the radio sent " + std::to_string(sent);
}

void CheckChannel(std::string *wrong, const std::string &what, const Ft990TransceiverRecord &r,
                  const Channel &sent) {
    Check(wrong, what + " frequency", r.Frequency.Value, sent.frequency);
    Check(wrong, what + " mode", r.Mode.Value, sent.mode);
    Check(wrong, what + " filter", r.Filter.Value, sent.filter);
    Check(wrong, what + " clarifier", r.Clarifier.Value, sent.clarifier);
    Check(wrong, what + " switch A", r.Clarifier.SwitchA, sent.switchA);
    Check(wrong, what + " switch B", r.Clarifier.SwitchB, sent.switchB);
}

// The downloaded status, read back without any traffic on the line: the
// first record (VFO A), the copy of VFO B and the first and last channels.
void CheckStatus(const hostlib::EntryPoints &module, uint32_t handle,
                 Ft990TransceiverRecord &record, std::string *wrong) {
    CheckChannel(wrong, "VFO A", record, kVfoA);
    Check(wrong, "first status VFO", record.Vfo.Value, 0);
    uint8_t vfo = 0;
    record.Vfo.Value = 1;
    module.queryStatus(handle, &vfo, &record);
    CheckChannel(wrong, "VFO B", record, kVfoB);
    const struct {
        uint32_t number;
        Channel sent;
    } channels[] = {{0, kChannel0}, {89, kChannel89}};
    for (const auto &c : channels) {
        Ft990TransceiverRecord channel{};
        module.queryMemory(handle, c.number, &channel);
        CheckChannel(wrong, "channel " + std::to_string(c.number), channel, c.sent);
    }
}

SessionResult RunSession(const char *modulePath, const char *radio, bool isFt990) {
    SessionResult result;
    const auto sim = StartRadio(
        radio, isFt990 ? SeedLine("vfo a", kVfoA) + SeedLine("vfo b", kVfoB) +
                             SeedLine("memory 0", kChannel0) + SeedLine("memory 89", kChannel89)
                       : std::string("frequency 145000000 mode 4\n"));
    std::string error;
    const auto loaded = hostlib::DriverModule::Load(modulePath, hostlib::BindBy::Name, &error);
    if (!sim->Started() || !loaded) {
        fprintf(stderr, "%s: %s\n", radio,
                !sim->Started() ? sim->StartError().c_str() : error.c_str());
        return result;
    }
    const hostlib::EntryPoints &module = loaded->Entry();
    sim->AssignPort(kPort);

    Ft990TransceiverRecord ft990{};
    Ft736TransceiverRecord ft736{};
    void *record = isFt990 ? static_cast<void *>(&ft990) : static_cast<void *>(&ft736);
    RangeItem frequency{};
    uint32_t handle = 0;
    uint8_t vfo = 0;
    float readings[kPolls] = {};

    const auto start = std::chrono::steady_clock::now();
    if (module.open(&handle, kPort, record) != 1) {
        fprintf(stderr, "%s: KOVOpen failed with code %u\n", radio, module.getLastError());
        return result;
    }
    if (isFt990) {
        module.queryStatus(handle, &vfo, record);
        CheckStatus(module, handle, ft990, &result.wrong);
    }
    for (int i = 0; i < kSets; ++i) {
        frequency.Value = (isFt990 ? 14'000'000 : 144'000'000) + i * 1000;
        module.setData(handle, ITEM_FREQUENCY, &frequency);
    }
    for (float &reading : readings)
        reading = module.querySMeter(handle);
    module.close(handle);
    result.measured = Seconds(std::chrono::steady_clock::now() - start).count();
    result.ran = true;

    for (int i = 0; i < kPolls && result.wrong.empty(); ++i) {
        const int sent = kFirstReading + i * kReadingStep;
        if (readings[i] != static_cast<float>(sent * 0.7843))
            result.wrong = "S-meter poll " + std::to_string(i + 1) + " read " +
                           std::to_string(readings[i]) + " where the radio sent " +
                           std::to_string(sent);
    }
    return result;
}

// Every byte of the session on the wire, both ways, plus the fixed waits.
double Limit(bool isFt990) {
    const int opening = isFt990 ? 3 : 2;
    const int framesOut = opening + (isFt990 ? 1 : 0) + kSets + kPolls + 1;
    const int bytesIn = (isFt990 ? kStatusReplyBytes : 0) + kPolls * kSMeterReplyBytes;
    const double pauses = isFt990 ? (kStatusReplyBytes - 1) * kPaceStepSeconds : 0.0;
    const double tone = isFt990 ? kToneSeconds : 0.0; // kov_ft99 sounds one on close
    return (framesOut * kFrameBytes + bytesIn) * kByteSeconds + kSettleSeconds + tone + pauses;
}

} // namespace

int main(int argc, char **argv) {
    // The best of a few runs: the pseudo-terminal's scheduling noise only
    // ever adds time, never takes it away.
    const int runs = argc > 1 ? atoi(argv[1]) : 3;
    struct Case {
        const char *module;
        const char *path;
        const char *radio;
        bool isFt990;
    };
    const Case cases[] = {{"kov_ft99", KOV_FT99_MODULE_PATH, "ft990", true},
                          {"kov_ft73", KOV_FT73_MODULE_PATH, "ft736r", false}};
    printf("Each session: open, status download (kov_ft99), 20 frequency sets, 20 S-meter\n"
           "polls, close; both directions paced at 4800 bit/s; best of %d exact runs.\n",
           runs);
    printf("%-10s %12s %10s %8s\n", "session", "measured s", "limit s", "ratio");
    bool passed = true;
    for (const Case &c : cases) {
        SessionResult best;
        for (int run = 1; run <= runs; ++run) {
            const SessionResult r = RunSession(c.path, c.radio, c.isFt990);
            if (!r.ran) {
                printf("%-10s run %d could not be run\n", c.module, run);
                passed = false;
            } else if (!r.wrong.empty()) {
                printf("%-10s run %d FAILED: %s\n", c.module, run, r.wrong.c_str());
                passed = false;
            } else if (!best.ran || r.measured < best.measured) {
                best = r;
            }
        }
        if (!best.ran) {
            printf("%-10s no exact run\n", c.module);
            passed = false;
            continue;
        }
        const double limit = Limit(c.isFt990);
        const double ratio = best.measured / limit;
        printf("%-10s %12.3f %10.3f %8.3f%s\n", c.module, best.measured, limit, ratio,
               ratio <= kMaxRatio ? "" : "  over the limit");
        passed = passed && ratio <= kMaxRatio;
    }
    printf("limit: ratio <= %.2f\n", kMaxRatio);
    return passed ? 0 : 1;
}
