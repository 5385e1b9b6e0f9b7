// One session with a driver module, as every host keeps it: the port's
// handle, the host's transceiver record, typed calls on its items, the
// FT-990's status download with the rule for a download that cannot be
// believed, memory channels, and the S-meter on its scale.
//
// The session reaches the module only through its private Call... functions,
// one for each KOV entry point, as a driver reaches the platform only through
// its Dos... calls: ModuleSession makes them over a loaded module, and a test
// makes them over a fake driver.
#ifndef KOV_HOSTLIB_DRIVER_SESSION_H
#define KOV_HOSTLIB_DRIVER_SESSION_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "interface/kov_driver.h"
#include "tools/hostlib/driver_module.h"
#include "tools/hostlib/record_bounds.h"
#include "tools/hostlib/record_layout.h"
#include "tools/hostlib/smeter_scale.h"
#include "tools/hostlib/string_tables.h"

namespace hostlib {

// The FT-990 sends its status as 1,493 bytes of 11 bits at 4800 bit/s, with
// the 5 ms pause its driver asks for after each byte: about 11 s.
constexpr int kFt990StatusBytes = 1493;
constexpr std::chrono::milliseconds kFt990DownloadTime =
    std::chrono::milliseconds(kFt990StatusBytes * 11 * 1000 / 4800) +
    kFt990StatusBytes * std::chrono::milliseconds(5);

// KOVClose's result and KOVGetLastError right after it.
struct CloseResult {
    bool closed = false;
    uint32_t error = 0;
};

struct StatusAnswer {
    uint32_t result = 0;        // what KOVQueryStatus returned
    std::optional<uint8_t> vfo; // the VFO byte, when the call wrote it
    bool downloaded = false;    // this call downloaded the FT-990's status
    std::chrono::duration<double> took{0};
};

// KOVQueryData on one item. `answered` is false when the driver left the
// item untouched: the module does not serve it.
struct ItemAnswer {
    uint32_t result = 0;
    bool answered = false;
    int32_t value = 0;
    int32_t switchA = 0; // the clarifier's switches
    int32_t switchB = 0;
};

struct SMeterReading {
    float reading = 0; // the module's reading, 0..200
    int raw = 0;       // the radio's byte, 0..255
    double dbOverS9 = 0;
};

// How a host takes part in the rule for an implausible download.
struct RetryHooks {
    // The first download was not believable: the port is about to reopen.
    std::function<void(const std::string &why)> reopening;
    // Downloads again on the reopened port, the host's way.
    std::function<void()> download;
    // When set, makes the driver fresh (Reload) before the port reopens:
    // "" or why it could not.
    std::function<std::string()> reload;
};

struct DownloadVerdict {
    enum class Outcome { Trusted, ReopenFailed, Distrusted };
    Outcome outcome = Outcome::Trusted;
    // Distrusted: what the second download got wrong; ReopenFailed: why the
    // driver could not be made fresh, when that was the step that failed.
    std::string why;
    uint32_t openError = 0; // ReopenFailed: KOVOpen's error
};

class DriverSession {
public:
    virtual ~DriverSession() = default;
    DriverSession(const DriverSession &) = delete;
    DriverSession &operator=(const DriverSession &) = delete;

    // ---- The module.
    virtual const RecordLayout &Layout() const = 0;
    virtual const std::string &ModuleName() const = 0;
    virtual std::string RadioName() const = 0; // KOVGetDriverName, "" for none
    virtual const StringTables &Strings() const = 0;
    bool IsFt990() const { return &Layout() == &Ft990Layout(); }
    ChoiceNames Names() const;

    // ---- The port.
    // KOVOpen on COM<port> into a cleared record. A failed open that left a
    // descriptor in the handle is closed, so that retries leak nothing.
    OpenResult Open(int port);
    // KOVClose; the handle is spent either way. Nothing when not open.
    CloseResult Close();
    bool IsOpen() const { return open_; }
    int Port() const { return port_; }
    // Gives the driver the state it had when it was loaded, while the port
    // is closed: the drivers keep what earlier opens left (the FT-990's
    // status image: a download overwrites only the bytes that arrive), and
    // only a fresh driver reads a radio that does not answer as silent.
    // "" when done, else why not.
    std::string Reload();
    // False when the port is not open, its line hung up, or devicePath
    // (when given) is gone; *why says which.
    bool LineAlive(const std::string &devicePath, std::string *why) const;
    // The descriptor of the open line, whose hang-up and error a host may
    // wait for; -1 when the port is not open or its line is no descriptor.
    int LineDescriptor() const { return open_ ? LineFd(handle_) : -1; }
    uint32_t LastError() const { return CallGetLastError(); }
    // When every byte written to the port so far has left the wire, by the
    // platform's clock of the line; nullopt when the port is closed or the
    // clock unknown.
    std::optional<std::chrono::steady_clock::time_point> WireIdleAt() const;

