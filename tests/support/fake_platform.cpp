/*
 * Implements the OS/2 Dos calls in memory, over one process-wide state that the functions in
 * namespace fake script and inspect. A call first passes Injected, which counts it and picks its
 * outcome; it is then logged if recording is on. Writes can put scripted replies into the waiting
 * queue, reads drain that queue before the line queue, and a successful input flush empties only
 * the former. The state outlives a test, so Reset has to run between tests, and call numbers start
 * again there. There is no locking: calls must come from one thread at a time.
 */
#include "tests/support/fake_platform.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace fake {

const DcbPacket kDeviceDcb{6000, 6000, 0x01, 0x40, 0x12, 0x3F, 0x2A, 0x11, 0x13, 0x5A};

namespace {

// One scripted outcome, matched against the service's 1-based call count. A shortened call carries
// NO_ERROR with shortCount set, so it reports success with a smaller count; FailCall leaves
// shortCount false.
struct Failure {
    int nth;
    APIRET code;
    bool fromThenOn;
    bool shortCount; // succeeds, moving half the bytes
};

struct Answer {
    uint8_t opcode;
    std::vector<uint8_t> reply;
    bool once;
};

// What the next call of a service meets.
struct Outcome {
    APIRET code = NO_ERROR;
    bool shortCount = false;
};

// Bytes in arrival order, read from a moving head: cheap on the hot path.
struct ByteQueue {
    std::vector<uint8_t> bytes;
    // Bytes before head have been read but still sit in the vector; head never exceeds
    // bytes.size(), so Left cannot wrap below zero.
    size_t head = 0;

    size_t Left() const { return bytes.size() - head; }
    void Push(const uint8_t *data, size_t count) {
        if (head == bytes.size()) Clear();
        bytes.insert(bytes.end(), data, data + count);
    }
    void Clear() {
        bytes.clear();
        head = 0;
    }
    // Moves up to `count` bytes to `out`; returns how many.
    size_t Take(uint8_t *out, size_t count) {
        const size_t taken = std::min(count, Left());
        // An empty vector may return a null data(), which memcpy does not allow even for zero
        // bytes.
        if (taken > 0) memcpy(out, bytes.data() + head, taken);
        head += taken;
        return taken;
    }
};

// Kept cheap on the hot path: fixed arrays for counts and failures.
struct State {
    bool recording = true;
    std::vector<Call> calls;
    std::array<int, kServiceCount> counts{};
    std::array<std::vector<Failure>, kServiceCount> failures;
    // Keyed by function number alone: the same number under another category fails too, and on
    // each call until Reset.
    std::map<uint32_t, APIRET> ioctlFailures;
    std::map<int, uint32_t> readLimits;
    std::vector<Answer> answers;
    ByteQueue waiting; // arrived, unread: an input flush discards it
    ByteQueue line;    // what the radio sends from then on
};

State &S() {
    static State state;
    return state;
}

// The enumerators' order gives the array slots, so kServiceCount must grow with a new Service, or
// its index would run past the arrays.
size_t Index(Service service) { return static_cast<size_t>(service); }

// Counts the call and returns what is injected for it, if anything.
Outcome Injected(Service service) {
    State &s = S();
    const int n = ++s.counts[Index(service)];
    // The first match in the order of scripting wins. After FailCall(Write, 2, code, true) and
    // then ShortenCall(Write, 3), the third write fails and is not shortened.
    for (const Failure &f : s.failures[Index(service)]) {
        if (n == f.nth || (f.fromThenOn && n > f.nth)) return Outcome{f.code, f.shortCount};
    }
    return Outcome{};
}

// The record of this call, or nullptr when not recording.
Call *Record(Service service) {
    // The pointer is good only until the next call is recorded, as push_back may move the vector's
    // elements; callers fill the entry in at once.
    State &s = S();
    if (!s.recording) return nullptr;
    Call call;
    call.service = service;
    s.calls.push_back(call);
    return &s.calls.back();
}

} // namespace

void Reset() {
    State &s = S();
    s.recording = true;
    s.calls.clear();
    s.counts.fill(0);
    for (auto &list : s.failures)
        list.clear();
    s.ioctlFailures.clear();
    s.readLimits.clear();
    s.answers.clear();
    s.waiting.Clear();
    s.line.Clear();
}

void SetRecording(bool on) { S().recording = on; }

void FailCall(Service service, int nth, APIRET code, bool fromThenOn) {
    S().failures[Index(service)].push_back(Failure{nth, code, fromThenOn, false});
}

