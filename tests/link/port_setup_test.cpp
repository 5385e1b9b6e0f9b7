// Port setup and release: OpenCatPort's service calls, every way the setup
// can fail as KOVOpen reports it, and KOVClose.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/kov_driver.h"
#include "link/cat_link.h"
#include "tests/link/module_expectations.h"
#include "tests/support/fake_platform.h"

namespace {

using fake::Service;
using fake::Tone;
using Bytes = std::vector<uint8_t>;

class PortSetup : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    // A host record with guard bytes behind it, all 0xAA.
    std::vector<uint8_t> HostRecord() const {
        // The 0xAA fill makes both sides of the boundary visible: record bytes must turn to zero,
        // guard bytes must stay as they are.
        return std::vector<uint8_t>(Expected().recordSize + kGuardBytes, 0xAA);
    }

    static constexpr size_t kGuardBytes = 16;
};

TEST_F(PortSetup, DeviceNameIsComAndThePortNumberInDecimal) {
    // The cases cover one, two and three digits, with 255 the largest value a uint8_t holds. Port
    // 0 is passed on as COM0 and not refused.
    const struct {
        uint8_t port;
        const char *name;
    } cases[] = {{1, "COM1"}, {9, "COM9"}, {10, "COM10"}, {255, "COM255"}, {0, "COM0"}};
    for (const auto &c : cases) {
        fake::Reset();
        uint32_t handle = 0;
        std::vector<uint8_t> record = HostRecord();
        EXPECT_TRUE(OpenCatPort(&handle, c.port, record.data(), Expected().recordSize));
        const std::vector<fake::Call> opens = fake::CallsOf(Service::Open);
        // A fatal check, since opens[0] is read next.
        ASSERT_EQ(opens.size(), 1u) << c.name;
        EXPECT_EQ(opens[0].deviceName, c.name);
    }
}

TEST_F(PortSetup, OpensAnExistingDeviceSharedForReadingAndWriting) {
    uint32_t handle = 0;
    std::vector<uint8_t> record = HostRecord();
    ASSERT_TRUE(OpenCatPort(&handle, 3, record.data(), Expected().recordSize));
    const std::vector<fake::Call> opens = fake::CallsOf(Service::Open);
    ASSERT_EQ(opens.size(), 1u);
    const fake::Call &open = opens[0];
    // Flag and mode are compared as whole values, so an extra bit fails the test as surely as a
    // missing one.
    EXPECT_EQ(open.openFlag, 0x0001u) << "open if exists, never create";
    EXPECT_EQ(open.openMode, 0x0042u) << "deny none, read-write";
    EXPECT_EQ(open.attribute, 0u);
    EXPECT_EQ(open.initialSize, 0u);
    EXPECT_TRUE(open.actionGiven);
    EXPECT_FALSE(open.extendedAttributesGiven);
    EXPECT_EQ(handle, fake::kHandle);
}