    // ---- The host's record, as the last call left it.
    std::span<const unsigned char> Record() const { return {record_, Layout().size}; }
    // Known once an open succeeded.
    RecordBounds Bounds() const;
    // The values of the VFO the record holds (frequency and mode only on
    // the FT-736R).
    ChannelFields Current() const;

    // ---- The status.
    // True when the next KOVQueryStatus downloads the FT-990's status: the
    // first after an open.
    bool NextQueryDownloads() const;
    // KOVQueryStatus, with `vfo` written into the FT-990 record's VFO choice
    // first. A download leaves the VFO byte unwritten and starts on VFO A.
    StatusAnswer QueryStatus(std::optional<int32_t> vfo = std::nullopt);
    // The download (FT-990), or the one cached record (FT-736R); the FT-990
    // ends on VFO keepVfo.
    void Download(int keepVfo);
    void SelectVfo(int vfo);
    int SelectedVfo() const { return selectedVfo_; }
    // Reads one VFO's copy and selects the one in use again.
    ChannelFields ReadVfo(int vfo);

    // "" when the record's values lie within its own bounds, else every
    // value out of place. Only the FT-990 is checked.
    std::string RecordProblem() const;
    // FT-990: "" when both VFO copies of the download are believable, else
    // what is wrong; a VFO at 0 Hz means the radio did not answer.
    std::string DownloadProblem();
    // The rule for a download that cannot be believed: one more open and
    // download, and if that is no better, the port is closed.
    DownloadVerdict TrustDownload(const std::function<std::string()> &problem,
                                  const RetryHooks &hooks);

    // ---- Items, memory, S-meter.
    // KOVSetData with the item shaped as the code's item is (frequency,
    // mode, filter, clarifier A or B).
    uint32_t SetItem(uint8_t code, int32_t value);
    ItemAnswer QueryItem(uint8_t code);
    // KOVQueryMemory; the fields are set when it returns 1.
    uint32_t ReadMemory(int channel, ChannelFields *fields);
    // KOVSetMemory with a copy of the host's record carrying the fields.
    uint32_t WriteMemory(int channel, const ChannelFields &fields);

    void SetSMeterScale(const SMeterScale &scale) { scale_ = scale; }
    const SMeterScale &Scale() const { return scale_; }
    SMeterReading ReadSMeter();

protected:
    DriverSession() = default;

private:
    // The entry points, on the session's handle and record.
    virtual OpenResult CallOpen(uint8_t port, void *record) = 0;
    virtual uint32_t CallClose(uint32_t handle) = 0;
    virtual uint32_t CallQueryStatus(uint32_t handle, uint8_t *vfo, void *record) = 0;
    virtual uint32_t CallSetData(uint32_t handle, uint8_t code, const void *item) = 0;
    virtual uint32_t CallQueryData(uint32_t handle, uint8_t code, void *item) = 0;
    virtual uint32_t CallSetMemory(uint32_t handle, uint32_t channel, const void *record) = 0;
    virtual uint32_t CallQueryMemory(uint32_t handle, uint32_t channel, void *record) = 0;
    virtual float CallQuerySMeter(uint32_t handle) = 0;
    virtual uint32_t CallGetLastError() const = 0;
    // The platform's wire clock for the handle in CLOCK_MONOTONIC ns, -1
    // when it has none.
    virtual int64_t CallWireIdle(uint32_t /*handle*/) const { return -1; }
    // The driver as at load; "" or why it could not be.
    virtual std::string ReloadDriver() = 0;
    // The line behind an open handle: false, and *why, when it is gone.
    virtual bool LineIntact(uint32_t handle, const std::string &devicePath,
                            std::string *why) const = 0;
    // The descriptor behind an open handle; -1 when there is none to wait on.
    virtual int LineFd(uint32_t /*handle*/) const { return -1; }

    // Sized and aligned for either module's record.
    alignas(8) unsigned char record_[KOV_FT736_RECORD_SIZE] = {};
    // The record as KOVOpen left it: the bounds.
    alignas(8) unsigned char opened_[KOV_FT736_RECORD_SIZE] = {};
    uint32_t handle_ = 0;
    bool open_ = false;
    int port_ = 0;
    bool statusQueried_ = false; // KOVQueryStatus called since the open
    int selectedVfo_ = 0;
    SMeterScale scale_;
};

} // namespace hostlib

#endif