void ShortenCall(Service service, int nth, bool fromThenOn) {
    S().failures[Index(service)].push_back(Failure{nth, NO_ERROR, fromThenOn, true});
}

void FailIoctl(uint32_t function, APIRET code) { S().ioctlFailures[function] = code; }

void QueueLine(const std::vector<uint8_t> &bytes) { S().line.Push(bytes.data(), bytes.size()); }

void QueueWaiting(const std::vector<uint8_t> &bytes) {
    S().waiting.Push(bytes.data(), bytes.size());
}

void AnswerOpcode(uint8_t opcode, const std::vector<uint8_t> &reply, bool once) {
    S().answers.push_back(Answer{opcode, reply, once});
}

void LimitRead(int nth, uint32_t maxBytes) { S().readLimits[nth] = maxBytes; }

int CallCount(Service service) { return S().counts[Index(service)]; }

const std::vector<Call> &Calls() { return S().calls; }

bool IsInputFlush(const Call &call) {
    return call.service == Service::DevIOCtl && call.category == IOCTL_GENERAL &&
           call.function == DEV_FLUSHINPUT;
}

std::vector<Call> CallsOf(Service service) {
    std::vector<Call> out;
    for (const Call &c : S().calls)
        if (c.service == service) out.push_back(c);
    return out;
}

// Failed and shortened writes add their whole buffer here as well, since DosWrite logs what was
// given, not what moved.
std::vector<uint8_t> WrittenBytes() {
    std::vector<uint8_t> out;
    for (const Call &c : CallsOf(Service::Write))
        out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    return out;
}

std::vector<uint32_t> WriteSizes() {
    std::vector<uint32_t> out;
    for (const Call &c : CallsOf(Service::Write))
        out.push_back(c.length);
    return out;
}

std::vector<uint32_t> ReadSizes() {
    std::vector<uint32_t> out;
    for (const Call &c : CallsOf(Service::Read))
        out.push_back(c.length);
    return out;
}

std::vector<Tone> Tones() {
    std::vector<Tone> out;
    for (const Call &c : CallsOf(Service::Beep))
        out.push_back(Tone{c.frequency, c.duration});
    return out;
}

size_t LineBytesLeft() { return S().line.Left(); }

size_t WaitingBytesLeft() { return S().waiting.Left(); }

} // namespace fake

using fake::Service;

APIRET DosOpen(const char *fileName, HFILE *handle, uint32_t *action, uint32_t initialSize,
               uint32_t attribute, uint32_t openFlag, uint32_t openMode, void *extendedAttributes) {
    const APIRET code = fake::Injected(Service::Open).code;
    if (fake::Call *call = fake::Record(Service::Open)) {
        call->deviceName = fileName;
        call->initialSize = initialSize;
        call->attribute = attribute;
        call->openFlag = openFlag;
        call->openMode = openMode;
        call->actionGiven = action != nullptr;
        call->extendedAttributesGiven = extendedAttributes != nullptr;
        call->result = code;
    }
    if (code == NO_ERROR) {
        *handle = fake::kHandle;
        if (action != nullptr) *action = 1;
    }
    return code;
}

APIRET DosDevIOCtl(HFILE handle, uint32_t category, uint32_t function, void *parameters,
                   uint32_t parameterLength, uint32_t *parameterLengthInOut, void *data,
                   uint32_t dataLength, uint32_t *dataLengthInOut) {
    APIRET code = fake::Injected(Service::DevIOCtl).code;
    // A failure injected by call number takes precedence; this one applies only when that left
    // NO_ERROR.
    const auto failure = fake::S().ioctlFailures.find(function);
    if (code == NO_ERROR && failure != fake::S().ioctlFailures.end()) code = failure->second;
    if (fake::Call *call = fake::Record(Service::DevIOCtl)) {
        call->handle = handle;
        call->function = function;
        call->category = category;
        call->length = parameterLength;
        call->dataLength = dataLength;
        call->parametersGiven = parameters != nullptr;
        call->dataGiven = data != nullptr;
        call->returnedLengthsAsked = parameterLengthInOut != nullptr || dataLengthInOut != nullptr;
        if (parameters != nullptr && parameterLength > 0) {
            const auto *p = static_cast<const uint8_t *>(parameters);
            call->bytes.assign(p, p + parameterLength);
        }
        call->result = code;
    }
    if (code == NO_ERROR && function == ASYNC_GETDCBINFO && data != nullptr)
        memcpy(data, &fake::kDeviceDcb, std::min<uint32_t>(dataLength, sizeof(DcbPacket)));
    if (code == NO_ERROR && category == IOCTL_GENERAL && function == DEV_FLUSHINPUT)
        fake::S().waiting.Clear();
    return code;
}

