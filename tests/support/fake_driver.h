// A driver session over a fake FT-990 or FT-736R driver, for tests of what a
// host decides without a module or a line: it answers the entry points the
// way the drivers do, brings back a chosen kind of status download, fails
// opens on request, loses its line on request, and records every call.
#ifndef KOV_TESTS_FAKE_DRIVER_H
#define KOV_TESTS_FAKE_DRIVER_H

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tools/hostlib/driver_session.h"

namespace fake {

// What a status download brings back. As in the FT-990's driver, only
// arriving bytes overwrite its status image: after a silent download the
// driver maps what the image held before, which is 0 only in a fresh driver.
enum class DownloadKind {
    Good,    // the radio's VFOs
    Silent,  // nothing: the image stays as it was
    Garbled, // a frequency no FT-990 shows
};

class FakeDriver final : public hostlib::DriverSession {
public:
    enum class Radio { Ft990, Ft736 };
    explicit FakeDriver(Radio radio = Radio::Ft990);

    // ---- The radio and its line, as the test sets them.
    // What the radio is tuned to, per VFO (the FT-736R has one).
    std::array<hostlib::ChannelFields, 2> radioVfos{};
    // The downloads to come, in order; Good once they run out.
    std::deque<DownloadKind> downloads;
    // How long the FT-990's status download holds the driver.
    std::chrono::milliseconds downloadTakes{0};
    // Called on the caller's (the worker's) thread within each FT-990
    // status download, after downloadTakes: a test may hold the download
    // here until it has seen what happens meanwhile.
    std::function<void()> duringDownload;
    // KOVOpen fails this many times, with this error.
    int opensToFail = 0;
    // Reload fails this many times, saying this.
    int reloadsToFail = 0;
    std::string reloadError = "cannot load module kov_ft99.so: no such file";
    uint32_t openError = 110;
    // While false, the line is gone for the reason given.
    bool lineUp = true;
    std::string lineWhy = "the line hung up";
    // The descriptor the line is said to be, for a host that waits for its
    // hang-up (a pseudo-terminal of the test's); -1: none.
    int lineFd = -1;
    float smeterReading = 78.43f;
    // The module's string tables: none unless the test gives some.
    hostlib::StringTables strings;

    // The frames KOVSetData wrote, each 5 bytes of 11 bits at 4800 bit/s
    // after those before it: the item, its value, and when its last byte
    // had crossed the wire (the clock WireIdleAt reports).
    struct FrameOnWire {
        uint8_t code = 0;
        int32_t value = 0;
        std::chrono::steady_clock::time_point written{};
        std::chrono::steady_clock::time_point crossed{};
    };
    std::vector<FrameOnWire> frames;

    // ---- What the session did: one word per entry point called
    // ("open", "download", "status", "set", "close", ...), and "reload".
    std::vector<std::string> calls;
    int Count(const std::string &call) const;
    // The value of the last KOVSetData per item code.
    int32_t LastSet(uint8_t code) const;
    // What the FT-990 holds in a memory channel.
    const hostlib::ChannelFields &Memory(int channel) const {
        return channels_.at(static_cast<size_t>(channel));
    }

    void StoreMemory(int channel, const hostlib::ChannelFields &fields) {
        channels_.at(static_cast<size_t>(channel)) = fields;
    }

    // The radio's name and the string tables (its choices' names) that a
    // real module tells, for tests whose answers show them; before the
    // session's host reads them.
    void TakeNamesOf(const hostlib::DriverSession &module);

    const hostlib::RecordLayout &Layout() const override;
    const std::string &ModuleName() const override { return moduleName_; }
    std::string RadioName() const override;
    const hostlib::StringTables &Strings() const override { return strings; }

private:
    hostlib::OpenResult CallOpen(uint8_t port, void *record) override;
    uint32_t CallClose(uint32_t handle) override;
    uint32_t CallQueryStatus(uint32_t handle, uint8_t *vfo, void *record) override;
    uint32_t CallSetData(uint32_t handle, uint8_t code, const void *item) override;
    uint32_t CallQueryData(uint32_t handle, uint8_t code, void *item) override;
    uint32_t CallSetMemory(uint32_t handle, uint32_t channel, const void *record) override;
    uint32_t CallQueryMemory(uint32_t handle, uint32_t channel, void *record) override;
    float CallQuerySMeter(uint32_t handle) override;
    uint32_t CallGetLastError() const override { return lastError_; }
    int64_t CallWireIdle(uint32_t handle) const override;
    std::string ReloadDriver() override;
    bool LineIntact(uint32_t handle, const std::string &devicePath,
                    std::string *why) const override;
    int LineFd(uint32_t) const override { return lineFd; }

    void Expect(uint32_t handle) const;
    uint32_t QueryFt736(void *record);

    Radio radio_;
    std::string moduleName_;
    std::string radioName_;
    uint32_t lastError_ = 0;
    bool open_ = false;
    bool downloaded_ = false;
    int current_ = 0;
    // The VFO blocks of the status image, as downloads left them.
    std::array<hostlib::ChannelFields, 2> image_{};
    // The driver's copies of the VFOs, mapped from the image.
    std::array<hostlib::ChannelFields, 2> copies_{};
    std::array<hostlib::ChannelFields, hostlib::kFt990MemoryChannels> channels_{};
    std::array<int32_t, 32> lastSet_{};
    std::chrono::steady_clock::time_point wireIdle_{};
};

} // namespace fake

#endif
