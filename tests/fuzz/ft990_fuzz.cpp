// kov_ft99 through its entry points over the platform fake: the input is the
// radio's status reply (any length, reads cut anywhere), then a run of host
// calls with fuzzed item codes, channels and values.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ft990/ft990_state.h"
#include "interface/driver_state.h"
#include "interface/kov_driver.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_platform.h"

namespace {

// A complete reply is a 5-byte head followed by the status blocks; Download skips the same 5 bytes
// when it compares the image.
constexpr size_t kStatusReplySize = 5 + STATUS_BLOCK_COUNT * sizeof(StatusBlock);
constexpr int kDownloadReads = 1 + STATUS_BLOCK_COUNT; // reply head, then one per block
constexpr int kMaxCalls = 64;

using Record = uint8_t[KOV_FT990_RECORD_SIZE];

int32_t Field(const void *bytes, size_t offset) {
    int32_t value;
    memcpy(&value, static_cast<const uint8_t *>(bytes) + offset, sizeof value);
    return value;
}

void PutField(void *bytes, size_t offset, int32_t value) {
    memcpy(static_cast<uint8_t *>(bytes) + offset, &value, sizeof value);
}

constexpr size_t kVfoValue = offsetof(Ft990TransceiverRecord, Vfo) + offsetof(ShortItem, Value);

// Puts the driver's globals back to their starting values. They outlive an input, so without this
// a failure might not reproduce from its own bytes.
void ResetModule() {
    LastError = 0;
    StatusDownloaded = 0;
    memset(VfoRecords, 0, sizeof VfoRecords);
    CurrentVfo = 0;
    memset(StatusImage, 0, sizeof StatusImage);
}

// The codes the driver acts on. SetAndQueryItem expects any other code to be accepted without
// effect.
bool Served(uint8_t code) {
    return code == ITEM_FILTER || code == ITEM_FREQUENCY || code == ITEM_MODE ||
           code == ITEM_CLARIFIER_A || code == ITEM_CLARIFIER_B;
}

size_t ItemSize(uint8_t code) {
    if (code == ITEM_FREQUENCY) return sizeof(RangeItem);
    if (code == ITEM_CLARIFIER_A || code == ITEM_CLARIFIER_B) return sizeof(OffsetItem);
    return sizeof(ShortItem);
}

// Must choose the same item type as ItemSize for each code, because the byte checks combine the
// two. Unserved codes fall through to the short layout.
size_t ValueOffset(uint8_t code) {
    if (code == ITEM_FREQUENCY) return offsetof(RangeItem, Value);
    if (code == ITEM_CLARIFIER_A || code == ITEM_CLARIFIER_B) return offsetof(OffsetItem, Value);
    return offsetof(ShortItem, Value);
}

// The host record lives as long as the session, since QueryStatus passes its VFO choice to the
// driver in it.
struct Session {
    uint32_t handle = 0;
    Record host{};
};

void Open(Session &session) {
    FUZZ_CHECK(KOVOpen(&session.handle, 1, session.host) == 1);
    FUZZ_CHECK(session.handle == fake::kHandle);
    FUZZ_CHECK(KOVGetLastError() == 0);
}

// Must follow an Open, while StatusDownloaded is still 0: that is when a status query reads the
// radio's reply. Later queries go through QueryStatus, which expects no traffic.
void Download(Session &session, FuzzedDataProvider &input) {
    // Up to 8 bytes more than a full reply, so some may stay on the line for later calls; fewer
    // bytes give a truncated download.
    const std::vector<uint8_t> reply =
        input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, kStatusReplySize + 8));
    const bool lineWasEmpty = fake::LineBytesLeft() + fake::WaitingBytesLeft() == 0;
    const int readsBefore = fake::CallCount(fake::Service::Read);
    const int cuts = input.ConsumeIntegralInRange(0, 3);
    // Cuts may hit the same read twice. Any cut at all switches off the image comparison below,
    // even one that happens to lose nothing.
    for (int i = 0; i < cuts; ++i) {
        const int nth = readsBefore + input.ConsumeIntegralInRange(1, kDownloadReads);
        fake::LimitRead(nth, input.ConsumeIntegralInRange<uint32_t>(0, 15));
    }
    fake::AnswerOpcode(0x10, reply, true);
    uint8_t vfo = 0xEE;
    FUZZ_CHECK(KOVQueryStatus(session.handle, &vfo, session.host) == 1);
    FUZZ_CHECK(vfo == 0xEE); // not written by the download
    // The number of reads is fixed: short or missing data must neither end the download early nor
    // cause retries.
    FUZZ_CHECK(fake::CallCount(fake::Service::Read) - readsBefore == kDownloadReads);
    FUZZ_CHECK(CurrentVfo == 0);
    // Each record carries its own index even after a damaged reply, so the VFO number cannot come
    // from the radio's bytes.
    for (int v = 0; v < VFO_COUNT; ++v)
        FUZZ_CHECK(VfoRecords[v].Vfo.Value == v);
    // The image is predictable only if a full reply arrived on an empty line with no cut.
    if (lineWasEmpty && cuts == 0 && reply.size() >= kStatusReplySize)
        FUZZ_CHECK(memcmp(StatusImage, reply.data() + 5, sizeof StatusImage) == 0);
    FUZZ_CHECK(KOVGetLastError() == 0);
}