TEST_F(PortSetup, ConfiguresTheLineThenLetsItSettle) {
    uint32_t handle = 0;
    std::vector<uint8_t> record = HostRecord();
    ASSERT_TRUE(OpenCatPort(&handle, 1, record.data(), Expected().recordSize));
    EXPECT_EQ(KOVGetLastError(), 0u);

    const std::vector<fake::Call> &calls = fake::Calls();
    // One open, four device controls and one sleep. The count must be right before the fixed
    // indexes below can be used.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].service, Service::Open);
    // The order is part of the check: the control block is read with 0x73 before 0x53 sends it
    // back changed.
    const uint32_t functions[] = {0x73, 0x53, 0x41, 0x42};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[1 + i].service, Service::DevIOCtl);
        EXPECT_EQ(calls[1 + i].function, functions[i]);
        EXPECT_EQ(calls[1 + i].handle, fake::kHandle);
    }
    // The pause comes last, after the line has its final settings.
    EXPECT_EQ(calls[5].service, Service::Sleep);
    EXPECT_EQ(calls[5].duration, 100u);

    // The control block goes back with the time-outs and handshake flags
    // changed and the device's own bytes 6..11 as it reported them.
    Bytes device(12);
    memcpy(device.data(), &fake::kDeviceDcb, 12);
    // Starting from the device's own block carries bytes 6 to 11 over unchanged; only the first
    // six are replaced below.
    Bytes dcb = device;
    // Both time-outs are 16-bit values with the low byte first, so 10 becomes 10, 0.
    dcb[0] = 10;
    dcb[1] = 0;
    dcb[2] = 10;
    dcb[3] = 0;
    dcb[4] = 0x02;
    dcb[5] = 0x80;
    EXPECT_TRUE(calls[1].bytes.empty());
    EXPECT_EQ(calls[2].bytes, dcb);
    // 4800 is 0x12C0 and goes out low byte first, as C0 12.
    EXPECT_EQ(calls[3].bytes, (Bytes{4800 & 0xFF, 4800 >> 8}));
    EXPECT_EQ(calls[4].bytes, (Bytes{8, 0, 2, 0}));

    // The two length arrays run parallel to functions. The query has no parameters and receives 12
    // bytes of data; the three set calls send parameters and receive nothing.
    const uint32_t parameterLengths[] = {0, 12, 2, 4};
    const uint32_t dataLengths[] = {12, 0, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        const fake::Call &ioctl = calls[1 + i];
        EXPECT_EQ(ioctl.category, 1u) << "function " << ioctl.function;
        EXPECT_EQ(ioctl.length, parameterLengths[i]) << "function " << ioctl.function;
        // A zero length must come with a null pointer, and a non-zero length with a real one.
        EXPECT_EQ(ioctl.parametersGiven, parameterLengths[i] != 0) << "function " << ioctl.function;
        EXPECT_EQ(ioctl.dataLength, dataLengths[i]) << "function " << ioctl.function;
        EXPECT_EQ(ioctl.dataGiven, dataLengths[i] != 0) << "function " << ioctl.function;
        EXPECT_FALSE(ioctl.returnedLengthsAsked) << "function " << ioctl.function;
    }
    EXPECT_TRUE(fake::Tones().empty());
    EXPECT_TRUE(fake::CallsOf(Service::Write).empty());
}

TEST_F(PortSetup, ClearsExactlyTheHostRecord) {
    uint32_t handle = 0;
    std::vector<uint8_t> record = HostRecord();
    ASSERT_TRUE(OpenCatPort(&handle, 1, record.data(), Expected().recordSize));
    const std::vector<uint8_t> cleared(Expected().recordSize, 0);
    EXPECT_TRUE(std::equal(cleared.begin(), cleared.end(), record.begin()));
    // The byte just behind the record must keep its fill, which catches clearing that runs even
    // one byte too far.
    EXPECT_EQ(record[Expected().recordSize], 0xAA);
}

// Every step of the setup that can fail, as KOVOpen reports it.
struct SetupFailure {
    const char *step;
    uint32_t function; // 0: the device open itself
    APIRET code;
    // Tones expected in the order they sound; an empty list means the step fails silently.
    std::vector<Tone> tones;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SetupFailure. It makes a failing case show the step name.
void PrintTo(const SetupFailure &row, std::ostream *out) { *out << row.step; }

// Joins the port fixture, for its reset and HostRecord(), with the parameter access that TEST_P
// needs.
class PortSetupFailure : public PortSetup, public ::testing::WithParamInterface<SetupFailure> {};

TEST_P(PortSetupFailure, FailsSilentlyOrWithItsToneAndLeavesThePortOpen) {
    const SetupFailure &row = GetParam();
    // The open is a service of its own and is made to fail by call number, while the four device
    // controls share one service and are told apart by function code.
    if (row.function == 0)
        fake::FailCall(Service::Open, 1, row.code);
    else
        fake::FailIoctl(row.function, row.code);

    uint32_t handle = 0x5555;
    std::vector<uint8_t> record = HostRecord();
    EXPECT_EQ(KOVOpen(&handle, 1, record.data()), 0u);

    EXPECT_EQ(KOVGetLastError(), row.code);
    EXPECT_EQ(fake::Tones(), row.tones);
    // This holds for every row, including the failed open, so the host gets a zeroed record even
    // when no port was opened.
    const std::vector<uint8_t> cleared(Expected().recordSize, 0);
    EXPECT_TRUE(std::equal(cleared.begin(), cleared.end(), record.begin()))
        << "record not all zero";
    EXPECT_EQ(
        std::vector<uint8_t>(record.begin() + static_cast<std::ptrdiff_t>(Expected().recordSize),
                             record.end()),
        std::vector<uint8_t>(kGuardBytes, 0xAA))
        << "wrote past the record";
    // A handle is expected only once the open has succeeded; for the open's own failure nothing is
    // claimed about the variable.
    if (row.function != 0) {
        EXPECT_EQ(handle, fake::kHandle) << "handle left with the host";
    }
    // After a failed setup step the port stays open and the host holds its handle, so releasing it
    // is left to the host.
    EXPECT_TRUE(fake::CallsOf(Service::Close).empty()) << "port closed";
    EXPECT_TRUE(fake::CallsOf(Service::Write).empty()) << "CAT frame sent";
    EXPECT_TRUE(fake::CallsOf(Service::Sleep).empty()) << "settled anyway";

    // The failing step is the last port step made.
    const std::vector<fake::Call> ioctls = fake::CallsOf(Service::DevIOCtl);
    if (row.function == 0) {
        EXPECT_TRUE(ioctls.empty());
    } else {
        ASSERT_FALSE(ioctls.empty());
        // The last control recorded is the failing one, which shows that the setup stops there.
        // For 0x53 neither 0x41 nor 0x42 may follow.
        EXPECT_EQ(ioctls.back().function, row.function);
    }
}

// The lambda turns each step text into part of the test name, so the texts must be unique and
// limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, PortSetupFailure,
    ::testing::Values(SetupFailure{"Open", 0, 110, {}},
                      SetupFailure{"QueryControlBlock", 0x73, 117, {}},
                      SetupFailure{
                          "SetControlBlock", 0x53, 31, {{500, 100}, {1500, 100}, {500, 100}}},
                      SetupFailure{"SetBitRate", 0x41, 87, {}},
                      SetupFailure{"SetLineCharacteristics", 0x42, 22, {{1500, 100}}}),
    [](const ::testing::TestParamInfo<SetupFailure> &row) { return std::string(row.param.step); });

