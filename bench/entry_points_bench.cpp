// Per-call cost of the entry points that do no I/O, through the real
// modules as a host loads them. The FT-990 answers its one status download
// from bytes queued on a pseudo-terminal beforehand, so every measured call
// runs on the cached state.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/hostlib/driver_module.h"

namespace {

// Has to agree with the KOV_COM42 variable set below, which ties this port number to the
// pseudo-terminal.
constexpr int kPort = 42;

// One module opened on its own pseudo-terminal. The constructor returns at the first step that
// fails and leaves ok false, which Measure tests before it calls anything.
struct OpenedRadio {
    std::unique_ptr<hostlib::DriverModule> loaded;
    hostlib::EntryPoints module;
    int master = -1;
    int slave = -1;
    uint32_t handle = 0;
    bool ok = false;
    Ft990TransceiverRecord ft990{};
    Ft736TransceiverRecord ft736{};

    OpenedRadio(const char *path, bool isFt990) {
        std::string error;
        loaded = hostlib::DriverModule::Load(path, hostlib::BindBy::Name, &error);
        if (!loaded || loaded->Entry().setStatus == nullptr) return;
        module = loaded->Entry();
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        // Must come before open, which gets only the port number. The last argument replaces an
        // older value, so the second radio opened gets its own terminal under the same number.
        setenv("KOV_COM42", name, 1);
        void *record = isFt990 ? static_cast<void *>(&ft990) : static_cast<void *>(&ft736);
        if (module.open(&handle, kPort, record) != 1) return;
        if (isFt990) {
            // 5 reply bytes and 93 blocks, all zero: the download completes at once.
            const std::vector<unsigned char> status(1493, 0);
            // Queued before queryStatus, because the download reads its reply within that call.
            // The size is 5 + 93 * 16 = 1493 bytes.
            if (write(master, status.data(), status.size()) != static_cast<ssize_t>(status.size()))
                return;
            uint8_t vfo = 0;
            // The first call after an open does the download and marks it done; later calls only
            // copy the cached record. The zero blocks leave VFO copy 0 current.
            module.queryStatus(handle, &vfo, &ft990);
        }
        ok = true;
    }
    // Members are destroyed after this body, so the module is still loaded while close runs.
    ~OpenedRadio() {
        if (ok) module.close(handle);
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
};

// Built on first use and shared by the FT-990 benchmarks, so the open and the download happen
// once, outside the timed loop.
OpenedRadio &Ft990() {
    static OpenedRadio radio(KOV_FT99_MODULE_PATH, true);
    return radio;
}

// Needs no queued bytes: this driver answers status queries from what the host last set.
OpenedRadio &Ft736() {
    static OpenedRadio radio(KOV_FT73_MODULE_PATH, false);
    return radio;
}

// Body is a template parameter, so the compiler can inline the lambda and add no indirect call of
// its own to the figure.
template <typename Body> void Measure(benchmark::State &state, OpenedRadio &radio, Body body) {
    if (!radio.ok) {
        state.SkipWithError("could not open the module on a pseudo-terminal");
        return;
    }
    for (auto _ : state)
        body(radio);
}

void BM_Ft990_GetDriverName(benchmark::State &state) {
    Measure(state, Ft990(),
            [](OpenedRadio &r) { benchmark::DoNotOptimize(r.module.getDriverName()); });
}
void BM_Ft990_GetLastError(benchmark::State &state) {
    Measure(state, Ft990(),
            [](OpenedRadio &r) { benchmark::DoNotOptimize(r.module.getLastError()); });
}
// The record handed in also selects the VFO by its Vfo value. ClobberMemory makes the compiler
// treat the record's bytes as read.
void BM_Ft990_QueryStatus(benchmark::State &state) {
    Measure(state, Ft990(), [](OpenedRadio &r) {
        uint8_t vfo = 0;
        benchmark::DoNotOptimize(r.module.queryStatus(r.handle, &vfo, &r.ft990));
        benchmark::ClobberMemory();
    });
}
void BM_Ft990_QueryDataFrequency(benchmark::State &state) {
    Measure(state, Ft990(), [](OpenedRadio &r) {
        RangeItem item{};
        benchmark::DoNotOptimize(r.module.queryData(r.handle, ITEM_FREQUENCY, &item));
        benchmark::ClobberMemory();
    });
}
// The item must be an OffsetItem, since the driver writes that whole shape for a clarifier code.
void BM_Ft990_QueryDataClarifier(benchmark::State &state) {
    Measure(state, Ft990(), [](OpenedRadio &r) {
        OffsetItem item{};
        benchmark::DoNotOptimize(r.module.queryData(r.handle, ITEM_CLARIFIER_A, &item));
        benchmark::ClobberMemory();
    });
}
// Here 42 is a memory channel, not the port.
void BM_Ft990_QueryMemory(benchmark::State &state) {
    Measure(state, Ft990(), [](OpenedRadio &r) {
        benchmark::DoNotOptimize(r.module.queryMemory(r.handle, 42, &r.ft990));
        benchmark::ClobberMemory();
    });
}
// The reported time covers three calls, not one.
void BM_Ft990_NoActionEntryPoints(benchmark::State &state) {
    Measure(state, Ft990(), [](OpenedRadio &r) {
        benchmark::DoNotOptimize(r.module.setStatus());
        benchmark::DoNotOptimize(r.module.setTimer());
        benchmark::DoNotOptimize(r.module.queryTimer());
    });
}
void BM_Ft736_QueryStatus(benchmark::State &state) {
    Measure(state, Ft736(), [](OpenedRadio &r) {
        uint8_t vfo = 0;
        benchmark::DoNotOptimize(r.module.queryStatus(r.handle, &vfo, &r.ft736));
        benchmark::ClobberMemory();
    });
}
void BM_Ft736_QueryDataFrequency(benchmark::State &state) {
    Measure(state, Ft736(), [](OpenedRadio &r) {
        RangeItem item{};
        benchmark::DoNotOptimize(r.module.queryData(r.handle, ITEM_FREQUENCY, &item));
        benchmark::ClobberMemory();
    });
}
// This driver returns 0 at once and leaves the record alone, so there is no written memory to keep
// alive.
void BM_Ft736_QueryMemory(benchmark::State &state) {
    Measure(state, Ft736(), [](OpenedRadio &r) {
        benchmark::DoNotOptimize(r.module.queryMemory(r.handle, 1, &r.ft736));
    });
}

} // namespace

// Benchmarks run in the order registered here by default, so this one triggers the FT-990's open.
BENCHMARK(BM_Ft990_GetDriverName);
BENCHMARK(BM_Ft990_GetLastError);
BENCHMARK(BM_Ft990_QueryStatus);
BENCHMARK(BM_Ft990_QueryDataFrequency);
BENCHMARK(BM_Ft990_QueryDataClarifier);
BENCHMARK(BM_Ft990_QueryMemory);
BENCHMARK(BM_Ft990_NoActionEntryPoints);
BENCHMARK(BM_Ft736_QueryStatus);
BENCHMARK(BM_Ft736_QueryDataFrequency);
BENCHMARK(BM_Ft736_QueryMemory);

BENCHMARK_MAIN();
