// A recording fake of the OS/2 services for unit tests. It records every
// call in order, serves reads from a scripted line, answers chosen requests
// the way a radio does, and fails or shortens any chosen call, once or from
// then on.
#ifndef KOV_TESTS_FAKE_PLATFORM_H
#define KOV_TESTS_FAKE_PLATFORM_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os2_services.h"

namespace fake {

enum class Service { Open, DevIOCtl, Write, Read, Beep, Sleep, Close };
constexpr int kServiceCount = 7;

struct Call {
    Service service;
    std::string deviceName; // Open
    HFILE handle = 0;       // every call with a handle
    uint32_t function = 0;  // DevIOCtl
    std::vector<uint8_t>
        bytes;              // Write: bytes given; DevIOCtl: parameter packet; Read: bytes served
    uint32_t length = 0;    // Write/Read: requested length
    uint32_t moved = 0;     // Write/Read: the count the call reported
    uint32_t frequency = 0; // Beep
    uint32_t duration = 0;  // Beep, Sleep
    APIRET result = 0;
    // Open: the arguments past the name.
    uint32_t initialSize = 0;
    uint32_t attribute = 0;
    uint32_t openFlag = 0;
    uint32_t openMode = 0;
    bool actionGiven = false;
    bool extendedAttributesGiven = false;
    // DevIOCtl: the parameter packet's length is in `length`.
    uint32_t category = 0;
    uint32_t dataLength = 0;
    bool parametersGiven = false;
    bool dataGiven = false;
    bool returnedLengthsAsked = false;
};

struct Tone {
    uint32_t frequency;
    uint32_t duration;
    bool operator==(const Tone &) const = default;
};

constexpr HFILE kHandle = 7;

// Forgets all calls, scripted bytes, answers and failures; recording is on.
void Reset();

// Without recording, calls are counted and failed as usual but not kept:
// Calls() and the views built on it stay empty. For hot loops (fuzzing).
void SetRecording(bool on);

// The DCB the query reports: distinctive bytes 6..11 so a test can see they
// are written back unchanged.
extern const DcbPacket kDeviceDcb;

// Makes the nth call (1-based, counted from Reset) of the service return
// `code`. With `fromThenOn`, every later call of that service fails too.
void FailCall(Service service, int nth, APIRET code, bool fromThenOn = false);
// Makes the nth read or write (and with `fromThenOn` every later one) succeed
// with a short count: it moves half the bytes asked for, rounded down.
void ShortenCall(Service service, int nth, bool fromThenOn = false);
// Makes the DevIOCtl with this function return `code`.
void FailIoctl(uint32_t function, APIRET code);

// Bytes the radio puts on the line; each read takes what it asked for or
// what is left (a short read, code 0, like a time-out).
void QueueLine(const std::vector<uint8_t> &bytes);
// Bytes already waiting in the port's input before the next call (a reply
// that came too late, noise): reads take them before the scripted line, and
// a successful input flush discards them; the scripted line is what the
// radio sends from then on, which no flush can reach.
void QueueWaiting(const std::vector<uint8_t> &bytes);
// From now on, every successful write whose last byte is `opcode` puts
// `reply` into the port's input, as a radio answers a request that reached
// it; with `once`, only the first such write does. What a read leaves of
// it waits, and the next input flush discards it.
void AnswerOpcode(uint8_t opcode, const std::vector<uint8_t> &reply, bool once = false);
// Caps the bytes the nth read (1-based) may take, as if the rest came late.
void LimitRead(int nth, uint32_t maxBytes);

// How often the service has been called since Reset.
int CallCount(Service service);

const std::vector<Call> &Calls();
// True for a DosDevIOCtl that flushes the input.
bool IsInputFlush(const Call &call);
std::vector<Call> CallsOf(Service service);
// All bytes of all writes, in order.
std::vector<uint8_t> WrittenBytes();
// The writes' sizes in order (shows one-byte versus five-byte writes).
std::vector<uint32_t> WriteSizes();
std::vector<uint32_t> ReadSizes();
std::vector<Tone> Tones();
size_t LineBytesLeft();
size_t WaitingBytesLeft();

} // namespace fake

#endif
