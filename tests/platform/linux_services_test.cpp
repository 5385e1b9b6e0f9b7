// The Linux layer of the OS/2 services, on a pseudo-terminal in place of a
// COM port. Time limits here only keep a broken read from hanging the suite.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os2_services.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Sits between the time-outs the tests set: far above the usual 0.1 s, so a loaded machine passes,
// and below the 10 s given to reads that must end early, so one that waits out its time-out fails.
constexpr auto kNoHang = 5s;
// OpenCom makes this the name COM4, and TearDown clears KOV_COM4. The tests that use no
// pseudo-terminal take COM6 and COM0.
constexpr int kPort = 4;

// Hands back the DosOpen code unchanged, so a test can check a refusal as well as a success. The
// flag is open-if-exists alone: a device that is not there has to fail the open.
APIRET OpenCom(int port, HFILE *handle) {
    uint32_t action = 0;
    const std::string name = "COM" + std::to_string(port);
    return DosOpen(name.c_str(), handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                   OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr);
}

// A query passes no parameter packet and receives the block as data; the setters below do the
// reverse.
APIRET QueryDcb(HFILE handle, DcbPacket *dcb) {
    return DosDevIOCtl(handle, IOCTL_ASYNC, ASYNC_GETDCBINFO, nullptr, 0, nullptr, dcb, sizeof *dcb,
                       nullptr);
}

// Takes the block by value, so the caller's copy stays as it was and can be compared with a later
// query.
APIRET SetDcb(HFILE handle, DcbPacket dcb) {
    return DosDevIOCtl(handle, IOCTL_ASYNC, ASYNC_SETDCBINFO, &dcb, sizeof dcb, nullptr, nullptr, 0,
                       nullptr);
}

APIRET SetBitRate(HFILE handle, uint16_t rate) {
    return DosDevIOCtl(handle, IOCTL_ASYNC, ASYNC_SETBAUDRATE, &rate, sizeof rate, nullptr, nullptr,
                       0, nullptr);
}

// The tests fill the packet in the order data bits, parity, stop bits: {8, 0, 2, 0} is eight bits,
// no parity, two stop bits.
APIRET SetLine(HFILE handle, LineControlPacket line) {
    return DosDevIOCtl(handle, IOCTL_ASYNC, ASYNC_SETLINECTRL, &line, sizeof line, nullptr, nullptr,
                       0, nullptr);
}

// Turns the whole packet into a byte vector, so that one comparison covers every field and a
// mismatch prints the bytes.
Bytes AsBytes(const DcbPacket &dcb) {
    Bytes bytes(sizeof dcb);
    memcpy(bytes.data(), &dcb, sizeof dcb);
    return bytes;
}

struct ReadResult {
    APIRET code;
    Bytes bytes;
    Clock::duration took;
};

// Does one DosRead and times that call alone. A short read is not padded: two bytes arriving out
// of five give a vector of size 2.
ReadResult Read(HFILE handle, uint32_t length) {
    Bytes buffer(length);
    uint32_t got = 0;
    const auto start = Clock::now();
    const APIRET code = DosRead(handle, buffer.data(), length, &got);
    const auto took = Clock::now() - start;
    // The clamp keeps a count above `length` from growing the vector with zeros that were never
    // read.
    buffer.resize(got <= length ? got : length);
    return ReadResult{code, buffer, took};
}

// Ties COM4 to the slave side of a pseudo-terminal, while the test plays the radio through `pty`.
// Tests call Open first and then Configure, which needs the open handle; closing and clearing the
// variable are left to TearDown.
class LinuxPort : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        pty.BindTo(kPort);
    }
    void TearDown() override {
        // The handle is a file descriptor and starts as 0, which is standard input. Without the
        // flag, a test whose open failed would close that.
        if (open) DosClose(handle);
        unsetenv(("KOV_COM" + std::to_string(kPort)).c_str());
    }

    void Open() {
        // A failed ASSERT returns from here before `open` is set, so TearDown leaves the handle
        // alone.
        ASSERT_EQ(OpenCom(kPort, &handle), NO_ERROR);
        open = true;
    }

    // The line as the driver sets it up; time-outs in units of 0.01 s.
    void Configure(uint16_t readTimeout = 10, uint16_t writeTimeout = 10) {
        // Starts from the port's present block, so the fields not assigned below go back as they
        // were found.
        DcbPacket dcb{};
        ASSERT_EQ(QueryDcb(handle, &dcb), NO_ERROR);
        dcb.WriteTimeout = writeTimeout;
        dcb.ReadTimeout = readTimeout;
        dcb.Flags1 = DCB_FLAGS1_DTR_HANDSHAKE;
        dcb.Flags2 = DCB_FLAGS2_RTS_HANDSHAKE;
        ASSERT_EQ(SetDcb(handle, dcb), NO_ERROR);
        ASSERT_EQ(SetBitRate(handle, 4800), NO_ERROR);
        ASSERT_EQ(SetLine(handle, LineControlPacket{8, 0, 2, 0}), NO_ERROR);
    }

    PseudoTerminal pty;
    HFILE handle = 0;
    bool open = false;
};

