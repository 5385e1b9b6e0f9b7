/*
 * Plays a transceiver driver in memory, as an FT-990 or an FT-736R, and logs the calls made to it.
 * Three layers of state matter: radioVfos is what the radio holds, image_ what the last download
 * brought, and copies_ what queries answer from. Opening an FT-990 clears downloaded_, so the next
 * status query moves radioVfos through image_ into copies_; later ones only read copies_. Settings
 * go to both the copy and the radio for the current VFO. Tests steer failures, delays and damaged
 * downloads through counters, a queue and a callback.
 */
#include "tests/support/fake_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace fake {

namespace {

constexpr uint32_t kHandle = 7;
// Where the VFO's value lies in the raw record, so that CallQueryStatus can read the caller's
// choice without a typed record.
constexpr size_t kVfoValueOffset =
    offsetof(Ft990TransceiverRecord, Vfo) + offsetof(ShortItem, Value);

// The FT-990's record as its driver fills it: its bounds, and the values.
Ft990TransceiverRecord Ft990Record(const hostlib::ChannelFields &fields, int vfo) {
    Ft990TransceiverRecord record{};
    record.Filter = {KIND_OFFERED, 0, 4, 0};
    record.Frequency = {KIND_OFFERED, {}, 1, 0, 29999999, 0, 1, {}};
    record.Mode = {KIND_OFFERED, 0, 11, 0};
    record.Vfo = {KIND_OFFERED, 0, 2, vfo};
    record.Clarifier = {KIND_CLARIFIER, 2, {}, 9999, -9999, 0, 1, {}, 0, 0};
    hostlib::WriteChannelFields(fields, &record);
    return record;
}

// Carries frequency and mode only; filter and clarifier in fields are dropped.
Ft736TransceiverRecord Ft736Record(const hostlib::ChannelFields &fields) {
    Ft736TransceiverRecord record{};
    record.Frequency = {KIND_OFFERED, {}, 1, 0, 1299999999, fields.frequency, 1, {}};
    record.Mode = {KIND_OFFERED, 0, 6, fields.mode};
    return record;
}

} // namespace

FakeDriver::FakeDriver(Radio radio)
    : radio_(radio), moduleName_(radio == Radio::Ft990 ? "kov_ft99" : "kov_ft73"),
      radioName_(radio == Radio::Ft990 ? "Fake FT-990" : "Fake FT-736R") {
    // The two VFOs start on different frequencies, 14.195 MHz and 7.05 MHz, so an answer shows
    // which one it came from.
    radioVfos[0] = {14195000, 0, 0, 0, 1, 2};
    radioVfos[1] = {7050000, 0, 0, 0, 0, 0};
}

const hostlib::RecordLayout &FakeDriver::Layout() const {
    return radio_ == Radio::Ft990 ? hostlib::Ft990Layout() : hostlib::Ft736Layout();
}

std::string FakeDriver::RadioName() const { return radioName_; }

void FakeDriver::TakeNamesOf(const hostlib::DriverSession &module) {
    radioName_ = module.RadioName();
    strings = module.Strings();
}

