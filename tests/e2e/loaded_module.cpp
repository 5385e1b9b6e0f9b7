/*
 * Lets the end-to-end tests call a driver as a host does and compare what it returns with what the
 * simulated radio holds. The constructor binds the entry points once, and the Set and Query
 * helpers then wrap one value in an item record and call through those pointers. ChannelOf and
 * StoreChannel translate between a transceiver record and a RadioChannel, and FixedContentOf uses
 * the latter to blank what the radio may change.
 */
#include "tests/e2e/loaded_module.h"

#include <sstream>

namespace e2e {

LoadedModule::LoadedModule(const char *path) {
    module_ = hostlib::DriverModule::Load(path, hostlib::BindBy::Name, &error_);
    // The pointers keep their nullptr initialisers here, so a test must check Loaded() before it
    // calls a helper.
    if (!module_) return;
    const hostlib::EntryPoints &entry = module_->Entry();
    GetDriverName = entry.getDriverName;
    Open = entry.open;
    Close = entry.close;
    QueryStatus = entry.queryStatus;
    QueryData = entry.queryData;
    SetData = entry.setData;
    QueryMemory = entry.queryMemory;
    SetMemory = entry.setMemory;
    QuerySMeter = entry.querySMeter;
    GetLastError = entry.getLastError;
}

uint32_t LoadedModule::SetFrequency(uint32_t handle, int32_t hertz) const {
    RangeItem item{};
    item.Value = hertz;
    return SetData(handle, ITEM_FREQUENCY, &item);
}

uint32_t LoadedModule::SetMode(uint32_t handle, int32_t mode) const {
    ShortItem item{};
    item.Value = mode;
    return SetData(handle, ITEM_MODE, &item);
}

uint32_t LoadedModule::SetFilter(uint32_t handle, int32_t filter) const {
    ShortItem item{};
    item.Value = filter;
    return SetData(handle, ITEM_FILTER, &item);
}

uint32_t LoadedModule::SetClarifier(uint32_t handle, uint8_t item, int32_t offset) const {
    OffsetItem clarifier{};
    clarifier.Value = offset;
    return SetData(handle, item, &clarifier);
}

int32_t LoadedModule::QueryFrequency(uint32_t handle) const {
    RangeItem item{};
    // A refused query marks the test failed but does not stop it; the return is then whatever
    // Value holds, 0 if the driver left the item alone.
    EXPECT_EQ(QueryData(handle, ITEM_FREQUENCY, &item), 1u);
    return item.Value;
}

int32_t LoadedModule::QueryMode(uint32_t handle) const {
    ShortItem item{};
    EXPECT_EQ(QueryData(handle, ITEM_MODE, &item), 1u);
    return item.Value;
}

RadioChannel ChannelOf(const Ft990TransceiverRecord &record) {
    // Positional: the order must stay that of RadioChannel's fields.
    return {record.Frequency.Value, record.Mode.Value,        record.Filter.Value,
            record.Clarifier.Value, record.Clarifier.SwitchA, record.Clarifier.SwitchB};
}

void StoreChannel(Ft990TransceiverRecord &record, const RadioChannel &channel) {
    record.Frequency.Value = static_cast<int32_t>(channel.frequency);
    record.Mode.Value = static_cast<int32_t>(channel.mode);
    record.Filter.Value = static_cast<int32_t>(channel.filter);
    record.Clarifier.Value = static_cast<int32_t>(channel.clarifier);
    record.Clarifier.SwitchA = static_cast<int32_t>(channel.switchA);
    record.Clarifier.SwitchB = static_cast<int32_t>(channel.switchB);
}

Ft990TransceiverRecord FixedContentOf(Ft990TransceiverRecord record) {
    // The record is a by-value copy, so the caller's own stays as it was.
    StoreChannel(record, RadioChannel{});
    record.Vfo.Value = 0;
    return record;
}

::testing::AssertionResult SameBytes(const void *actual, const void *expected, size_t size) {
    const auto *a = static_cast<const unsigned char *>(actual);
    const auto *e = static_cast<const unsigned char *>(expected);
    std::ostringstream differences;
    int count = 0;
    for (size_t i = 0; i < size; ++i) {
        if (a[i] == e[i]) continue;
        // Counts each difference but lists only the first 16: with 20 differing bytes the message
        // says 20 and shows 16.
        if (count++ < 16)
            differences << "\n  byte " << i << ": " << static_cast<int>(a[i]) << ", expected "
                        << static_cast<int>(e[i]);
    }
    // A size of 0 also ends here, as equal.
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << count << " of " << size << " bytes differ" << differences.str();
}

} // namespace e2e