// Compares device numbers, not paths: the handle and the pseudo-terminal's own slave descriptor
// must refer to the same terminal device.
TEST_F(LinuxPort, ComNumberOpensTheDeviceItsVariableNames) {
    Open();
    struct stat opened {
    }, expected{};
    ASSERT_EQ(fstat(static_cast<int>(handle), &opened), 0);
    ASSERT_EQ(fstat(pty.Slave(), &expected), 0);
    EXPECT_EQ(opened.st_rdev, expected.st_rdev);

    // Opened shared: a second open of the same port succeeds.
    HFILE second = 0;
    EXPECT_EQ(OpenCom(kPort, &second), NO_ERROR);
    EXPECT_EQ(DosClose(second), NO_ERROR);
}

class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Made()); }
    void TearDown() override {
        unsetenv("KOV_COM6");
        unsetenv("KOV_COM0");
    }
    // Must stay declared before `dir`: members are initialised in the order of declaration, and
    // `dir` takes its path from the folder.
    const testsupport::TempFolder folder{"kov_port"};
    const std::string dir = folder.Path();
};

TEST_F(ScratchDirectory, MissingDeviceFailsTheOpenAndIsNotCreated) {
    const std::string absent = dir + "/ttyABSENT";
    setenv("KOV_COM6", absent.c_str(), 1);
    HFILE handle = 0;
    EXPECT_EQ(OpenCom(6, &handle), ERROR_OPEN_FAILED);
    struct stat info {};
    EXPECT_NE(stat(absent.c_str(), &info), 0) << "the open created the device";
}

TEST_F(ScratchDirectory, Com0HasNoDefaultDevice) {
    unsetenv("KOV_COM0");
    HFILE handle = 0;
    EXPECT_EQ(OpenCom(0, &handle), ERROR_OPEN_FAILED);
}

TEST_F(ScratchDirectory, DeviceWithoutPermissionIsAccessDenied) {
    const std::string locked = dir + "/locked";
    // Mode 0 gives nobody permission on the file, though this creating open still yields a
    // descriptor, which is closed at once.
    const int fd = open(locked.c_str(), O_CREAT | O_WRONLY, 0);
    ASSERT_GE(fd, 0);
    close(fd);
    // Lets the ordinary user search the folder. Otherwise the refusal could come from the folder
    // and the file's own mode would go untested.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    setenv("KOV_COM6", locked.c_str(), 1);
    // Root opens anything, so the open runs in a child as an ordinary user.
    const auto openAsUser = [] {
        // The group goes first, because a process that has given up root can no longer change its
        // group. Status 100 marks a failed switch, so it cannot pass for the expected code.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        HFILE handle = 0;
        // Carries the open's result to the parent as the exit status; _exit skips the exit
        // handlers the child inherited from the test program.
        _exit(static_cast<int>(OpenCom(6, &handle)));
    };
    EXPECT_EXIT(openAsUser(), ::testing::ExitedWithCode(ERROR_ACCESS_DENIED), "");
}

// /dev/null opens like any device but has no terminal settings, so the refusal comes at the first
// control call and not at the open.
TEST_F(ScratchDirectory, NonSerialDeviceOpensButRefusesTheControlBlock) {
    setenv("KOV_COM6", "/dev/null", 1);
    HFILE handle = 0;
    ASSERT_EQ(OpenCom(6, &handle), NO_ERROR);
    DcbPacket dcb{};
    EXPECT_EQ(QueryDcb(handle, &dcb), ERROR_INVALID_CATEGORY);
    EXPECT_EQ(DosClose(handle), NO_ERROR);
}

TEST_F(LinuxPort, ControlBlockComesBackAsSet) {
    Open();
    DcbPacket found{};
    ASSERT_EQ(QueryDcb(handle, &found), NO_ERROR);
    // Copies the block found, so the fields not changed below hold values the port itself reported
    // and the byte-for-byte comparison is fair.
    DcbPacket set = found;
    set.WriteTimeout = 10;
    set.ReadTimeout = 10;
    set.Flags1 = DCB_FLAGS1_DTR_HANDSHAKE;
    set.Flags2 = DCB_FLAGS2_RTS_HANDSHAKE;
    ASSERT_EQ(SetDcb(handle, set), NO_ERROR);
    DcbPacket again{};
    ASSERT_EQ(QueryDcb(handle, &again), NO_ERROR);
    EXPECT_EQ(AsBytes(again), AsBytes(set));
}