// Selects a VFO through the host record and expects the driver to write the selected number to
// both outputs.
void QueryStatus(Session &session, FuzzedDataProvider &input) {
    const int32_t choice = input.ConsumeIntegral<int32_t>();
    PutField(session.host, kVfoValue, choice);
    const int callsBefore = fake::CallCount(fake::Service::Write);
    uint8_t vfo = 0xEE;
    FUZZ_CHECK(KOVQueryStatus(session.handle, &vfo, session.host) == 1);
    FUZZ_CHECK(vfo == 0 || vfo == 1);
    FUZZ_CHECK(Field(session.host, kVfoValue) == vfo);
    // Only the low byte of the choice counts: 0x101 selects VFO 1 and -256 selects VFO 0. For a
    // low byte that names no VFO, the result just has to be 0 or 1.
    if ((choice & 0xFF) < VFO_COUNT) FUZZ_CHECK(vfo == (choice & 0xFF));
    // The answer comes from what was downloaded; nothing is sent to the radio.
    FUZZ_CHECK(fake::CallCount(fake::Service::Write) == callsBefore);
}

// Queries an item, sets it and queries it again. The first query is the reference for a refused
// set, and only writes made by the set itself are counted.
void SetAndQueryItem(Session &session, FuzzedDataProvider &input) {
    const uint8_t code =
        input.ConsumeBool()
            ? input.PickValueInArray<uint8_t>(
                  {ITEM_FILTER, ITEM_FREQUENCY, ITEM_MODE, ITEM_CLARIFIER_A, ITEM_CLARIFIER_B})
            : input.ConsumeIntegral<uint8_t>();
    const int32_t value = input.ConsumeIntegral<int32_t>();
    // Serves every code, so OffsetItem must be at least as large as the other item types. The 0xA5
    // fill puts garbage in all the bytes around Value.
    uint8_t item[sizeof(OffsetItem)];
    memset(item, 0xA5, sizeof item);
    PutField(item, ValueOffset(code), value);

    uint8_t before[sizeof(OffsetItem)];
    memset(before, 0x5A, sizeof before);
    FUZZ_CHECK(KOVQueryData(session.handle, code, before) == 1);

    const int writesBefore = fake::CallCount(fake::Service::Write);
    const uint32_t result = KOVSetData(session.handle, code, item);
    const int writes = fake::CallCount(fake::Service::Write) - writesBefore;

    uint8_t after[sizeof(OffsetItem)];
    memset(after, 0x5A, sizeof after);
    FUZZ_CHECK(KOVQueryData(session.handle, code, after) == 1);
    FUZZ_CHECK(KOVGetLastError() == 0);
    if (!Served(code)) {
        // Accepted and ignored: nothing sent, nothing written back.
        FUZZ_CHECK(result == 1);
        FUZZ_CHECK(writes == 0);
        for (uint8_t byte : after)
            FUZZ_CHECK(byte == 0x5A);
        return;
    }
    // Only the item's own bytes are written; of them only Value and the
    // switch of its clarifier can be non-zero.
    for (size_t i = ItemSize(code); i < sizeof after; ++i)
        FUZZ_CHECK(after[i] == 0x5A);
    // Catches a driver that copies the host's item whole, as the 0xA5 garbage would then show up
    // here. A query for clarifier A must also leave SwitchB zero, and the reverse.
    for (size_t i = 0; i < ItemSize(code); ++i) {
        const bool inValue = i >= ValueOffset(code) && i < ValueOffset(code) + 4;
        const bool switchA = code == ITEM_CLARIFIER_A && i >= offsetof(OffsetItem, SwitchA) &&
                             i < offsetof(OffsetItem, SwitchA) + 4;
        const bool switchB = code == ITEM_CLARIFIER_B && i >= offsetof(OffsetItem, SwitchB) &&
                             i < offsetof(OffsetItem, SwitchB) + 4;
        if (!inValue && !switchA && !switchB) FUZZ_CHECK(after[i] == 0);
    }
    // Only negative values are refused; unlike the FT-736R target, no upper limit applies.
    if (code == ITEM_FREQUENCY && value < 0) {
        // No form of the radio carries it: refused, unsent, unkept.
        FUZZ_CHECK(result == 0);
        FUZZ_CHECK(writes == 0);
        FUZZ_CHECK(memcmp(before, after, ItemSize(code)) == 0);
        return;
    }
    FUZZ_CHECK(result == 1);
    FUZZ_CHECK(writes == 5); // one frame, a byte per write
    // The whole 32-bit value is kept for queries, however little of it the frame can hold.
    FUZZ_CHECK(Field(after, ValueOffset(code)) == value);
}

