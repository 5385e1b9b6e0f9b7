// rts: and dtr: lines over the fake system: the modem-line ioctls for each
// kind with and without invert, the hang-up on close, and a failure of
// every call the line makes.
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/kovd/ptt/line_fixture.h"

namespace kovd::ptt {
namespace {

// Log lines are compared as whole strings, so the flags must stand in the order the fake writes
// them. O_NONBLOCK keeps open from waiting for a carrier, and O_NOCTTY keeps the port from
// becoming the controlling terminal.
constexpr const char *kOpen = "open /dev/ttyUSB1 O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC";
// LOCK_NB makes a lock held elsewhere fail at once, which the busy tests below rely on; without it
// the call would wait for the holder.
constexpr const char *kLock = "flock LOCK_EX|LOCK_NB";

// What one kind of line must do. With invert the two ioctls change places: for RtsInverted,
// TIOCMBIC RTS keys and TIOCMBIS RTS releases.
struct SerialCase {
    const char *name;
    const char *text;
    bool invert;
    int bit;          // the PTT line
    int otherBit;     // the modem line left alone
    const char *up;   // keys the line
    const char *down; // releases it
};

// Without this, gtest would print the struct as raw bytes, pointers included, in the test's
// parameter.
void PrintTo(const SerialCase &c, std::ostream *out) { *out << c.name; }

const SerialCase kSerial[] = {
    {"Rts", "rts:/dev/ttyUSB1", false, TIOCM_RTS, TIOCM_DTR, "ioctl TIOCMBIS RTS",
     "ioctl TIOCMBIC RTS"},
    {"Dtr", "dtr:/dev/ttyUSB1", false, TIOCM_DTR, TIOCM_RTS, "ioctl TIOCMBIS DTR",
     "ioctl TIOCMBIC DTR"},
    {"RtsInverted", "rts:/dev/ttyUSB1", true, TIOCM_RTS, TIOCM_DTR, "ioctl TIOCMBIC RTS",
     "ioctl TIOCMBIS RTS"},
    {"DtrInverted", "dtr:/dev/ttyUSB1", true, TIOCM_DTR, TIOCM_RTS, "ioctl TIOCMBIC DTR",
     "ioctl TIOCMBIS DTR"},
};

class SerialLine : public LineFixture, public testing::TestWithParam<SerialCase> {};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, SerialLine, testing::ValuesIn(kSerial), CaseName<SerialCase>);

// Follows one line from open to destruction and checks the log as well as the resulting levels, so
// that a right level reached by an extra or misplaced call still fails.
TEST_P(SerialLine, OpensNotKeyedThenKeysReleasesAndCloses) {
    const SerialCase &c = GetParam();
    // The port starts with the hang-up on close the other way round, so
    // that the line is seen to set it.
    fake.SetHangUp(c.invert);
    const tcflag_t flagsBefore = fake.ControlFlags();
    // Hang-up on close lowers the modem lines. That releases a plain line but would key an
    // inverted one, so HUPCL must be set for the first and cleared for the second.
    const bool lowKeys = c.invert;
    auto line = OpenLine(c.text, c.invert);
    ASSERT_TRUE(line) << why;
    // The lock comes before the modem lines are touched, so a port in use elsewhere is left alone.
    // The unkey follows as early as it can, because the raised level after open already keys a
    // line without invert; the terminal settings wait until then.
    EXPECT_EQ(fake.Log(),
              (Lines{kOpen, kLock, "ioctl TIOCMGET", c.down, "tcgetattr",
                     lowKeys ? "tcsetattr TCSANOW -HUPCL" : "tcsetattr TCSANOW HUPCL"}));
    // The exclusive or proves that HUPCL changed and no other control flag did. With invert, for
    // example, the flag starts set and must end cleared.
    EXPECT_EQ(fake.ControlFlags(), flagsBefore ^ HUPCL);
    // A released line is low without invert and high with it, so the bit being set must equal
    // lowKeys; the keyed check further down expects the opposite.
    EXPECT_EQ((fake.ModemLines() & c.bit) != 0, lowKeys); // not keyed
    EXPECT_NE(fake.ModemLines() & c.otherBit, 0);
    EXPECT_FALSE(line->Keyed());

    fake.ClearLog();
    ASSERT_TRUE(line->Key(true, &why)) << why;
    EXPECT_EQ((fake.ModemLines() & c.bit) != 0, !lowKeys); // keyed
    EXPECT_TRUE(line->Keyed());
    ASSERT_TRUE(line->Key(false, &why)) << why;
    EXPECT_EQ((fake.ModemLines() & c.bit) != 0, lowKeys);
    EXPECT_FALSE(line->Keyed());
    ASSERT_TRUE(line->Key(true, &why)) << why;
    line.reset(); // destruction releases a keyed line, then closes it
    // The fourth modem-line call comes from the destructor, ahead of close, while the descriptor
    // can still be used.
    EXPECT_EQ(fake.Log(), (Lines{c.up, c.down, c.up, c.down, "close"}));
    EXPECT_EQ((fake.ModemLines() & c.bit) != 0, lowKeys);
    EXPECT_NE(fake.ModemLines() & c.otherBit, 0);
    EXPECT_TRUE(reports.empty());
    ExpectAllClosed();
}

// Release acts on the device without trusting the remembered state, and the key time exists only
// while the line is keyed.
TEST_P(SerialLine, ReleaseUnkeysWhateverTheLineWasAndKeepsNoTime) {
    const SerialCase &c = GetParam();
    auto line = OpenLine(c.text, c.invert);
    ASSERT_TRUE(line) << why;
    fake.ClearLog();
    EXPECT_FALSE(line->KeyedSince());
    EXPECT_TRUE(line->Release(&why)) << why; // not keyed: unkeyed again all the same
    // Two readings of the line's own clock bracket the call, so the stored time can be checked
    // without knowing its exact value.
    const auto before = TransmitLine::Clock::now();
    ASSERT_TRUE(line->Key(true, &why)) << why;
    const auto after = TransmitLine::Clock::now();
    ASSERT_TRUE(line->KeyedSince());
    const auto since = *line->KeyedSince();
    EXPECT_LE(before, since);
    EXPECT_LE(since, after);
    // Keyed again while keyed: the transmission goes on, its time stays.
    ASSERT_TRUE(line->Key(true, &why)) << why;
    EXPECT_EQ(line->KeyedSince(), since);
    EXPECT_TRUE(line->Release(&why)) << why;
    EXPECT_FALSE(line->Keyed());
    EXPECT_FALSE(line->KeyedSince());
    // Four calls give four ioctls: the Release of an unkeyed line and the repeated Key(true) both
    // reach the port, though neither changes the keyed state.
    EXPECT_EQ(fake.Log(), (Lines{c.down, c.up, c.up, c.down}));
}

// A failure of one call while the line opens: what Open says, every call
// made, what was reported, and whether the line ends keyed.
struct OpenFailureCase {
    const char *name;
    // The start of the log line, as FakeSystem::Fail matches it; "ioctl TIOCMBIC" hits unkeying
    // and leaves TIOCMGET alone.
    const char *call;
    int error;
    // False fails one call, so a second try gets through; true makes the second try fail as well.
    bool persistent;
    bool opens;
    const char *why;
    Lines log;     // up to the line's destruction
    Lines reports; // each after "PTT rts:/dev/ttyUSB1: "
};

void PrintTo(const OpenFailureCase &c, std::ostream *out) { *out << c.name; }

// Once the first unkey has gone through, a later failure while opening unkeys again before the
// close, as the two Settings rows show. Before that point the line is only closed. EINTR repeats
// the call with no report, while a failed unkey is reported and gets a single second try.
// CloseFails does not stop the line from opening, since its failure comes at destruction.
const OpenFailureCase kOpenFailures[] = {
    {"OpenMissing",
     "open",
     ENOENT,
     false,
     false,
     "cannot open /dev/ttyUSB1: No such file or directory",
     {"open /dev/ttyUSB1 O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC = ENOENT"},
     {}},
    {"OpenInterrupted",
     "open",
     EINTR,
     false,
     true,
     "",
     {"open /dev/ttyUSB1 O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC = EINTR", kOpen, kLock,
      "ioctl TIOCMGET", "ioctl TIOCMBIC RTS", "tcgetattr", "tcsetattr TCSANOW HUPCL",
      "ioctl TIOCMBIC RTS", "close"},
     {}},
    {"LockRefused",
     "flock",
     ENOLCK,
     false,
     false,
     "cannot lock /dev/ttyUSB1: No locks available",
     {kOpen, "flock LOCK_EX|LOCK_NB = ENOLCK", "close"},
     {}},
    {"LockInterrupted",
     "flock",
     EINTR,
     false,
     true,
     "",
     {kOpen, "flock LOCK_EX|LOCK_NB = EINTR", kLock, "ioctl TIOCMGET", "ioctl TIOCMBIC RTS",
      "tcgetattr", "tcsetattr TCSANOW HUPCL", "ioctl TIOCMBIC RTS", "close"},
     {}},
    {"NoModemLines",
     "ioctl TIOCMGET",
     ENOTTY,
     false,
     false,
     "/dev/ttyUSB1 has no modem lines (rts:/dev/ttyUSB1 needs a serial port): Inappropriate "
     "ioctl for device",
     {kOpen, kLock, "ioctl TIOCMGET = ENOTTY", "close"},
     {}},
    {"UnkeyFailsOnce",
     "ioctl TIOCMBIC",
     EIO,
     false,
     true,
     "",
     {kOpen, kLock, "ioctl TIOCMGET", "ioctl TIOCMBIC RTS = EIO", "ioctl TIOCMBIC RTS", "tcgetattr",
      "tcsetattr TCSANOW HUPCL", "ioctl TIOCMBIC RTS", "close"},
     {"unkeying failed (Input/output error); trying once more", "unkeyed on the second try"}},
    {"UnkeyFailsTwice",
     "ioctl TIOCMBIC",
     EIO,
     true,
     false,
     "cannot unkey rts:/dev/ttyUSB1: Input/output error",
     {kOpen, kLock, "ioctl TIOCMGET", "ioctl TIOCMBIC RTS = EIO", "ioctl TIOCMBIC RTS = EIO",
      "close"},
     {"unkeying failed (Input/output error); trying once more",
      "unkeying failed again (Input/output error); the transmitter may still be keyed"}},
    {"SettingsUnreadable",
     "tcgetattr",
     EIO,
     false,
     false,
     "cannot set /dev/ttyUSB1's hang-up on close: Input/output error",
     {kOpen, kLock, "ioctl TIOCMGET", "ioctl TIOCMBIC RTS", "tcgetattr = EIO", "ioctl TIOCMBIC RTS",
      "close"},
     {}},
    {"SettingsRefused",
     "tcsetattr",
     EINVAL,
     false,
     false,
     "cannot set /dev/ttyUSB1's hang-up on close: Invalid argument",
     {kOpen, kLock, "ioctl TIOCMGET", "ioctl TIOCMBIC RTS", "tcgetattr",
      "tcsetattr TCSANOW HUPCL = EINVAL", "ioctl TIOCMBIC RTS", "close"},
     {}},
    {"CloseFails",
     "close",
     EIO,
     false,
     true,
     "",
     {kOpen, kLock, "ioctl TIOCMGET", "ioctl TIOCMBIC RTS", "tcgetattr", "tcsetattr TCSANOW HUPCL",
      "ioctl TIOCMBIC RTS", "close = EIO"},
     {"closing /dev/ttyUSB1 failed (Input/output error)"}},
};

class SerialOpenFailure : public LineFixture, public testing::TestWithParam<OpenFailureCase> {};

INSTANTIATE_TEST_SUITE_P(Calls, SerialOpenFailure, testing::ValuesIn(kOpenFailures),
                         CaseName<OpenFailureCase>);

TEST_P(SerialOpenFailure, SaysWhyAndLeavesTheLineReleasedWhereItCan) {
    const OpenFailureCase &c = GetParam();
    // The failure has to be in place before the open, as most rows fail inside it; the one for
    // close stays pending until the reset below.
    fake.Fail(c.call, c.error, 0, c.persistent);
    auto line = OpenLine("rts:/dev/ttyUSB1");
    EXPECT_EQ(line != nullptr, c.opens);
    EXPECT_EQ(why, c.why);
    // Destroys an opened line so that its release and close get into the log; after a failed open
    // the pointer is null and this does nothing.
    line.reset();
    EXPECT_EQ(fake.Log(), c.log);
    Lines expectedReports;
    for (const std::string &report : c.reports)
        expectedReports.push_back("PTT rts:/dev/ttyUSB1: " + report);
    EXPECT_EQ(reports, expectedReports);
    ExpectAllClosed();
    // Released wherever an unkey went through; the kernel raised it at open.
    const bool unkeyed = std::find(c.log.begin(), c.log.end(), "ioctl TIOCMBIC RTS") != c.log.end();
    // The search wants the whole string, so "ioctl TIOCMBIC RTS = EIO" does not count as an unkey.
    // In UnkeyFailsTwice, therefore, RTS is expected to be still raised.
    EXPECT_EQ((fake.ModemLines() & TIOCM_RTS) == 0, unkeyed);
}

// A refused lock leads to a search of the lock table for the entry with the opened file's device
// and inode.
TEST(SerialLineBusy, NamesTheProgramThatHoldsTheDevice) {
    LineFixture fixture;
    fixture.fake.Fail("flock", EWOULDBLOCK);
    // Device 0:5 and inode 87 match "00:05:87" in the second entry. The first differs only in its
    // inode, 86, so taking the first entry or comparing the device alone would name pid 999.
    fixture.fake.SetFileIdentity(makedev(0, 5), 87);
    fixture.fake.SetProcLocks("1: FLOCK  ADVISORY  WRITE 999 00:05:86 0 EOF\n"
                              "2: FLOCK  ADVISORY  WRITE 4321 00:05:87 0 EOF\n");
    EXPECT_FALSE(fixture.OpenLine("dtr:/dev/ttyUSB1"));
    EXPECT_EQ(fixture.why, "/dev/ttyUSB1 is in use by another program (pid 4321)");
    // The log shows EAGAIN because EWOULDBLOCK is the same number on Linux. The identity is read
    // from the descriptor, so fstat must come before close.
    EXPECT_EQ(fixture.fake.Log(),
              (Lines{kOpen, "flock LOCK_EX|LOCK_NB = EAGAIN", "fstat", "proclocks", "close"}));
    fixture.ExpectAllClosed();
    EXPECT_EQ(fixture.fake.ModemLines() & TIOCM_DTR, TIOCM_DTR); // another program's line
}

// Finding the holder is an extra: whether the table has no match or fstat fails, the message stays
// the same and just lacks the pid.
TEST(SerialLineBusy, SaysSoWithoutAPidWhenTheHolderIsUnknown) {
    for (const bool statFails : {false, true}) {
        SCOPED_TRACE(statFails ? "fstat fails" : "no holder listed");
        LineFixture fixture;
        fixture.fake.Fail("flock", EWOULDBLOCK);
        if (statFails) fixture.fake.Fail("fstat", EIO);
        EXPECT_FALSE(fixture.OpenLine("rts:/dev/ttyUSB1"));
        EXPECT_EQ(fixture.why, "/dev/ttyUSB1 is in use by another program");
        fixture.ExpectAllClosed();
    }
}

// A failure while the line is open: Key and Release say why, a failed
// unkey is tried once more, and Keyed() tells what the line is.
TEST(SerialLineInUse, AFailedKeyLeavesTheLineNotKeyed) {
    LineFixture fixture;
    auto line = fixture.OpenLine("rts:/dev/ttyUSB1");
    ASSERT_TRUE(line) << fixture.why;
    fixture.fake.ClearLog();
    // Fails a single call, so a second try would succeed and show up both in the log and in Key's
    // result.
    fixture.fake.Fail("ioctl TIOCMBIS", EIO);
    std::string why;
    EXPECT_FALSE(line->Key(true, &why));
    EXPECT_EQ(why, "cannot key rts:/dev/ttyUSB1: Input/output error");
    EXPECT_FALSE(line->Keyed());
    EXPECT_EQ(fixture.fake.ModemLines() & TIOCM_RTS, 0);
    // Keying gets one attempt, unlike unkeying: a transmitter that stays off does no harm, one
    // that stays on may.
    EXPECT_EQ(fixture.fake.Log(), (Lines{"ioctl TIOCMBIS RTS = EIO"}));
    EXPECT_TRUE(fixture.reports.empty()); // a failed key is the caller's to tell
}

// Key(false) and Release() must recover alike, so the same failure is run through both, with a new
// fixture for each.
TEST(SerialLineInUse, AFailedUnkeyIsReportedAndTriedOnceMore) {
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Key(false)" : "Release()");
        LineFixture fixture;
        auto line = fixture.OpenLine("rts:/dev/ttyUSB1");
        ASSERT_TRUE(line) << fixture.why;
        std::string why;
        ASSERT_TRUE(line->Key(true, &why)) << why;
        fixture.fake.ClearLog();
        fixture.fake.Fail("ioctl TIOCMBIC", EIO);
        // Success means the line ended up released; the failed first try is told through the
        // report hook only.
        EXPECT_TRUE(byKey ? line->Key(false, &why) : line->Release(&why)) << why;
        EXPECT_FALSE(line->Keyed());
        EXPECT_EQ(fixture.fake.ModemLines() & TIOCM_RTS, 0);
        EXPECT_EQ(fixture.fake.Log(), (Lines{"ioctl TIOCMBIC RTS = EIO", "ioctl TIOCMBIC RTS"}));
        EXPECT_EQ(fixture.reports,
                  (Lines{"PTT rts:/dev/ttyUSB1: unkeying failed (Input/output error); trying "
                         "once more",
                         "PTT rts:/dev/ttyUSB1: unkeyed on the second try"}));
    }
}

