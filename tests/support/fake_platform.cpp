#include "tests/support/fake_platform.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace fake {

const DcbPacket kDeviceDcb{6000, 6000, 0x01, 0x40, 0x12, 0x3F, 0x2A, 0x11, 0x13, 0x5A};

namespace {

struct Failure {
    int nth;
    APIRET code;
    bool fromThenOn;
};

struct State {
    std::vector<Call> calls;
    std::map<Service, int> counts;
    std::map<Service, std::vector<Failure>> failures;
    std::map<uint32_t, APIRET> ioctlFailures;
    std::map<int, uint32_t> readLimits;
    std::deque<uint8_t> line;
    std::deque<uint8_t> waiting;
};

State &S() {
    static State state;
    return state;
}

// Counts the call and returns the injected code for it, if any.
APIRET Injected(Service service) {
    State &s = S();
    const int n = ++s.counts[service];
    for (const Failure &f : s.failures[service]) {
        if (n == f.nth || (f.fromThenOn && n > f.nth)) return f.code;
    }
    return NO_ERROR;
}

Call &Record(Service service) {
    Call call;
    call.service = service;
    S().calls.push_back(call);
    return S().calls.back();
}

} // namespace

void Reset() { S() = State{}; }

void FailCall(Service service, int nth, APIRET code, bool fromThenOn) {
    S().failures[service].push_back(Failure{nth, code, fromThenOn});
}

void FailIoctl(uint32_t function, APIRET code) { S().ioctlFailures[function] = code; }

void QueueLine(const std::vector<uint8_t> &bytes) {
    S().line.insert(S().line.end(), bytes.begin(), bytes.end());
}

void QueueWaiting(const std::vector<uint8_t> &bytes) {
    S().waiting.insert(S().waiting.end(), bytes.begin(), bytes.end());
}

void LimitRead(int nth, uint32_t maxBytes) { S().readLimits[nth] = maxBytes; }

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

size_t LineBytesLeft() { return S().line.size(); }

size_t WaitingBytesLeft() { return S().waiting.size(); }

} // namespace fake

using fake::Service;

APIRET DosOpen(const char *fileName, HFILE *handle, uint32_t *action, uint32_t initialSize,
               uint32_t attribute, uint32_t openFlag, uint32_t openMode, void *extendedAttributes) {
    const APIRET code = fake::Injected(Service::Open);
    fake::Call &call = fake::Record(Service::Open);
    call.deviceName = fileName;
    call.initialSize = initialSize;
    call.attribute = attribute;
    call.openFlag = openFlag;
    call.openMode = openMode;
    call.actionGiven = action != nullptr;
    call.extendedAttributesGiven = extendedAttributes != nullptr;
    call.result = code;
    if (code == NO_ERROR) {
        *handle = fake::kHandle;
        if (action != nullptr) *action = 1;
    }
    return code;
}

APIRET DosDevIOCtl(HFILE handle, uint32_t category, uint32_t function, void *parameters,
                   uint32_t parameterLength, uint32_t *parameterLengthInOut, void *data,
                   uint32_t dataLength, uint32_t *dataLengthInOut) {
    APIRET code = fake::Injected(Service::DevIOCtl);
    const auto failure = fake::S().ioctlFailures.find(function);
    if (code == NO_ERROR && failure != fake::S().ioctlFailures.end()) code = failure->second;
    fake::Call &call = fake::Record(Service::DevIOCtl);
    call.handle = handle;
    call.function = function;
    call.category = category;
    call.length = parameterLength;
    call.dataLength = dataLength;
    call.parametersGiven = parameters != nullptr;
    call.dataGiven = data != nullptr;
    call.returnedLengthsAsked = parameterLengthInOut != nullptr || dataLengthInOut != nullptr;
    if (parameters != nullptr && parameterLength > 0) {
        const auto *p = static_cast<const uint8_t *>(parameters);
        call.bytes.assign(p, p + parameterLength);
    }
    call.result = code;
    if (code == NO_ERROR && function == ASYNC_GETDCBINFO && data != nullptr)
        memcpy(data, &fake::kDeviceDcb, std::min<uint32_t>(dataLength, sizeof(DcbPacket)));
    if (code == NO_ERROR && fake::IsInputFlush(call)) fake::S().waiting.clear();
    return code;
}

APIRET DosWrite(HFILE handle, const void *buffer, uint32_t length, uint32_t *written) {
    const APIRET code = fake::Injected(Service::Write);
    fake::Call &call = fake::Record(Service::Write);
    call.handle = handle;
    call.length = length;
    const auto *p = static_cast<const uint8_t *>(buffer);
    call.bytes.assign(p, p + length);
    call.result = code;
    if (written != nullptr) *written = code == NO_ERROR ? length : 0;
    return code;
}

APIRET DosRead(HFILE handle, void *buffer, uint32_t length, uint32_t *bytesRead) {
    const APIRET code = fake::Injected(Service::Read);
    const int n = fake::S().counts[Service::Read];
    fake::Call &call = fake::Record(Service::Read);
    call.handle = handle;
    call.length = length;
    call.result = code;
    uint32_t take = 0;
    if (code == NO_ERROR) {
        std::deque<uint8_t> &waiting = fake::S().waiting;
        std::deque<uint8_t> &line = fake::S().line;
        take = std::min<uint32_t>(length, static_cast<uint32_t>(waiting.size() + line.size()));
        const auto limit = fake::S().readLimits.find(n);
        if (limit != fake::S().readLimits.end()) take = std::min(take, limit->second);
        auto *out = static_cast<uint8_t *>(buffer);
        for (uint32_t i = 0; i < take; ++i) {
            std::deque<uint8_t> &from = waiting.empty() ? line : waiting;
            out[i] = from.front();
            from.pop_front();
            call.bytes.push_back(out[i]);
        }
    }
    if (bytesRead != nullptr) *bytesRead = take;
    return code;
}

APIRET DosBeep(uint32_t frequency, uint32_t duration) {
    fake::Call &call = fake::Record(Service::Beep);
    call.frequency = frequency;
    call.duration = duration;
    return NO_ERROR;
}

APIRET DosSleep(uint32_t milliseconds) {
    fake::Call &call = fake::Record(Service::Sleep);
    call.duration = milliseconds;
    return NO_ERROR;
}

APIRET DosClose(HFILE handle) {
    const APIRET code = fake::Injected(Service::Close);
    fake::Call &call = fake::Record(Service::Close);
    call.handle = handle;
    call.result = code;
    return code;
}