// Whole names are compared, so counting "set" leaves out "set memory".
int FakeDriver::Count(const std::string &call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// at() throws for a code outside the table.
int32_t FakeDriver::LastSet(uint8_t code) const { return lastSet_.at(code); }

// EXPECT rather than ASSERT: a wrong call is recorded as a failure and then still carried out.
void FakeDriver::Expect(uint32_t handle) const {
    EXPECT_TRUE(open_) << "a call on a closed port";
    EXPECT_EQ(handle, kHandle);
}

hostlib::OpenResult FakeDriver::CallOpen(uint8_t, void *record) {
    calls.emplace_back("open");
    hostlib::OpenResult result;
    // Counts down, so a value of 2 fails two opens and lets the third through. A failed open
    // leaves the caller's record unwritten.
    if (opensToFail > 0) {
        --opensToFail;
        lastError_ = openError;
        result.error = openError;
        return result;
    }
    open_ = true;
    // Makes the next FT-990 status query a download. image_ and copies_ are not cleared for that
    // radio, so values from an earlier session survive the reopening.
    downloaded_ = false;
    current_ = 0;
    if (radio_ == Radio::Ft990) {
        const Ft990TransceiverRecord opened = Ft990Record({}, 0);
        std::memcpy(record, &opened, sizeof opened);
    } else {
        // The FT-736R's driver starts every open at 0 Hz.
        copies_[0] = {};
        const Ft736TransceiverRecord opened = Ft736Record({});
        std::memcpy(record, &opened, sizeof opened);
    }
    result.opened = true;
    result.handle = kHandle;
    return result;
}

uint32_t FakeDriver::CallClose(uint32_t handle) {
    Expect(handle);
    calls.emplace_back("close");
    open_ = false;
    return 1;
}

// Answers from the driver's copy without looking at radioVfos, so a frequency changed at the radio
// does not show here.
uint32_t FakeDriver::QueryFt736(void *record) {
    calls.emplace_back("status");
    const Ft736TransceiverRecord cached = Ft736Record(copies_[0]);
    std::memcpy(record, &cached, sizeof cached);
    return 1;
}

uint32_t FakeDriver::CallQueryStatus(uint32_t handle, uint8_t *vfo, void *record) {
    Expect(handle);
    if (radio_ == Radio::Ft736) return QueryFt736(record);
    if (!downloaded_) {
        // Set before the callback runs, so a status query made from inside it does not start a
        // second download.
        downloaded_ = true;
        calls.emplace_back("download");
        if (downloadTakes.count() > 0) std::this_thread::sleep_for(downloadTakes);
        // Runs before the queue and radioVfos are read, so a change it makes to either affects
        // this very download.
        if (duringDownload) duringDownload();
        const DownloadKind kind = downloads.empty() ? DownloadKind::Good : downloads.front();
        if (!downloads.empty()) downloads.pop_front();
        for (size_t i = 0; i < copies_.size(); ++i) {
            // A silent download keeps the old image: the values of the last one, or zeros after a
            // reload. A garbled one takes the radio's values but puts the frequency at 165165165,
            // far above the record's upper bound of 29999999.
            if (kind != DownloadKind::Silent) image_[i] = radioVfos[i];
            if (kind == DownloadKind::Garbled) image_[i].frequency = 165165165;
            copies_[i] = image_[i];
        }
        // The downloading query answers with the first VFO whatever the caller chose, and leaves
        // *vfo unwritten.
        const Ft990TransceiverRecord answer = Ft990Record(copies_[0], 0);
        std::memcpy(record, &answer, sizeof answer);
        return 1;
    }
    calls.emplace_back("status");
    // The record is input as well as output: its VFO value is read before the answer overwrites
    // it. 0 or 1 switches VFO; anything else, such as 2, keeps the current one.
    const uint8_t chosen = static_cast<const unsigned char *>(record)[kVfoValueOffset];
    if (chosen < 2) current_ = chosen;
    const Ft990TransceiverRecord answer = Ft990Record(copies_[current_], current_);
    std::memcpy(record, &answer, sizeof answer);
    *vfo = static_cast<uint8_t>(current_);
    return 1;
}

uint32_t FakeDriver::CallSetData(uint32_t handle, uint8_t code, const void *item) {
    Expect(handle);
    calls.emplace_back("set");
    int32_t value = 0;
    // The value's place depends on the item type, which the code decides; codes not named here are
    // read as a ShortItem.
    if (code == ITEM_FREQUENCY)
        std::memcpy(&value, static_cast<const unsigned char *>(item) + offsetof(RangeItem, Value),
                    sizeof value);
    else if (code == ITEM_CLARIFIER_A || code == ITEM_CLARIFIER_B)
        std::memcpy(&value, static_cast<const unsigned char *>(item) + offsetof(OffsetItem, Value),
                    sizeof value);
    else
        std::memcpy(&value, static_cast<const unsigned char *>(item) + offsetof(ShortItem, Value),
                    sizeof value);
    lastSet_.at(code) = value;
    // Five bytes of 11 bits at 4800 bits per second: 55,000,000 / 4800 gives 11458 microseconds.
    constexpr auto kFrame = std::chrono::microseconds(5 * 11 * 1'000'000 / 4800);
    // Frames queue on the wire: one set while another is still going out starts when that one
    // ends. Two set at the same moment on an idle line finish after 11458 and 22916 microseconds.
    wireIdle_ = std::max(wireIdle_, std::chrono::steady_clock::now()) + kFrame;
    frames.push_back({code, value, std::chrono::steady_clock::now(), wireIdle_});
    hostlib::ChannelFields &copy = copies_[static_cast<size_t>(current_)];
    hostlib::ChannelFields &tuned = radioVfos[static_cast<size_t>(current_)];
    // Changing the radio too means that a later download brings the setting back instead of
    // undoing it.
    for (hostlib::ChannelFields *fields : {&copy, &tuned}) {
        if (code == ITEM_FREQUENCY) fields->frequency = value;
        if (code == ITEM_MODE) fields->mode = value;
        if (code == ITEM_FILTER) fields->filter = value;
        if (code == ITEM_CLARIFIER_A || code == ITEM_CLARIFIER_B) fields->clarifier = value;
    }
    return 1;
}

// Like the FT-736R's driver: frequency and mode travel back, nothing else.
uint32_t FakeDriver::CallQueryData(uint32_t handle, uint8_t code, void *item) {
    Expect(handle);
    calls.emplace_back("query data");
    const hostlib::ChannelFields &copy = copies_[static_cast<size_t>(current_)];
    // Any other code leaves the caller's item as it was and still returns 1.
    if (code == ITEM_FREQUENCY) {
        RangeItem image{};
        image.Value = copy.frequency;
        std::memcpy(item, &image, sizeof image);
    } else if (code == ITEM_MODE) {
        ShortItem image{};
        image.Value = copy.mode;
        std::memcpy(item, &image, sizeof image);
    }
    return 1;
}

uint32_t FakeDriver::CallSetMemory(uint32_t handle, uint32_t channel, const void *record) {
    Expect(handle);
    calls.emplace_back("set memory");
    // Refused with 0, though the attempt is already in the log.
    if (radio_ == Radio::Ft736 || channel >= channels_.size()) return 0;
    Ft990TransceiverRecord carrier;
    std::memcpy(&carrier, record, sizeof carrier);
    channels_[channel] = hostlib::ReadChannelFields(carrier);
    return 1;
}

uint32_t FakeDriver::CallQueryMemory(uint32_t, uint32_t channel, void *record) {
    calls.emplace_back("query memory");
    if (radio_ == Radio::Ft736 || channel >= channels_.size()) return 0;
    // Apart from the channel's fields the record goes back zeroed, without the bounds a status
    // answer carries.
    Ft990TransceiverRecord carrier{};
    hostlib::WriteChannelFields(channels_[channel], &carrier);
    std::memcpy(record, &carrier, sizeof carrier);
    return 1;
}

float FakeDriver::CallQuerySMeter(uint32_t handle) {
    Expect(handle);
    calls.emplace_back("smeter");
    return smeterReading;
}

std::string FakeDriver::ReloadDriver() {
    EXPECT_FALSE(open_) << "reloaded with the port open";
    calls.emplace_back("reload");
    if (reloadsToFail > 0) {
        --reloadsToFail;
        return reloadError;
    }
    // Only the driver's memory is lost; radioVfos stays, so the next good download finds the radio
    // as it was tuned. A failed reload returns before this and keeps everything.
    image_ = {};
    copies_ = {};
    channels_ = {};
    lastError_ = 0;
    return {};
}

bool FakeDriver::LineIntact(uint32_t handle, const std::string &, std::string *why) const {
    Expect(handle);
    if (lineUp) return true;
    *why = lineWhy;
    return false;
}

// The moment the last queued frame ends, in nanoseconds on the steady clock; once that clock has
// passed it, the wire is idle.
int64_t FakeDriver::CallWireIdle(uint32_t handle) const {
    Expect(handle);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(wireIdle_.time_since_epoch())
        .count();
}

} // namespace fake
