// A fixed session of each module against radiosim, whose replies are paced
// at the true wire speed: open, status download (kov_ft99), 20 frequency
// sets, 20 S-meter polls, close. Prints the measured time next to what the
// wire itself needs for the bytes the session waits for plus the fixed waits
// (settle delay, tones, the radio's pacing pauses); the driver's own
// overhead is the difference. The driver's own frames cost it no wire time:
// its writes return once the bytes are queued, on a serial port as on the
// pseudo-terminal, so only the radio's reply bytes are waited for.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tools/hostlib/driver_module.h"

extern char **environ;

namespace {

using Seconds = std::chrono::duration<double>;

constexpr double kMaxRatio = 1.05;
constexpr int kPort = 7;
constexpr int kSets = 20;
constexpr int kPolls = 20;
constexpr int kStatusReplyBytes = 1493;
constexpr int kSMeterReplyBytes = 5;
constexpr double kByteSeconds = 11.0 / 4800.0; // start, 8 data, 2 stop bits
constexpr double kSettleSeconds = 0.100;
constexpr double kToneSeconds = 0.100;
constexpr double kPaceStepSeconds = 0.005; // the FT-990 is asked for one step

struct Radiosim {
    pid_t pid = -1;
    std::string device;

    explicit Radiosim(const char *radio) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> words = {RADIOSIM_PATH, "--radio",   radio, "--paced",
                                          "--quiet",     "--timeout", "120"};
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const int spawned =
            posix_spawn(&pid, RADIOSIM_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            pid = -1;
            close(out[0]);
            return;
        }
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            device += c;
        close(out[0]);
    }
    ~Radiosim() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct SessionResult {
    bool ok = false;
    double measured = 0;
    double wire = 0;
};

SessionResult RunSession(const char *modulePath, const char *radio, bool isFt990) {
    SessionResult result;
    Radiosim sim(radio);
    std::string error;
    const auto loaded = hostlib::DriverModule::Load(modulePath, hostlib::BindBy::Name, &error);
    if (sim.device.empty() || !loaded) {
        fprintf(stderr, "%s: %s\n", radio,
                sim.device.empty() ? "radiosim gave no device" : error.c_str());
        return result;
    }
    const hostlib::EntryPoints &module = loaded->Entry();
    setenv(("KOV_COM" + std::to_string(kPort)).c_str(), sim.device.c_str(), 1);

    Ft990TransceiverRecord ft990{};
    Ft736TransceiverRecord ft736{};
    void *record = isFt990 ? static_cast<void *>(&ft990) : static_cast<void *>(&ft736);
    RangeItem frequency{};
    uint32_t handle = 0;
    uint8_t vfo = 0;
    float reading = 0;

    const auto start = std::chrono::steady_clock::now();
    if (module.open(&handle, kPort, record) != 1) {
        fprintf(stderr, "%s: KOVOpen failed with code %u\n", radio, module.getLastError());
        return result;
    }
    if (isFt990) module.queryStatus(handle, &vfo, record);
    for (int i = 0; i < kSets; ++i) {
        frequency.Value = (isFt990 ? 14'000'000 : 144'000'000) + i * 1000;
        module.setData(handle, ITEM_FREQUENCY, &frequency);
    }
    for (int i = 0; i < kPolls; ++i)
        reading += module.querySMeter(handle);
    module.close(handle);
    result.measured = Seconds(std::chrono::steady_clock::now() - start).count();

    const int statusReplies = isFt990 ? 1 : 0;
    const int bytesIn = statusReplies * kStatusReplyBytes + kPolls * kSMeterReplyBytes;
    const double pauses = statusReplies * (kStatusReplyBytes - 1) * kPaceStepSeconds;
    const double tones = isFt990 ? kToneSeconds : 0.0; // kov_ft99 sounds one tone on close
    result.wire = bytesIn * kByteSeconds + kSettleSeconds + tones + pauses;
    result.ok = reading > 0; // the radio answered the polls
    return result;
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
    printf("Each session: open, %s20 frequency sets, 20 S-meter polls, close; best of %d.\n",
           "status download (kov_ft99), ", runs);
    printf("%-10s %12s %16s %8s\n", "session", "measured s", "wire+waits s", "ratio");
    bool withinLimit = true;
    for (const Case &c : cases) {
        SessionResult best;
        for (int run = 0; run < runs; ++run) {
            const SessionResult r = RunSession(c.path, c.radio, c.isFt990);
            if (r.ok && (!best.ok || r.measured < best.measured)) best = r;
        }
        if (!best.ok) {
            printf("%-10s session failed\n", c.module);
            withinLimit = false;
            continue;
        }
        const double ratio = best.measured / best.wire;
        printf("%-10s %12.3f %16.3f %8.3f%s\n", c.module, best.measured, best.wire, ratio,
               ratio <= kMaxRatio ? "" : "  over the limit");
        withinLimit = withinLimit && ratio <= kMaxRatio;
    }
    printf("limit: ratio <= %.2f\n", kMaxRatio);
    return withinLimit ? 0 : 1;
}
