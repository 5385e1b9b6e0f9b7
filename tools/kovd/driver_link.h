// The driver module as the radio service's worker uses it: open, download,
// read the caches, set items, memory channels, S-meter, close, and a look at
// the line between calls. Only the worker thread calls it.
#ifndef KOVD_DRIVER_LINK_H
#define KOVD_DRIVER_LINK_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "interface/kov_driver.h"
#include "tools/hostlib/driver_module.h"
#include "tools/kovd/radio_state.h"

namespace kovd {

class DriverLink {
public:
    explicit DriverLink(std::unique_ptr<hostlib::DriverModule> module);
    ~DriverLink();
    DriverLink(const DriverLink &) = delete;
    DriverLink &operator=(const DriverLink &) = delete;

    const hostlib::DriverModule &Module() const { return *module_; }
    bool IsFt990() const { return ft990_; }
    std::string RadioName() const;
    ChoiceNames Names() const;

    struct OpenResult {
        bool ok = false;
        uint32_t lastError = 0;
    };
    // KOVOpen on COM<port>. A failed open that left a descriptor in the
    // handle is closed here, so retries leak nothing.
    OpenResult Open(int port);
    bool IsOpen() const { return open_; }

    // The record's fixed content, known once an open succeeded.
    RadioBounds Bounds() const;

    // FT-990: the status download (the first KOVQueryStatus after an open),
    // then both VFO copies and every memory channel. Leaves VFO `keepVfo`
    // selected. FT-736R: its one cached record.
    void Download(int keepVfo);

    // FT-990: "" when both VFO copies of the download are believable, else
    // what is wrong. Other radios download nothing: always "".
    std::string CheckDownload();

    // The driver's cached values.
    VfoState ReadVfo(int vfo);
    int SelectedVfo() const { return selectedVfo_; }
    void SelectVfo(int vfo);
    MemoryChannel ReadMemory(int channel);

    void SetFrequency(int32_t hertz);
    void SetMode(int32_t mode);
    void SetFilter(int32_t filter);
    void SetClarifier(int32_t offset);
    void WriteMemory(int channel, const MemoryChannel &values);
    float ReadSMeter();

    // KOVClose. Returns the driver's result and last error.
    OpenResult Close();

    // False when the port's descriptor hung up or the device path is gone.
    // Sets *why to say which.
    bool LineAlive(const std::string &devicePath, std::string *why) const;

    uint32_t LastError() const;

private:
    VfoState CurrentFromCache();

    std::unique_ptr<hostlib::DriverModule> module_;
    bool ft990_ = false;
    bool open_ = false;
    uint32_t handle_ = 0;
    int selectedVfo_ = 0;
    // The host's record, sized for either module.
    alignas(8) unsigned char record_[KOV_FT736_RECORD_SIZE] = {};
    alignas(8) unsigned char fixed_[KOV_FT736_RECORD_SIZE] = {};
};

} // namespace kovd

#endif