APIRET DosWrite(HFILE handle, const void *buffer, uint32_t length, uint32_t *written) {
    const fake::Outcome outcome = fake::Injected(Service::Write);
    // Halving rounds down: a shortened write of 5 bytes moves 2 and one of 1 byte moves 0, both
    // still returning NO_ERROR.
    const uint32_t moved =
        outcome.code != NO_ERROR ? 0 : (outcome.shortCount ? length / 2 : length);
    const auto *p = static_cast<const uint8_t *>(buffer);
    if (fake::Call *call = fake::Record(Service::Write)) {
        call->handle = handle;
        call->length = length;
        call->moved = moved;
        call->bytes.assign(p, p + length);
        call->result = outcome.code;
    }
    if (written != nullptr) *written = moved;
    // A radio answers a request whose last byte reached it.
    std::vector<fake::Answer> &answers = fake::S().answers;
    // A short or failed write does not complete the request, so it triggers no answer. The test
    // for moved > 0 keeps p[moved - 1] inside the buffer on an empty write.
    if (moved > 0 && moved == length) {
        // Each matching answer adds its reply, in the order scripted. Erasing returns the
        // following element, so the loop must not advance again after a once-only answer goes.
        for (auto answer = answers.begin(); answer != answers.end();) {
            if (answer->opcode != p[moved - 1]) {
                ++answer;
                continue;
            }
            fake::S().waiting.Push(answer->reply.data(), answer->reply.size());
            answer = answer->once ? answers.erase(answer) : answer + 1;
        }
    }
    return outcome.code;
}

APIRET DosRead(HFILE handle, void *buffer, uint32_t length, uint32_t *bytesRead) {
    const fake::Outcome outcome = fake::Injected(Service::Read);
    fake::State &s = fake::S();
    // Injected has already counted this read, so n is 1 for the first one and matches LimitRead's
    // numbering.
    const int n = s.counts[fake::Index(Service::Read)];
    uint32_t take = 0;
    // A failing read takes nothing from either queue, so the bytes remain for the next read.
    if (outcome.code == NO_ERROR) {
        take = length;
        if (outcome.shortCount) take = length / 2;
        if (!s.readLimits.empty()) {
            const auto limit = s.readLimits.find(n);
            // The cap applies after the halving: 8 bytes asked, shortened to 4 and limited to 3,
            // take 3.
            if (limit != s.readLimits.end()) take = std::min(take, limit->second);
        }
        // What already waits comes first, then what the radio sends.
        auto *out = static_cast<uint8_t *>(buffer);
        // With 5 bytes asked, 2 waiting and 10 on the line, early is 2 and the line gives the
        // other 3. If both run dry, take shrinks to what was found and the code stays NO_ERROR.
        const size_t early = s.waiting.Take(out, take);
        take = static_cast<uint32_t>(early + s.line.Take(out + early, take - early));
    }
    if (fake::Call *call = fake::Record(Service::Read)) {
        call->handle = handle;
        call->length = length;
        call->moved = take;
        call->result = outcome.code;
        const auto *out = static_cast<const uint8_t *>(buffer);
        call->bytes.assign(out, out + take);
    }
    if (bytesRead != nullptr) *bytesRead = take;
    return outcome.code;
}

APIRET DosBeep(uint32_t frequency, uint32_t duration) {
    const APIRET code = fake::Injected(Service::Beep).code;
    if (fake::Call *call = fake::Record(Service::Beep)) {
        call->frequency = frequency;
        call->duration = duration;
        call->result = code;
    }
    return code;
}

APIRET DosSleep(uint32_t milliseconds) {
    // Returns at once: the time is only logged, so tests do not really wait.
    const APIRET code = fake::Injected(Service::Sleep).code;
    if (fake::Call *call = fake::Record(Service::Sleep)) {
        call->duration = milliseconds;
        call->result = code;
    }
    return code;
}

APIRET DosClose(HFILE handle) {
    // Closing changes no queue or script, and the handle is logged without a check; what was
    // scripted stays in force until Reset.
    const APIRET code = fake::Injected(Service::Close).code;
    if (fake::Call *call = fake::Record(Service::Close)) {
        call->handle = handle;
        call->result = code;
    }
    return code;
}

// The fake has no line with a clock: the host falls back to its own.
int64_t KovWireIdleNs(uint32_t) { return -1; }
