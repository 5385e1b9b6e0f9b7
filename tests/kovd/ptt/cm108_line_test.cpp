// cm108: lines over the fake system (the HID reports for GPIO 1, 3 and 8,
// with and without invert, and a failure of each call), and once end to
// end, a FIFO or a regular file standing in for the hidraw node.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/kovd/ptt/line_fixture.h"

namespace kovd::ptt {
namespace {

// Expected log entries are compared as whole strings, so the flags stand in the order in which the
// fake's FlagNames appends them, whatever order the caller used.
constexpr const char *kOpen = "open /dev/hidraw0 O_WRONLY|O_NOCTTY|O_NONBLOCK|O_CLOEXEC";
constexpr const char *kLock = "flock LOCK_EX|LOCK_NB";

// One GPIO and polarity with its two reports. GPIO n is bit n - 1, so GPIO 8 is 1 << 7 = 0x80;
// that bit stands in the direction byte of both reports, and in the data byte only when the pin is
// driven high. Invert swaps the two reports: for GPIO 1, data 01 then releases and 00 keys.
struct Cm108Case {
    const char *name;
    const char *text;
    bool invert;
    const char *down; // the report that releases the line
    const char *up;   // the report that keys it
};

// GoogleTest finds this overload by argument-dependent lookup and names the case in a failure
// instead of dumping the struct's bytes.
void PrintTo(const Cm108Case &c, std::ostream *out) { *out << c.name; }

// Report number 0, then the chip's report: 0, GPIO data, GPIO direction, 0.
const Cm108Case kCm108[] = {
    {"Gpio3", "cm108:/dev/hidraw0", false, "write 00 00 00 04 00", "write 00 00 04 04 00"},
    {"Gpio1", "cm108:/dev/hidraw0:1", false, "write 00 00 00 01 00", "write 00 00 01 01 00"},
    {"Gpio8", "cm108:/dev/hidraw0:8", false, "write 00 00 00 80 00", "write 00 00 80 80 00"},
    {"Gpio1Inverted", "cm108:/dev/hidraw0:1", true, "write 00 00 01 01 00", "write 00 00 00 01 00"},
    {"Gpio8Inverted", "cm108:/dev/hidraw0:8", true, "write 00 00 80 80 00", "write 00 00 00 80 00"},
};

class Cm108Line : public LineFixture, public testing::TestWithParam<Cm108Case> {};

INSTANTIATE_TEST_SUITE_P(Gpios, Cm108Line, testing::ValuesIn(kCm108), CaseName<Cm108Case>);

TEST_P(Cm108Line, OpensNotKeyedThenKeysReleasesAndCloses) {
    const Cm108Case &c = GetParam();
    auto line = OpenLine(c.text, c.invert);
    ASSERT_TRUE(line) << why;
    EXPECT_FALSE(line->Keyed());
    ASSERT_TRUE(line->Key(true, &why)) << why;
    EXPECT_TRUE(line->Keyed());
    ASSERT_TRUE(line->Key(false, &why)) << why;
    EXPECT_FALSE(line->Keyed());
    ASSERT_TRUE(line->Key(true, &why)) << why;
    // Destroyed while keyed: the line must send the release itself, before the close, which gives
    // the fifth report in the log.
    line.reset();
    // No ioctl and no terminal settings: a hidraw node has neither.
    EXPECT_EQ(fake.Log(), (Lines{kOpen, kLock, c.down, c.up, c.down, c.up, c.down, "close"}));
    EXPECT_TRUE(reports.empty());
    ExpectAllClosed();
}

// One fault and what should follow from it. call and error go to the fake's Fail, shortWrite to
// its ShortWrite; log covers the line's whole life, up to the close when it is destroyed.
struct Cm108FailureCase {
    const char *name;
    const char *call;
    int error;
    bool persistent;
    ssize_t shortWrite; // 0: none
    bool opens;
    const char *why;
    Lines log;
    Lines reports; // each after "PTT cm108:/dev/hidraw0:3: "
};

void PrintTo(const Cm108FailureCase &c, std::ostream *out) { *out << c.name; }

constexpr const char *kDown = "write 00 00 00 04 00";

// A failed release is tried once more. WriteFailsOnce logs the EIO, the second try that succeeds,
// then the release and close on destruction; with a persistent error both tries fail and the open
// is refused. EINTR is also repeated, but without a report, and a failed close is only reported.
const Cm108FailureCase kCm108Failures[] = {
    {"Unplugged",
     "open",
     ENOENT,
     false,
     0,
     false,
     "cannot open /dev/hidraw0: No such file or directory",
     {"open /dev/hidraw0 O_WRONLY|O_NOCTTY|O_NONBLOCK|O_CLOEXEC = ENOENT"},
     {}},
    {"NotAllowed",
     "open",
     EACCES,
     false,
     0,
     false,
     "cannot open /dev/hidraw0: Permission denied",
     {"open /dev/hidraw0 O_WRONLY|O_NOCTTY|O_NONBLOCK|O_CLOEXEC = EACCES"},
     {}},
    {"LockRefused",
     "flock",
     ENOLCK,
     false,
     0,
     false,
     "cannot lock /dev/hidraw0: No locks available",
     {kOpen, "flock LOCK_EX|LOCK_NB = ENOLCK", "close"},
     {}},
    {"WriteFailsOnce",
     "write",
     EIO,
     false,
     0,
     true,
     "",
     {kOpen, kLock, "write 00 00 00 04 00 = EIO", kDown, kDown, "close"},
     {"unkeying failed (Input/output error); trying once more", "unkeyed on the second try"}},
    {"WriteFailsTwice",
     "write",
     ENODEV,
     true,
     0,
     false,
     "cannot unkey cm108:/dev/hidraw0:3: No such device",
     {kOpen, kLock, "write 00 00 00 04 00 = ENODEV", "write 00 00 00 04 00 = ENODEV", "close"},
     {"unkeying failed (No such device); trying once more",
      "unkeying failed again (No such device); the transmitter may still be keyed"}},
    {"ShortWrite",
     "",
     0,
     false,
     3,
     true,
     "",
     {kOpen, kLock, "write 00 00 00", kDown, kDown, "close"},
     {"unkeying failed (wrote 3 of 5 bytes); trying once more", "unkeyed on the second try"}},
    {"WriteInterrupted",
     "write",
     EINTR,
     false,
     0,
     true,
     "",
     {kOpen, kLock, "write 00 00 00 04 00 = EINTR", kDown, kDown, "close"},
     {}},
    {"CloseFails",
     "close",
     EBADF,
     false,
     0,
     true,
     "",
     {kOpen, kLock, kDown, kDown, "close = EBADF"},
     {"closing /dev/hidraw0 failed (Bad file descriptor)"}},
};

class Cm108Failure : public LineFixture, public testing::TestWithParam<Cm108FailureCase> {};

INSTANTIATE_TEST_SUITE_P(Calls, Cm108Failure, testing::ValuesIn(kCm108Failures),
                         CaseName<Cm108FailureCase>);

TEST_P(Cm108Failure, SaysWhyAndClosesWhatItOpened) {
    const Cm108FailureCase &c = GetParam();
    if (c.error != 0) fake.Fail(c.call, c.error, 0, c.persistent);
    if (c.shortWrite != 0) fake.ShortWrite(c.shortWrite);
    auto line = OpenLine("cm108:/dev/hidraw0");
    EXPECT_EQ(line != nullptr, c.opens);
    EXPECT_EQ(why, c.why);
    // Destroy the line before comparing: its last release and its close belong to the expected
    // log. Where the open was refused this does nothing.
    line.reset();
    EXPECT_EQ(fake.Log(), c.log);
    Lines expectedReports;
    for (const std::string &report : c.reports)
        expectedReports.push_back("PTT cm108:/dev/hidraw0:3: " + report);
    EXPECT_EQ(reports, expectedReports);
    ExpectAllClosed();
}

TEST(Cm108LineInUse, AFailedOrShortKeyReportSaysSo) {
    for (const bool shortWrite : {false, true}) {
        SCOPED_TRACE(shortWrite ? "short write" : "failed write");
        LineFixture fixture;
        // Declared after the fixture, so destroyed first: its last release and close still reach a
        // living fake.
        auto line = fixture.OpenLine("cm108:/dev/hidraw0:2");
        ASSERT_TRUE(line) << fixture.why;
        // Drop the open, the lock and the first release, so the log below holds the key report
        // alone.
        fixture.fake.ClearLog();
        // Set only now, so that the fault meets the key report and not the release sent while
        // opening.
        if (shortWrite)
            fixture.fake.ShortWrite(4);
        else
            fixture.fake.Fail("write", ENODEV);
        std::string why;
        EXPECT_FALSE(line->Key(true, &why));
        EXPECT_EQ(why, std::string("cannot key cm108:/dev/hidraw0:2: ") +
                           (shortWrite ? "wrote 4 of 5 bytes" : "No such device"));
        EXPECT_FALSE(line->Keyed());
        // A single entry: unlike a release, a failed key report is not sent again. GPIO 2 is bit
        // 0x02, and a write cut at 4 bytes loses the last 00.
        EXPECT_EQ(fixture.fake.Log(),
                  (Lines{shortWrite ? "write 00 00 02 02" : "write 00 00 02 02 00 = ENODEV"}));
    }
}

using Report = std::vector<uint8_t>;
const Report kKeyedGpio3 = {0x00, 0x00, 0x04, 0x04, 0x00};
const Report kReleasedGpio3 = {0x00, 0x00, 0x00, 0x04, 0x00};

// One read of up to 64 bytes, empty at end of file or on an error such as nothing waiting. Two
// waiting reports would come back as 10 bytes and fail the comparison with one.
std::vector<uint8_t> ReadAvailable(int fd) {
    std::vector<uint8_t> bytes(64);
    const ssize_t got = read(fd, bytes.data(), bytes.size());
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

TEST(Cm108EndToEnd, AFifoReceivesEachReportAsItIsWritten) {
    TempFolder folder("kov-ptt");
    ASSERT_TRUE(folder.Made());
    const std::string node = folder.PathOf("hidraw0");
    ASSERT_EQ(mkfifo(node.c_str(), 0600), 0);
    // The chip's side, open first: the line opens without waiting for it.
    const int chip = open(node.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(chip, 0);
    std::string error;
    const auto setting = ParseLineSetting("cm108:" + node, &error);
    ASSERT_TRUE(setting) << error;
    // The line opens its node write-only and nonblocking; on a FIFO that fails with ENXIO unless a
    // reader is already there.
    auto line = TransmitLine::Open(*setting, "/dev/ttyUSB0", &error);
    ASSERT_TRUE(line) << error;
    // A FIFO hands written bytes over at once: each read sees one report.
    EXPECT_EQ(ReadAvailable(chip), kReleasedGpio3);
    ASSERT_TRUE(line->Key(true, &error)) << error;
    EXPECT_EQ(ReadAvailable(chip), kKeyedGpio3);
    ASSERT_TRUE(line->Release(&error)) << error;
    EXPECT_EQ(ReadAvailable(chip), kReleasedGpio3);
    ASSERT_TRUE(line->Key(true, &error)) << error;
    EXPECT_EQ(ReadAvailable(chip), kKeyedGpio3);
    line.reset();
    // The bytes outlive the writer: a FIFO keeps what was written while the read end stays open.
    EXPECT_EQ(ReadAvailable(chip), kReleasedGpio3);
    close(chip);
}

TEST(Cm108EndToEnd, ARegularFileHoldsEveryReportAndIsLockedWhileOpen) {
    TempFolder folder("kov-ptt");
    ASSERT_TRUE(folder.Made());
    const std::string node = folder.PathOf("hidraw1");
    std::ofstream(node).close();
    LineSetting setting{LineKind::Cm108, node, 8, false};
    std::string error;
    {
        // The inner scope ends the line before the file is read, so the release sent on
        // destruction is in it.
        auto line = TransmitLine::Open(setting, "", &error);
        ASSERT_TRUE(line) << error;
        // A second holder of the node is refused, and told who holds it.
        std::string busy;
        // flock belongs to the open file description, so a second open in this same process
        // conflicts too, and the holder named is this process.
        EXPECT_FALSE(TransmitLine::Open(setting, "", &busy));
        EXPECT_EQ(busy,
                  node + " is in use by another program (pid " + std::to_string(getpid()) + ")");
        ASSERT_TRUE(line->Key(true, &error)) << error;
    }
    std::ifstream file(node, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x80, 0x00,    // opened
                                           0x00, 0x00, 0x80, 0x80, 0x00,    // keyed
                                           0x00, 0x00, 0x00, 0x80, 0x00})); // destroyed
    // Released with the line: the node can be held again.
    EXPECT_TRUE(TransmitLine::Open(setting, "", &error)) << error;
}

} // namespace
} // namespace kovd::ptt
