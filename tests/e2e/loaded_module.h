// A driver module as a host meets it: bound by name through the hosts' one
// binder, data items built the way the host builds them.
#ifndef KOV_TESTS_E2E_LOADED_MODULE_H
#define KOV_TESTS_E2E_LOADED_MODULE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "interface/kov_driver.h"
#include "tests/support/radiosim_process.h"
#include "tools/hostlib/driver_module.h"

namespace e2e {

// The simulated radio, as every process test has it.
using testsupport::RadioChannel;
using testsupport::RadioSimProcess;
using testsupport::RadioState;
using testsupport::TimedEvent;

class LoadedModule {
public:
    explicit LoadedModule(const char *path);
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    // True when the module loaded and every entry point below is bound.
    bool Loaded() const { return error_.empty(); }
    const std::string &Error() const { return error_; }

    KOVGetDriverNameFn GetDriverName = nullptr;
    KOVOpenFn Open = nullptr;
    KOVCloseFn Close = nullptr;
    KOVQueryStatusFn QueryStatus = nullptr;
    KOVQueryDataFn QueryData = nullptr;
    KOVSetDataFn SetData = nullptr;
    KOVQueryMemoryFn QueryMemory = nullptr;
    KOVSetMemoryFn SetMemory = nullptr;
    KOVQuerySMeterFn QuerySMeter = nullptr;
    KOVGetLastErrorFn GetLastError = nullptr;

    // KOVSetData with the data-item record of each item's shape.
    uint32_t SetFrequency(uint32_t handle, int32_t hertz) const;
    uint32_t SetMode(uint32_t handle, int32_t mode) const;
    uint32_t SetFilter(uint32_t handle, int32_t filter) const;
    uint32_t SetClarifier(uint32_t handle, uint8_t item, int32_t offset) const;
    // KOVQueryData's Value for each item.
    int32_t QueryFrequency(uint32_t handle) const;
    int32_t QueryMode(uint32_t handle) const;

private:
    std::unique_ptr<hostlib::DriverModule> module_;
    std::string error_;
};

// What S-meter reading r reads as on the host's side: r x 0.7843 in double
// precision, rounded once to float.
inline float SMeterValue(int reading) { return static_cast<float>(reading * 0.7843); }

// The six values that an FT-990 VFO copy or memory channel carries.
RadioChannel ChannelOf(const Ft990TransceiverRecord &record);
void StoreChannel(Ft990TransceiverRecord &record, const RadioChannel &channel);
// The record with those six values and the VFO choice cleared: what must
// stay the driver's fixed content whatever the radio sent.
Ft990TransceiverRecord FixedContentOf(Ft990TransceiverRecord record);

// Byte-for-byte equality, naming the offsets that differ.
::testing::AssertionResult SameBytes(const void *actual, const void *expected, size_t size);

template <typename Record>
::testing::AssertionResult SameRecord(const Record &actual, const Record &expected) {
    return SameBytes(&actual, &expected, sizeof(Record));
}

} // namespace e2e

#endif