// Writes a channel from a carrier record and reads it back. Values may return narrowed to what the
// frame holds, so the checks compare against the narrowed form.
void SetAndQueryMemory(Session &session, FuzzedDataProvider &input) {
    // Half of the draws stay small, because a free 32-bit channel number would nearly always be
    // refused.
    const uint32_t channel = input.ConsumeBool() ? input.ConsumeIntegralInRange<uint32_t>(0, 95)
                                                 : input.ConsumeIntegral<uint32_t>();
    ChannelValues values{};
    values.Frequency = input.ConsumeIntegral<int32_t>();
    values.Clarifier = input.ConsumeIntegral<int32_t>();
    values.SwitchA = input.ConsumeIntegral<int32_t>();
    values.SwitchB = input.ConsumeIntegral<int32_t>();
    values.Mode = input.ConsumeIntegral<int32_t>();
    values.Filter = input.ConsumeIntegral<int32_t>();
    Record carrier;
    memset(carrier, 0xC3, sizeof carrier);
    // Lays the values over the 0xC3 fill, so bytes outside the fields hold garbage that must not
    // matter.
    StoreChannelFields(carrier, values);

    const int writesBefore = fake::CallCount(fake::Service::Write);
    const uint32_t set = KOVSetMemory(session.handle, channel, carrier);
    const int writes = fake::CallCount(fake::Service::Write) - writesBefore;
    Record back;
    memset(back, 0x3C, sizeof back);
    const uint32_t query = KOVQueryMemory(session.handle, channel, back);

    if (channel >= MEMORY_CHANNEL_COUNT) {
        // No such channel: refused, and nothing touched.
        FUZZ_CHECK(set == 0 && query == 0 && writes == 0);
        for (uint8_t byte : back)
            FUZZ_CHECK(byte == 0x3C);
        return;
    }
    FUZZ_CHECK(query == 1);
    // The set is refused but the channel exists, so the query still succeeds; its content is not
    // compared.
    if (values.Frequency < 0) {
        FUZZ_CHECK(set == 0 && writes == 0);
        return;
    }
    FUZZ_CHECK(set == 1 && writes == 5);
    const ChannelValues got = LoadChannelFields(back);
    // The form holds 10 Hz steps in 24 bits.
    constexpr int32_t kFormLimit = 0x1000000 * 10;
    // The limit is 167772160 Hz. Below it the value is rounded down to 10 Hz, so 14250007 returns
    // as 14250000; above it only the range and the step are checked.
    FUZZ_CHECK(got.Frequency >= 0 && got.Frequency < kFormLimit && got.Frequency % 10 == 0);
    if (values.Frequency < kFormLimit) FUZZ_CHECK(values.Frequency - got.Frequency < 10);
    if (values.Frequency < kFormLimit) FUZZ_CHECK(got.Frequency <= values.Frequency);
    // The offset travels as 16 bits.
    if (values.Clarifier >= INT16_MIN && values.Clarifier <= INT16_MAX)
        FUZZ_CHECK(got.Clarifier == values.Clarifier);
    // Holds for offsets that do not fit as well: 40000 cannot come back unchanged but must still
    // land in the 16-bit range.
    FUZZ_CHECK(got.Clarifier >= INT16_MIN && got.Clarifier <= INT16_MAX);
    // Mode and filter keep their low byte only, so -1 returns as 255.
    FUZZ_CHECK(got.Mode == (values.Mode & 0xFF));
    FUZZ_CHECK(got.Filter == (values.Filter & 0xFF));
    // Any non-zero switch comes back as exactly 1, for example -7.
    FUZZ_CHECK(got.SwitchA == (values.SwitchA != 0 ? 1 : 0));
    FUZZ_CHECK(got.SwitchB == (values.SwitchB != 0 ? 1 : 0));
    // No byte beyond the carrier's fields is written.
    Record expected;
    // Starts from the same fill as the queried buffer and adds only the returned fields, so a
    // stray write anywhere else makes the comparison fail.
    memset(expected, 0x3C, sizeof expected);
    StoreChannelFields(expected, got);
    FUZZ_CHECK(memcmp(back, expected, sizeof back) == 0);
}