TEST_F(LinuxPort, ConfiguredLineIsRaw4800EightNoneTwo) {
    // Start from a line set up for something else entirely.
    termios hostile{};
    ASSERT_EQ(tcgetattr(pty.Slave(), &hostile), 0);
    hostile.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    hostile.c_iflag |= IXON | IXOFF | ICRNL | ISTRIP;
    hostile.c_oflag |= OPOST | ONLCR;
    // CSIZE is a mask over several bits, so it is cleared before CS7 goes in. Speed, byte size,
    // parity, stop bits and flow control thus all start out different from what is checked below.
    hostile.c_cflag = (hostile.c_cflag & ~CSIZE) | CS7 | PARENB | PARODD | CRTSCTS;
    hostile.c_cflag &= ~CSTOPB;
    cfsetispeed(&hostile, B9600);
    cfsetospeed(&hostile, B9600);
    // Terminal settings belong to the device and not to a descriptor, so the port opened next
    // finds the line in this state.
    ASSERT_EQ(tcsetattr(pty.Slave(), TCSANOW, &hostile), 0);

    Open();
    Configure();
    termios line{};
    ASSERT_EQ(tcgetattr(static_cast<int>(handle), &line), 0);
    EXPECT_EQ(cfgetispeed(&line), B4800);
    EXPECT_EQ(cfgetospeed(&line), B4800);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | PARODD), 0u);
    // CSTOPB set means two stop bits; clear, as left above, means one.
    EXPECT_NE(line.c_cflag & CSTOPB, 0u);
    // Stays off although the control block carries DCB_FLAGS2_RTS_HANDSHAKE: with CRTSCTS the
    // output would wait for the other end to raise CTS.
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(line.c_cflag & CREAD, 0u);
    // CLOCAL makes the line ignore the modem control signals, so a missing carrier does not count
    // as a hang-up.
    EXPECT_NE(line.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(line.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK), 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);

    // Every byte value crosses unchanged both ways.
    const Bytes awkward{0x0D, 0x0A, 0x11, 0x13, 0x03, 0x04, 0x7F, 0xFF, 0x00};
    // A line left in its earlier mode would alter or swallow some of these: ICRNL and ONLCR act on
    // 0x0D and 0x0A, IXON takes 0x11 and 0x13 as flow control, and ISIG takes 0x03 as an
    // interrupt.
    uint32_t written = 0;
    ASSERT_EQ(DosWrite(handle, awkward.data(), static_cast<uint32_t>(awkward.size()), &written),
              NO_ERROR);
    EXPECT_EQ(written, awkward.size());
    EXPECT_EQ(pty.Receive(awkward.size()), awkward);
    ASSERT_TRUE(pty.Send(awkward));
    EXPECT_EQ(Read(handle, static_cast<uint32_t>(awkward.size())).bytes, awkward);
}

TEST_F(LinuxPort, RefusedSettingsFailTheirStep) {
    Open();
    // 4801 is one off a real rate, so a near miss must not be rounded. Zero matters because
    // termios has a B0, which means hang up and is not a speed.
    for (const uint16_t rate : {uint16_t{0}, uint16_t{4801}, uint16_t{65535}})
        EXPECT_EQ(SetBitRate(handle, rate), ERROR_INVALID_PARAMETER) << rate << " bit/s";
    // The data bits are out of range in the first two, as termios has sizes 5 to 8 only; the third
    // has an unknown parity, the fourth an unknown stop value.
    const LineControlPacket formats[] = {{9, 0, 2, 0}, {4, 0, 0, 0}, {8, 5, 2, 0}, {8, 0, 3, 0}};
    for (const LineControlPacket &format : formats)
        EXPECT_EQ(SetLine(handle, format), ERROR_INVALID_PARAMETER)
            << int{format.DataBits} << " bits, parity " << int{format.Parity} << ", stop "
            << int{format.StopBits};
}

