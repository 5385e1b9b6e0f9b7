// What the browser panel needs from the radio: a snapshot of the radio's
// state readable on the loop thread, commands queued to the radio, a change
// feed and an S-meter interest. kovd's radio service is adapted to it; the
// tests put a fake behind it.
#ifndef KOVD_HTTP_PANEL_BACKEND_H
#define KOVD_HTTP_PANEL_BACKEND_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/kovd/radio_state.h"
#include "tools/kovd/tuning_range.h"

namespace kovd::http {

// One VFO or memory channel.
struct PanelChannel {
    int64_t frequency = 0;
    int32_t mode = 0;
    int32_t filter = 0;
    int32_t clarifier = 0;
    bool switchA = false;
    bool switchB = false;
    bool operator==(const PanelChannel &) const = default;
};

// An S-unit or dB mark of the meter, placed at the module reading where the
// calibration reaches it.
struct MeterMark {
    std::string label;
    double reading = 0;
};

// The transmitter as kovd keys it: the PTT line (empty without --ptt),
// whether it is keyed now, and the split kovd makes at keying.
struct PanelTransmit {
    std::string line;
    bool keyed = false;
    bool split = false;
    int64_t txFrequency = 0; // 0: none stored
};

struct PanelSnapshot {
    uint64_t version = 0;
    std::string module; // module name, e.g. kov_ft99
    std::string radio;  // e.g. FT-990
    std::string device;

    LinkPhase phase = LinkPhase::Opening; // the core's, spelt by LinkPhaseName
    std::string status;                   // the state in words ("waiting for ... to appear")
    // Downloading: when it began and how long it should take, so that a page
    // can show progress (milliseconds; start on the system clock).
    int64_t downloadStartMs = 0;
    int64_t downloadExpectedMs = 0;
    uint32_t lastError = 0;
    std::string lastErrorMeaning;
    // The values are from before a lost line, until the next download.
    bool valuesStale = false;

    int currentVfo = 0;
    // The VFO selected on the radio itself, which every set reaches; the
    // other is as the last download read it (radio_vfo.h).
    int radioVfo = 0;
    std::vector<PanelChannel> vfos;     // two on the FT-990, one on the FT-736R
    std::vector<PanelChannel> memories; // 90 on the FT-990, none on the FT-736R

    bool hasFilter = false;
    bool hasClarifier = false;
    int64_t frequencyLow = 0; // the record's bounds
    int64_t frequencyHigh = 0;
    std::vector<TuningBand> tuning; // what the radio tunes (tuning_range.h)
    int32_t clarifierLow = 0;
    int32_t clarifierHigh = 0;
    std::vector<std::string> modeNames;
    std::vector<std::string> filterNames;
    std::vector<std::string> vfoNames;

    // The latest S-meter reading (0..200) and its dB relative to S9, with
    // the time it was taken (system clock, ms); none before the first.
    std::optional<double> smeterReading;
    double smeterDb = 0;
    std::string smeterText; // "S7", "S9+20"
    int64_t smeterTimeMs = 0;
    double smeterFullScale = 200;
    std::vector<MeterMark> meterMarks;

    PanelTransmit transmit;
};

struct PanelCommand {
    enum class Kind {
        SetFrequency,
        SetMode,
        SetFilter,
        SetClarifier,
        SelectVfo,
        MemoryWrite,  // channel <- values
        MemoryRecall, // current VFO <- channel
        Refresh,
        SetPtt // value 1 keys, 0 releases, for `client`
    };
    Kind kind = Kind::Refresh;
    int64_t value = 0; // frequency, mode, filter, clarifier or VFO number
    int channel = 0;
    PanelChannel values; // MemoryWrite
    uint64_t client = 0; // SetPtt: the stream that asks
    bool operator==(const PanelCommand &) const = default;
};

struct PanelReply {
    bool ok = true;
    int status = 200; // HTTP status to answer with
    std::string message;
};

class PanelBackend {
public:
    virtual ~PanelBackend() = default;

    // The radio as it is now. Called on the loop thread.
    virtual PanelSnapshot Snapshot() const = 0;

    // Queues a command; `done` runs later on the loop thread.
    virtual void Submit(const PanelCommand &command, std::function<void(PanelReply)> done) = 0;

    // `changed` runs on the loop thread after every change, until the
    // returned handle is dropped.
    virtual std::shared_ptr<void> Subscribe(std::function<void()> changed) = 0;

    // The S-meter is polled while any returned handle is alive.
    virtual std::shared_ptr<void> WantSMeter() = 0;

    // A stream is a client of the radio: its PTT commands carry its id, and
    // its leaving releases a transmitter it keyed.
    virtual uint64_t NewClient() = 0;
    virtual void ClientLeft(uint64_t client) = 0;
};

} // namespace kovd::http

#endif
