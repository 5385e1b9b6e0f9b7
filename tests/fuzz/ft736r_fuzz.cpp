// kov_ft73 through its entry points over the platform fake: fuzzed sets and
// queries of every item code, S-meter replies of any length cut anywhere,
// and reopens.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "interface/driver_state.h"
#include "interface/kov_driver.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_platform.h"

namespace {

// Caps the driver calls made for one input; the bytes of a longer input are left unread.
constexpr int kMaxCalls = 64;
// Lies below INT32_MAX, so a fuzzed int32_t can miss the range on both sides: below zero and above
// this bound.
constexpr int32_t kHighestFrequency = 1299999999;

using Record = uint8_t[KOV_FT736_RECORD_SIZE];

// Copies the bytes because a record is a plain byte array, with no promise that the value is
// aligned. The caller must leave four readable bytes at the offset.
int32_t Field(const void *bytes, size_t offset) {
    int32_t value;
    memcpy(&value, static_cast<const uint8_t *>(bytes) + offset, sizeof value);
    return value;
}

void PutField(void *bytes, size_t offset, int32_t value) {
    memcpy(static_cast<uint8_t *>(bytes) + offset, &value, sizeof value);
}

constexpr size_t kFrequencyValue =
    offsetof(Ft736TransceiverRecord, Frequency) + offsetof(RangeItem, Value);
constexpr size_t kModeValue = offsetof(Ft736TransceiverRecord, Mode) + offsetof(ShortItem, Value);

// The target's own model of the driver's state. Open zeroes the values, SetAndQuery changes one
// only after an accepted set, and both query paths compare against them.
struct Session {
    uint32_t handle = 0;
    // What the host last set since the open, as it should come back.
    int32_t frequency = 0;
    int32_t mode = 0;
};

// The 0xAA fill makes the zero checks meaningful: a zero value after the call must have been
// written by KOVOpen.
void Open(Session &session) {
    Record host;
    memset(host, 0xAA, sizeof host);
    FUZZ_CHECK(KOVOpen(&session.handle, 1, host) == 1);
    FUZZ_CHECK(session.handle == fake::kHandle);
    FUZZ_CHECK(KOVGetLastError() == 0);
    FUZZ_CHECK(Field(host, kFrequencyValue) == 0 && Field(host, kModeValue) == 0);
    session.frequency = 0;
    session.mode = 0;
}

// A frame of the FT-736R's frequency form: four groups, each 0..99 except a
// top byte of 163..192 from 1000 MHz on.
void CheckFrequencyFrame(const std::vector<uint8_t> &frame, int32_t hertz) {
    // Groups run from the lowest up. For 1234567890 Hz the 10 Hz steps are 123456789, so the bytes
    // are 89, 67, 45 and 123 + 63 = 186, then 0x0A.
    FUZZ_CHECK(frame.size() == 5 && frame[4] == 0x0A);
    for (int i = 0; i < 3; ++i)
        FUZZ_CHECK(frame[i] <= 99);
    const bool gigahertz = hertz >= 1000000000;
    FUZZ_CHECK(gigahertz ? frame[3] >= 163 && frame[3] <= 192 : frame[3] <= 99);
    const int64_t top = gigahertz ? frame[3] - 63 : frame[3];
    const int64_t steps = frame[0] + frame[1] * 100 + frame[2] * 10000 + top * 1000000;
    FUZZ_CHECK(steps * 10 == hertz - hertz % 10); // the 1 Hz digit is dropped
}

// Sets one item, checks the frame that went out, then queries the same code back. The session
// model links the two halves.
void SetAndQuery(Session &session, FuzzedDataProvider &input) {
    const uint8_t code = input.ConsumeBool()
                             ? input.PickValueInArray<uint8_t>({ITEM_FREQUENCY, ITEM_MODE})
                             : input.ConsumeIntegral<uint8_t>();
    int32_t value = input.ConsumeIntegral<int32_t>();
    // Redraws half of the frequencies within the range, since a free int32_t is refused more often
    // than not.
    if (code == ITEM_FREQUENCY && input.ConsumeBool())
        value = input.ConsumeIntegralInRange(0, kHighestFrequency);
    uint8_t item[sizeof(RangeItem)];
    memset(item, 0xA5, sizeof item);
    // Unserved codes take the short layout too; their value only has to land inside the buffer.
    const size_t valueOffset =
        code == ITEM_FREQUENCY ? offsetof(RangeItem, Value) : offsetof(ShortItem, Value);
    PutField(item, valueOffset, value);

    // Recorded for this one call; stale reply bytes stay on the line.
    const size_t callsBefore = fake::Calls().size();
    fake::SetRecording(true);
    const uint32_t result = KOVSetData(session.handle, code, item);
    fake::SetRecording(false);
    const std::vector<fake::Call> writes(fake::Calls().begin() + callsBefore, fake::Calls().end());

    if (code == ITEM_FREQUENCY) {
        // Both ends are included: 0 and 1299999999 are sent, while -1 and 1300000000 must return 0
        // and send nothing.
        const bool carried = value >= 0 && value <= kHighestFrequency;
        FUZZ_CHECK(result == (carried ? 1u : 0u));
        FUZZ_CHECK(writes.size() == (carried ? 1u : 0u));
        if (carried) {
            CheckFrequencyFrame(writes[0].bytes, value);
            // Keeps the full value, 1 Hz digit included: the frame drops that digit but a query
            // must still return it.
            session.frequency = value;
        }
    } else if (code == ITEM_MODE) {
        FUZZ_CHECK(result == 1 && writes.size() == 1);
        // The frame carries only the low byte while the query returns the whole number: mode 258
        // goes out as 2 and reads back as 258.
        const std::vector<uint8_t> expected{static_cast<uint8_t>(value), 0, 0, 0, 0x0C};
        FUZZ_CHECK(writes[0].bytes == expected);
        session.mode = value;
    } else {
        FUZZ_CHECK(result == 1 && writes.empty());
    }

    uint8_t back[sizeof(RangeItem)];
    memset(back, 0x5A, sizeof back);
    FUZZ_CHECK(KOVQueryData(session.handle, code, back) == 1);
    if (code == ITEM_FREQUENCY) {
        // After a refused set the model still holds the earlier frequency, so this also proves
        // that the refusal changed nothing.
        FUZZ_CHECK(Field(back, offsetof(RangeItem, Value)) == session.frequency);
    } else if (code == ITEM_MODE) {
        FUZZ_CHECK(Field(back, offsetof(ShortItem, Value)) == session.mode);
        for (size_t i = sizeof(ShortItem); i < sizeof back; ++i)
            FUZZ_CHECK(back[i] == 0x5A);
    } else {
        for (uint8_t byte : back)
            FUZZ_CHECK(byte == 0x5A);
    }
    FUZZ_CHECK(KOVGetLastError() == 0);
}

void QueryStatus(Session &session) {
    Record host;
    memset(host, 0xAA, sizeof host);
    // A marker that must survive the call: this driver leaves the VFO byte alone.
    uint8_t vfo = 0xEE;
    FUZZ_CHECK(KOVQueryStatus(session.handle, &vfo, host) == 1);
    FUZZ_CHECK(vfo == 0xEE);
    FUZZ_CHECK(Field(host, kFrequencyValue) == session.frequency);
    FUZZ_CHECK(Field(host, kModeValue) == session.mode);
}

void SMeter(Session &session, FuzzedDataProvider &input) {
    // Has to be taken before the reply is queued. Bytes left by an earlier reply would be read
    // first and shift the position of the meter byte.
    const bool lineWasEmpty = fake::LineBytesLeft() + fake::WaitingBytesLeft() == 0;
    const std::vector<uint8_t> reply =
        input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 6));
    fake::AnswerOpcode(0xF7, reply, true);
    // Bytes that come late: a read that times out moves on to the next position.
    const int readsBefore = fake::CallCount(fake::Service::Read);
    // Zero means no cut. LimitRead takes the absolute number of a read, so with 10 reads done a
    // cut at 3 limits read 13.
    int cutAt = 0;
    if (input.ConsumeBool()) {
        cutAt = input.ConsumeIntegralInRange(1, 5);
        fake::LimitRead(readsBefore + cutAt, 0);
    }
    const float reading = KOVQuerySMeter(session.handle);
    // Five reads are made however short the reply is or wherever it is cut.
    FUZZ_CHECK(fake::CallCount(fake::Service::Read) - readsBefore == 5);
    FUZZ_CHECK(reading >= 0.0f && reading <= 200.0f);
    if (lineWasEmpty && cutAt == 0) {
        // The fourth byte is the reading: 128 gives about 100.39 and 255 just under 200. The
        // product is narrowed from double in the same way as the expected result, so exact
        // equality holds.
        const float expected = reply.size() >= 4 ? static_cast<float>(reply[3] * 0.7843) : 0.0f;
        FUZZ_CHECK(reading == expected);
    }
    FUZZ_CHECK(KOVGetLastError() == 0);
}

} // namespace

// libFuzzer runs many inputs in one process, so the fake and LastError are reset first; otherwise
// a crash could depend on earlier inputs. After the open, each pass draws one action until the
// bytes or the call limit run out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fake::Reset();
    fake::SetRecording(false);
    LastError = 0;
    FuzzedDataProvider input(data, size);

    Session session;
    Open(session);
    for (int call = 0; call < kMaxCalls && input.remaining_bytes() > 0; ++call) {
        switch (input.ConsumeIntegralInRange(0, 4)) {
        case 0:
        case 1:
            SetAndQuery(session, input);
            break;
        case 2:
            SMeter(session, input);
            break;
        case 3:
            QueryStatus(session);
            break;
        default:
            // Open also zeroes the expected values, so settings must not outlive a close. The fake
            // is not reset, and unread reply bytes may remain.
            FUZZ_CHECK(KOVClose(session.handle) == 1);
            Open(session);
            break;
        }
    }
    return 0;
}