TEST_F(LinuxPort, ReadReturnsOnceTheRequestedBytesHaveArrived) {
    Open();
    Configure(1000); // waiting out a 10 s time-out would show
    ASSERT_TRUE(pty.Send({1, 2, 3}));
    // Three bytes wait before the read starts and three more come during it, so the read has to
    // join two arrivals and stop at five of the six.
    std::thread radio([&] {
        std::this_thread::sleep_for(50ms);
        pty.Send({4, 5, 6});
    });
    const ReadResult first = Read(handle, 5);
    // Joined before the results are checked: destroying a std::thread that is still joinable ends
    // the whole process.
    radio.join();
    EXPECT_EQ(first.code, NO_ERROR);
    EXPECT_EQ(first.bytes, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_LT(first.took, kNoHang);

    // The byte beyond the request waits for the next read.
    const ReadResult next = Read(handle, 1);
    EXPECT_EQ(next.code, NO_ERROR);
    EXPECT_EQ(next.bytes, (Bytes{6}));
}

TEST_F(LinuxPort, SilenceEndsTheReadWithFewerBytesAndNoError) {
    Open();
    Configure(10);
    ASSERT_TRUE(pty.Send({7, 8}));
    // Asks for five with two there. The time-out is reported as success, so the count alone tells
    // the caller that the reply is short.
    const ReadResult partial = Read(handle, 5);
    EXPECT_EQ(partial.code, NO_ERROR);
    EXPECT_EQ(partial.bytes, (Bytes{7, 8}));
    EXPECT_LT(partial.took, kNoHang);

    const ReadResult nothing = Read(handle, 5);
    EXPECT_EQ(nothing.code, NO_ERROR);
    EXPECT_TRUE(nothing.bytes.empty());
    EXPECT_LT(nothing.took, kNoHang);
}

TEST_F(LinuxPort, EachByteRestartsTheReadTimeOut) {
    // A radio pacing its reply: 16 bytes 30 ms apart take longer than the
    // 0.1 s time-out, yet no gap reaches it.
    Open();
    Configure(10);
    Bytes reply;
    // Gives 0xA0 to 0xAF, all different, so a lost or swapped byte shows in the comparison.
    for (uint8_t i = 0; i < 16; ++i)
        reply.push_back(static_cast<uint8_t>(0xA0 + i));
    std::thread radio([&] {
        for (const uint8_t byte : reply) {
            std::this_thread::sleep_for(30ms);
            pty.Send({byte});
        }
    });
    // Sixteen gaps of 30 ms make at least 480 ms. One deadline of 0.1 s from the start of the read
    // would return about three bytes.
    const ReadResult block = Read(handle, 16);
    radio.join();
    EXPECT_EQ(block.code, NO_ERROR);
    EXPECT_EQ(block.bytes, reply);
}

// Waits until the port has input, as a radio's bytes that already arrived.
bool InputWaiting(HFILE handle) {
    // Polls the port's own descriptor, which shows that bytes are there without consuming them.
    // After 5 s of nothing it returns false.
    pollfd entry{static_cast<int>(handle), POLLIN, 0};
    return poll(&entry, 1, 5000) == 1;
}

// Passes one command byte as the parameter and one reserved byte as data. `function` can be
// replaced to try a call the layer must refuse.
APIRET FlushInput(HFILE handle, uint32_t function = DEV_FLUSHINPUT) {
    uint8_t command = 0, reserved = 0;
    return DosDevIOCtl(handle, IOCTL_GENERAL, function, &command, sizeof command, nullptr,
                       &reserved, sizeof reserved, nullptr);
}

TEST_F(LinuxPort, InputFlushDropsWhatIsWaitingAndNothingThatComesAfter) {
    Open();
    Configure(10);
    ASSERT_TRUE(pty.Send({0x11, 0x22, 0x33}));
    // Bytes sent from the master side may reach the slave a little later. A flush that ran before
    // them would leave them to be read as new input.
    ASSERT_TRUE(InputWaiting(handle));
    EXPECT_EQ(FlushInput(handle), NO_ERROR);
    ASSERT_TRUE(pty.Send({0x44, 0x55}));
    // Five are asked for, so any byte left from before the flush would appear in front of 0x44.
    // The read ends by its time-out.
    EXPECT_EQ(Read(handle, 5).bytes, (Bytes{0x44, 0x55}));
    // Output is not touched: what was written still reaches the radio.
    const uint8_t frame[5] = {0, 0, 0, 0, 0xF7};
    uint32_t written = 0;
    ASSERT_EQ(DosWrite(handle, frame, sizeof frame, &written), NO_ERROR);
    // Flushing straight after the write shows that only the input queue is emptied; discarding
    // output as well could lose the frame.
    EXPECT_EQ(FlushInput(handle), NO_ERROR);
    EXPECT_EQ(pty.Receive(5), (Bytes{0, 0, 0, 0, 0xF7}));

    EXPECT_EQ(FlushInput(handle, 0x02), ERROR_INVALID_PARAMETER) << "only the input flush";
}

TEST_F(LinuxPort, ReaderPastItsDeadlineStillTakesTheBytesThatAreThere) {
    // A read time-out of 0 puts the deadline behind the reader as it starts,
    // like a reader pre-empted past its deadline.
    Open();
    Configure(0);
    ASSERT_TRUE(pty.Send({0x09, 0x08, 0x07}));
    // Without this wait a read with no time to spare could rightly come back empty, and the test
    // would fail by chance.
    ASSERT_TRUE(InputWaiting(handle));
    // The reader has to look at the line before it gives up on the deadline; checking the clock
    // first would return nothing here.
    const ReadResult late = Read(handle, 3);
    EXPECT_EQ(late.code, NO_ERROR);
    EXPECT_EQ(late.bytes, (Bytes{0x09, 0x08, 0x07}));
}

// 4800 bit/s, 11 bits a byte.
constexpr auto WireTime(size_t bytes) {
    // The count is 64 bits wide because 400 * 11 * 1,000,000 is 4.4 billion, too much for 32 bits.
    // Divided by 4800 that gives 916,666 microseconds; five bytes take 11,458.
    return std::chrono::microseconds(static_cast<int64_t>(bytes) * 11 * 1'000'000 / 4800);
}

TEST_F(LinuxPort, ReadTimeOutStartsWhenTheWrittenBytesHaveLeftTheWire) {
    Open();
    Configure(10);
    // 400 bytes are 917 ms on the wire; the write returns once they are queued.
    const Bytes burst(400, 0x0A);
    uint32_t written = 0;
    auto start = Clock::now();
    ASSERT_EQ(DosWrite(handle, burst.data(), static_cast<uint32_t>(burst.size()), &written),
              NO_ERROR);
    // Half of 917 ms is about 458 ms, well clear of both a write that only queues and one that
    // waits for the last bit.
    EXPECT_LT(Clock::now() - start, WireTime(burst.size()) / 2) << "the write waited for the wire";
    EXPECT_EQ(written, burst.size());

    // A reply 0.5 s after the write, long after 0.1 s but before the bytes
    // have left: still in time.
    std::thread radio([&] {
        std::this_thread::sleep_for(500ms);
        pty.Send({0x42});
    });
    // The deadline is the end of the burst plus the time-out, about 917 + 100 ms after the write,
    // so a byte at 500 ms is in time. Counted from the call, the read would have ended at 100 ms.
    const ReadResult reply = Read(handle, 1);
    radio.join();
    EXPECT_EQ(reply.bytes, (Bytes{0x42}));
    // Empties the line of the first burst before the next is written.
    EXPECT_EQ(pty.Receive(burst.size()), burst);

    // Silence after a frame: the read gives up 0.1 s after the frame is out.
    start = Clock::now();
    // The first burst may still count as being on the wire at this point, and these bytes then
    // queue behind it. The wait can therefore be longer than for 100 bytes alone, and only its
    // lower end is checked closely.
    ASSERT_EQ(DosWrite(handle, burst.data(), 100, &written), NO_ERROR);
    const ReadResult silence = Read(handle, 1);
    EXPECT_TRUE(silence.bytes.empty());
    // 229 ms for 100 bytes plus 95 ms makes 324 ms; the 95 in place of 100 leaves 5 ms for
    // rounding.
    EXPECT_GE(Clock::now() - start, WireTime(100) + 95ms);
    EXPECT_LT(silence.took, kNoHang);
}

// The clock the host reads to time its frames and its key: when the bytes
// written so far have left the wire, never before they could have.
TEST_F(LinuxPort, TheWiresClockSaysWhenTheWrittenBytesHaveLeft) {
    Open();
    Configure(10);
    const Bytes frame(5, 0x0A);
    uint32_t written = 0;
    // Taken ahead of both writes, and `after` once the clock has been read, so the two bracket the
    // moment the sending began.
    const auto before = Clock::now();
    ASSERT_EQ(DosWrite(handle, frame.data(), 5, &written), NO_ERROR);
    ASSERT_EQ(DosWrite(handle, frame.data(), 5, &written), NO_ERROR);
    // The value counts nanoseconds on the steady clock, so it converts directly to a time point
    // that can be compared with Clock::now().
    const Clock::time_point idle{std::chrono::nanoseconds(KovWireIdleNs(handle))};
    const auto after = Clock::now();
    // The second frame goes out behind the first.
    EXPECT_GE(idle, before + WireTime(10));
    // Ten bytes take about 22.9 ms, and the line was idle at first, so the end cannot lie further
    // ahead than that.
    EXPECT_LE(idle, after + WireTime(10));
    EXPECT_EQ(pty.Receive(10), Bytes(10, 0x0A));
    // Long after, the wire is idle now.
    std::this_thread::sleep_for(WireTime(10));
    const auto now = Clock::now();
    // An idle wire reports the present moment and not the past time at which the last byte left;
    // the readings on either side pin that down.
    const Clock::time_point idleNow{std::chrono::nanoseconds(KovWireIdleNs(handle))};
    const auto later = Clock::now();
    EXPECT_GE(idleNow, now);
    EXPECT_LE(idleNow, later);
}

// Has to be a real handler: the default action of SIGUSR1 would end the process, and an ignored
// signal would not interrupt the poll.
void IgnoreSignal(int) {}

TEST_F(LinuxPort, SignalDuringAReadIsNotAnError) {
    struct sigaction interrupt {
    }, previous{};
    interrupt.sa_handler = IgnoreSignal; // no SA_RESTART: poll returns EINTR
    sigemptyset(&interrupt.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &interrupt, &previous), 0);
    Open();
    // The signal is aimed at the thread that does the reading; one sent to the whole process could
    // be taken by the helper thread instead.
    const pthread_t reader = pthread_self();
    // Signals go out about 20 and 40 ms after the start, and the bytes, if there are any, at about
    // 60 ms.
    const auto interruptTwiceThenSend = [&](const Bytes &bytes) {
        for (int i = 0; i < 2; ++i) {
            std::this_thread::sleep_for(20ms);
            pthread_kill(reader, SIGUSR1);
        }
        if (!bytes.empty()) {
            std::this_thread::sleep_for(20ms);
            pty.Send(bytes);
        }
    };

    // Two seconds leave ample room for the reply at 60 ms, so a short result means that a signal
    // cut the read off.
    Configure(200);
    std::thread radio(interruptTwiceThenSend, Bytes{1, 2, 3, 4, 5});
    const ReadResult answered = Read(handle, 5);
    radio.join();
    EXPECT_EQ(answered.code, NO_ERROR);
    EXPECT_EQ(answered.bytes, (Bytes{1, 2, 3, 4, 5}));

    // Both signals normally fall inside this 0.1 s, so the read has to resume after each and still
    // end by its time-out, without an error.
    Configure(10);
    std::thread silent(interruptTwiceThenSend, Bytes{});
    const ReadResult timedOut = Read(handle, 5);
    silent.join();
    EXPECT_EQ(timedOut.code, NO_ERROR);
    EXPECT_TRUE(timedOut.bytes.empty());
    EXPECT_LT(timedOut.took, kNoHang);

    // Signal handling is process-wide, so the earlier action is put back for the tests that
    // follow.
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST_F(LinuxPort, HangUpEndsTheReadWithAnError) {
    Open();
    Configure(1000);
    std::thread radio([&] {
        std::this_thread::sleep_for(50ms);
        // Closing the master hangs up the slave, as if the device had gone. The read must notice
        // at once and not sit out its 10 s.
        pty.CloseMaster();
    });
    const ReadResult cut = Read(handle, 5);
    radio.join();
    // Unlike silence, which returns NO_ERROR with fewer bytes, a lost line is an error, so a
    // caller can tell the two apart.
    EXPECT_EQ(cut.code, ERROR_READ_FAULT);
    EXPECT_LT(cut.took, kNoHang);

    const uint8_t frame[5] = {0, 0, 0, 0, 0x80};
    uint32_t written = 0;
    EXPECT_EQ(DosWrite(handle, frame, sizeof frame, &written), ERROR_WRITE_FAULT);
}

TEST_F(LinuxPort, WriteNeverBlocksPastItsTimeOut) {
    // Nobody reads the line: the output fills up and the write gives up.
    Open();
    Configure(10, 10);
    // One MiB is far more than a pseudo-terminal buffers, so the write cannot finish while nobody
    // receives.
    const Bytes flood(1 << 20, 0x55);
    uint32_t written = 0;
    const auto start = Clock::now();
    // The return code is not looked at: the test fixes only that the call comes back in time and
    // reports fewer bytes than it was given.
    DosWrite(handle, flood.data(), static_cast<uint32_t>(flood.size()), &written);
    EXPECT_LT(Clock::now() - start, kNoHang);
    EXPECT_LT(written, flood.size());
}

// The wire tap: a pipe named in KOV_WIRE_TAP_FD gets every byte the line
// moved, as records of direction, length (low byte first) and bytes.
class WireTap : public LinuxPort {
protected:
    void SetUp() override {
        LinuxPort::SetUp();
        ASSERT_EQ(pipe2(tap, O_CLOEXEC), 0);
        // The layer gets the write end as a decimal number in the environment; the test keeps the
        // read end.
        setenv("KOV_WIRE_TAP_FD", std::to_string(tap[1]).c_str(), 1);
    }
    void TearDown() override {
        // Cleared before the pipe is closed, so the variable never names a descriptor number that
        // something else may have been given.
        unsetenv("KOV_WIRE_TAP_FD");
        close(tap[0]);
        close(tap[1]);
        LinuxPort::TearDown();
    }

    // Everything in the pipe now.
    Bytes Records() {
        Bytes bytes;
        for (;;) {
            // The test itself holds the write end open, so reading an empty pipe would block and
            // not report its end. The poll with no wait stops the loop first.
            pollfd entry{tap[0], POLLIN, 0};
            if (poll(&entry, 1, 0) <= 0) break;
            uint8_t chunk[8192];
            const ssize_t got = read(tap[0], chunk, sizeof chunk);
            if (got <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }

    int tap[2] = {-1, -1};
};

TEST_F(WireTap, WritesAndReadsGoToTheTapAsRecords) {
    Open();
    Configure();
    const Bytes frame = {0x00, 0x74, 0x70, 0x00, 0x0A};
    uint32_t written = 0;
    ASSERT_EQ(DosWrite(handle, frame.data(), 5, &written), NO_ERROR);
    EXPECT_EQ(pty.Receive(5), frame);
    ASSERT_TRUE(pty.Send({0x00, 0x00, 0x00, 0x64, 0xF7}));
    EXPECT_EQ(Read(handle, 5).bytes, (Bytes{0x00, 0x00, 0x00, 0x64, 0xF7}));
    EXPECT_EQ(Read(handle, 5).bytes, Bytes{}); // silence: no record
    // Each record is 3 + 5 = 8 bytes: the direction, the length as 5 + 0 * 256, then the data.
    // They stand in the order in which the line moved them.
    EXPECT_EQ(Records(), (Bytes{'W', 5, 0, 0x00, 0x74, 0x70, 0x00, 0x0A, 'R', 5, 0, 0x00, 0x00,
                                0x00, 0x64, 0xF7}));
}

TEST_F(WireTap, ALongReadComesInRecordsThatFitAPipeAtOnce) {
    Open();
    Configure();
    // More than one record can carry: with at most 4093 bytes in each, 5000 need at least two.
    Bytes status(5000);
    for (size_t i = 0; i < status.size(); ++i)
        status[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(pty.Send(status));
    const ReadResult read = Read(handle, 5000);
    ASSERT_EQ(read.bytes, status);
    // The pseudo-terminal may hand the bytes over in pieces: each read's
    // records, joined, carry them all in order.
    Bytes joined;
    const Bytes records = Records();
    // Walks from header to header and goes on only while a full three-byte header is left.
    for (size_t at = 0; at + 3 <= records.size();) {
        EXPECT_EQ(records[at], 'R');
        // The low byte comes first: 0xFD, 0x0F is 253 + 15 * 256 = 4093. With its header such a
        // record has 4096 bytes, which is PIPE_BUF on Linux, the most a pipe takes in one
        // undivided write.
        const size_t length = records[at + 1] | (records[at + 2] << 8);
        EXPECT_LE(length, 4093u);
        joined.insert(joined.end(), records.begin() + static_cast<ptrdiff_t>(at + 3),
                      records.begin() + static_cast<ptrdiff_t>(at + 3 + length));
        at += 3 + length;
    }
    EXPECT_EQ(joined, status);
}

TEST_F(WireTap, AFullTapNeverHoldsUpTheLine) {
    // Fill the pipe, then make its end blocking again: the tap must not wait.
    ASSERT_EQ(fcntl(tap[1], F_SETFL, O_NONBLOCK), 0);
    const Bytes filler(4096, 0);
    // Ends when a non-blocking write finds no room. On a blocking end this loop would never
    // return, since nobody reads the pipe.
    while (write(tap[1], filler.data(), filler.size()) > 0) {
    }
    ASSERT_EQ(fcntl(tap[1], F_SETFL, 0), 0);
    Open();
    Configure();
    const Bytes frame = {0x00, 0x00, 0x00, 0x00, 0x10};
    uint32_t written = 0;
    const auto start = Clock::now();
    EXPECT_EQ(DosWrite(handle, frame.data(), 5, &written), NO_ERROR);
    EXPECT_LT(Clock::now() - start, kNoHang);
    // The record may be lost but the frame may not: the line gets all five bytes whatever state
    // the tap is in.
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(pty.Receive(5), frame);
}

TEST_F(WireTap, ADescriptorThatIsNotOneIsIgnored) {
    // Among these are a word, a negative number, one too large for an int and one too high to be
    // an open descriptor here. Each must leave the write to the line working.
    for (const char *value : {"", "x", "-1", "99999999999", "987654"}) {
        setenv("KOV_WIRE_TAP_FD", value, 1);
        // The port is opened once, under the first value; the later values are set while it is
        // already open.
        if (!open) Open();
        const Bytes frame = {0x00, 0x00, 0x00, 0x00, 0xF7};
        uint32_t written = 0;
        EXPECT_EQ(DosWrite(handle, frame.data(), 5, &written), NO_ERROR) << value;
        EXPECT_EQ(written, 5u) << value;
        EXPECT_EQ(pty.Receive(5), frame) << value;
    }
    // The variable no longer names the fixture's own pipe, so nothing may have reached it.
    EXPECT_EQ(Records(), Bytes{});
}

TEST(BadHandle, EveryServiceReportsInvalidHandle) {
    const int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    // Leaves a number that was valid a moment ago. Nothing may be opened before the checks, or the
    // system could hand the same number out again.
    close(fd);
    // The other two were never open: one is a huge positive number, and the last becomes -1 when
    // taken as an int.
    for (const HFILE handle : {static_cast<HFILE>(fd), HFILE{0x7FFFFFF0}, HFILE{0xFFFFFFFF}}) {
        uint8_t buffer[5] = {};
        uint32_t count = 0;
        DcbPacket dcb{};
        EXPECT_EQ(DosRead(handle, buffer, sizeof buffer, &count), ERROR_INVALID_HANDLE) << handle;
        EXPECT_EQ(DosWrite(handle, buffer, sizeof buffer, &count), ERROR_INVALID_HANDLE) << handle;
        EXPECT_EQ(QueryDcb(handle, &dcb), ERROR_INVALID_HANDLE) << handle;
        EXPECT_EQ(DosClose(handle), ERROR_INVALID_HANDLE) << handle;
        // This call returns a time and has no error code, so -1 stands for a bad handle.
        EXPECT_EQ(KovWireIdleNs(handle), -1) << handle;
    }
}

TEST(ManyDescriptors, OpeningAndClosingAgainAndAgainNeverRunsOut) {
    setenv("KOV_COM6", "/dev/null", 1);
    // Every round must give back whatever the open took, because anything kept would add up over
    // 500 rounds.
    for (int i = 0; i < 500; ++i) {
        HFILE handle = 0;
        ASSERT_EQ(OpenCom(6, &handle), NO_ERROR) << "open " << i;
        ASSERT_EQ(DosClose(handle), NO_ERROR) << "close " << i;
    }
    unsetenv("KOV_COM6");
}

TEST(ManyDescriptors, PortOpenedPastTheFirstFewHundredKeepsItsSettings) {
    // A host with many files open gets a high descriptor for the port.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Leaves room for the 1024 fillers and, beyond them, for the standard streams, the
    // pseudo-terminal and the port.
    if (limit.rlim_cur < 1100) GTEST_SKIP() << "too few descriptors allowed";
    std::vector<int> fillers;
    for (int i = 0; i < 1024; ++i)
        fillers.push_back(open("/dev/null", O_RDONLY));
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    pty.BindTo(kPort);
    HFILE handle = 0;
    ASSERT_EQ(OpenCom(kPort, &handle), NO_ERROR);
    // The system hands out the lowest free number, so once 1024 fillers are open no number below
    // 1024 is left.
    EXPECT_GE(handle, 1024u);

    DcbPacket dcb{};
    ASSERT_EQ(QueryDcb(handle, &dcb), NO_ERROR);
    dcb.ReadTimeout = 10;
    dcb.WriteTimeout = 10;
    ASSERT_EQ(SetDcb(handle, dcb), NO_ERROR);
    DcbPacket again{};
    ASSERT_EQ(QueryDcb(handle, &again), NO_ERROR);
    // An ASSERT, because the read below depends on this time-out to end; if the setting had been
    // lost, the test could hang there.
    ASSERT_EQ(again.ReadTimeout, 10);
    const ReadResult nothing = Read(handle, 5);
    EXPECT_EQ(nothing.code, NO_ERROR);
    EXPECT_LT(nothing.took, kNoHang);

    EXPECT_EQ(DosClose(handle), NO_ERROR);
    for (const int filler : fillers)
        close(filler);
    unsetenv(("KOV_COM" + std::to_string(kPort)).c_str());
}

} // namespace