// With the port gone for good, the line must go on saying it is keyed, because no unkey got
// through.
TEST(SerialLineInUse, AnUnkeyThatFailsTwiceLeavesTheLineKeyedAndTheDestructorTriesAgain) {
    LineFixture fixture;
    auto line = fixture.OpenLine("dtr:/dev/ttyUSB1");
    ASSERT_TRUE(line) << fixture.why;
    std::string why;
    ASSERT_TRUE(line->Key(true, &why)) << why;
    const auto since = line->KeyedSince();
    fixture.fake.ClearLog();
    fixture.fake.Fail("ioctl TIOCMBIC", ENODEV, 0, true);
    EXPECT_FALSE(line->Release(&why));
    EXPECT_EQ(why, "cannot unkey dtr:/dev/ttyUSB1: No such device");
    EXPECT_TRUE(line->Keyed());
    EXPECT_EQ(line->KeyedSince(), since); // the caller's time limit still runs
    const Lines twice = {
        "PTT dtr:/dev/ttyUSB1: unkeying failed (No such device); trying once more",
        "PTT dtr:/dev/ttyUSB1: unkeying failed again (No such device); the transmitter may "
        "still be keyed"};
    EXPECT_EQ(fixture.reports, twice);
    line.reset();
    // Two tries come from Release and two from the destructor, and the descriptor is closed even
    // though all four failed.
    EXPECT_EQ(fixture.fake.Log(),
              (Lines{"ioctl TIOCMBIC DTR = ENODEV", "ioctl TIOCMBIC DTR = ENODEV",
                     "ioctl TIOCMBIC DTR = ENODEV", "ioctl TIOCMBIC DTR = ENODEV", "close"}));
    Lines fourTimes = twice;
    fourTimes.insert(fourTimes.end(), twice.begin(), twice.end());
    EXPECT_EQ(fixture.reports, fourTimes);
    fixture.ExpectAllClosed();
}

TEST(SerialLineInUse, AnInterruptedCallIsMadeAgainUnreported) {
    LineFixture fixture;
    auto line = fixture.OpenLine("rts:/dev/ttyUSB1");
    ASSERT_TRUE(line) << fixture.why;
    fixture.fake.ClearLog();
    fixture.fake.Fail("ioctl", EINTR);
    // The call taken by the first failure does not count towards this one's skip. The repeated
    // TIOCMBIS uses up the skip, so the next ioctl to be interrupted is the first TIOCMBIC.
    fixture.fake.Fail("ioctl", EINTR, 1);
    std::string why;
    EXPECT_TRUE(line->Key(true, &why)) << why;
    EXPECT_TRUE(line->Release(&why)) << why;
    EXPECT_EQ(fixture.fake.Log(), (Lines{"ioctl TIOCMBIS RTS = EINTR", "ioctl TIOCMBIS RTS",
                                         "ioctl TIOCMBIC RTS = EINTR", "ioctl TIOCMBIC RTS"}));
    EXPECT_TRUE(fixture.reports.empty());
}

} // namespace
} // namespace kovd::ptt