// Reads are not cut here, so on an empty line the length of the reply alone decides between a
// scaled fourth byte and exactly 0.
void SMeter(Session &session, FuzzedDataProvider &input) {
    const bool lineWasEmpty = fake::LineBytesLeft() + fake::WaitingBytesLeft() == 0;
    const std::vector<uint8_t> reply =
        input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 6));
    fake::AnswerOpcode(0xF7, reply, true);
    const float reading = KOVQuerySMeter(session.handle);
    FUZZ_CHECK(reading >= 0.0f && reading <= 200.0f);
    if (lineWasEmpty && reply.size() >= 4)
        FUZZ_CHECK(reading == static_cast<float>(reply[3] * 0.7843));
    if (lineWasEmpty && reply.size() < 4) FUZZ_CHECK(reading == 0.0f);
    FUZZ_CHECK(KOVGetLastError() == 0);
}

// Closing must clear the downloaded flag and opening must not set it, so that the Download after
// this call reads a fresh reply.
void Reopen(Session &session) {
    FUZZ_CHECK(KOVClose(session.handle) == 1);
    FUZZ_CHECK(StatusDownloaded == 0);
    Open(session);
    FUZZ_CHECK(StatusDownloaded == 0);
}

} // namespace

// Resets the fake and the driver's globals, then opens and downloads before any other call, since
// the status query in the loop expects an image to be present. Each pass then picks one action.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fake::Reset();
    fake::SetRecording(false);
    ResetModule();
    FuzzedDataProvider input(data, size);

    Session session;
    Open(session);
    Download(session, input);
    for (int call = 0; call < kMaxCalls && input.remaining_bytes() > 0; ++call) {
        switch (input.ConsumeIntegralInRange(0, 5)) {
        case 0:
            QueryStatus(session, input);
            break;
        case 1:
        case 2:
            SetAndQueryItem(session, input);
            break;
        case 3:
            SetAndQueryMemory(session, input);
            break;
        case 4:
            SMeter(session, input);
            break;
        default:
            Reopen(session);
            // Every reopen is paired with a download, which keeps QueryStatus from being the call
            // that fetches the status.
            Download(session, input);
            break;
        }
        // Checked after every action because CurrentVfo has to stay a valid index whichever call
        // ran last.
        FUZZ_CHECK(CurrentVfo == 0 || CurrentVfo == 1);
    }
    return 0;
}