class PortRelease : public PortSetup {
protected:
    // Leaves a non-zero LastError behind, so a test sees KOVClose write it.
    void FailAnOpen() {
        // The code 110 differs from both values the close tests expect, 0 and 6, so a KOVClose
        // that left LastError alone would be noticed.
        fake::FailCall(Service::Open, 1, 110);
        uint32_t handle = 0;
        std::vector<uint8_t> record = HostRecord();
        ASSERT_EQ(KOVOpen(&handle, 1, record.data()), 0u);
        ASSERT_EQ(KOVGetLastError(), 110u);
        // Drops the failed open from the call log, so the sequence check sees only what KOVClose
        // does.
        fake::Reset();
    }

    // Tones first (kov_ft99 only), then the closing frame, then the close.
    void ExpectCloseSequence(HFILE handle) {
        const std::vector<fake::Call> &calls = fake::Calls();
        const size_t tones = Expected().closeTones.size();
        // Demands at least one write between the tones and the close, and keeps the loop below
        // from accepting a log without a frame.
        ASSERT_GT(calls.size(), tones + 1);
        EXPECT_EQ(fake::Tones(), Expected().closeTones);
        for (size_t i = 0; i < calls.size(); ++i) {
            // The service follows from the position: tones first, the close last, writes between.
            // With one tone and five one-byte writes that is call 0, calls 1 to 5 and call 6; with
            // no tone and a single write it is just calls 0 and 1.
            const Service expected = i < tones              ? Service::Beep
                                     : i + 1 < calls.size() ? Service::Write
                                                            : Service::Close;
            EXPECT_EQ(calls[i].service, expected) << "call " << i;
            // A beep belongs to no port, so its handle is recorded as 0.
            EXPECT_EQ(calls[i].handle, expected == Service::Beep ? 0 : handle) << "call " << i;
        }
        // Compares the joined bytes, so one check fits both ways of sending the frame.
        EXPECT_EQ(fake::WrittenBytes(), (Bytes{0x00, 0x00, 0x00, 0x00, 0x80}));
    }
};

TEST_F(PortRelease, SendsTheClosingFrameThenCloses) {
    FailAnOpen();
    EXPECT_EQ(KOVClose(fake::kHandle), 1u);
    EXPECT_EQ(KOVGetLastError(), 0u);
    ExpectCloseSequence(fake::kHandle);
}

TEST_F(PortRelease, FailedCloseReturnsZeroWithItsCode) {
    FailAnOpen();
    const HFILE stale = 42;
    // The lasting failure hits each write of the frame, yet the sequence check still expects the
    // full frame and then the close: a failed frame must not keep the port from being released.
    fake::FailCall(Service::Write, 1, 6, true);
    fake::FailCall(Service::Close, 1, 6);
    EXPECT_EQ(KOVClose(stale), 0u);
    EXPECT_EQ(KOVGetLastError(), 6u);
    // The handle given to KOVClose must be the one used for the writes and the close, even when
    // those calls fail.
    ExpectCloseSequence(stale);
}

} // namespace
