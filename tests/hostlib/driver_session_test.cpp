// The driver session over a fake driver: the record and its bounds, the
// status download and VFO choice, the rule for a download that cannot be
// believed, items, memory and the S-meter.
#include "tools/hostlib/driver_session.h"

#include <gtest/gtest.h>

#include "tests/support/fake_driver.h"

namespace hostlib {
namespace {

using fake::DownloadKind;
using fake::FakeDriver;
using Outcome = DownloadVerdict::Outcome;

// The bounds follow from the radio the driver serves. Both frequency limits are the last hertz
// inside the range, and a count of 0 says the radio has none of that thing, as with the Ft736's
// filters and memory channels.
TEST(DriverSession, OpenFillsTheRecordAndItsBounds) {
    FakeDriver driver;
    EXPECT_FALSE(driver.NextQueryDownloads()) << "nothing to download before an open";
    const OpenResult opened = driver.Open(3);
    ASSERT_TRUE(opened.opened);
    EXPECT_TRUE(driver.IsOpen());
    EXPECT_EQ(driver.Port(), 3);
    // The session hands out the whole raw record, so its length must equal the size of the Ft990
    // structure.
    EXPECT_EQ(driver.Record().size(), sizeof(Ft990TransceiverRecord));
    const RecordBounds bounds = driver.Bounds();
    EXPECT_EQ(bounds.frequencyHigh, 29999999);
    EXPECT_TRUE(bounds.hasClarifier);
    EXPECT_EQ(bounds.clarifierLow, -9999);
    EXPECT_EQ(bounds.clarifierHigh, 9999);
    EXPECT_EQ(bounds.filterCount, 4);
    EXPECT_EQ(bounds.vfoCount, 2);
    EXPECT_EQ(bounds.modeCount, 11);
    EXPECT_EQ(bounds.memoryChannels, kFt990MemoryChannels);

    FakeDriver ft736(FakeDriver::Radio::Ft736);
    ASSERT_TRUE(ft736.Open(1).opened);
    const RecordBounds vhf = ft736.Bounds();
    EXPECT_EQ(vhf.frequencyHigh, 1299999999);
    EXPECT_FALSE(vhf.hasClarifier);
    EXPECT_EQ(vhf.filterCount, 0);
    EXPECT_EQ(vhf.vfoCount, 1);
    EXPECT_EQ(vhf.memoryChannels, 0);
    EXPECT_EQ(vhf.modeCount, 6);
}

TEST(DriverSession, AFailedOpenKeepsTheErrorAndLeavesThePortClosed) {
    FakeDriver driver;
    // Makes the next open fail with the code in openError. The session has to pass that code on in
    // the result.
    driver.opensToFail = 1;
    driver.openError = 32;
    const OpenResult failed = driver.Open(1);
    EXPECT_FALSE(failed.opened);
    EXPECT_EQ(failed.error, 32u);
    EXPECT_FALSE(driver.IsOpen());
    EXPECT_EQ(driver.Close().closed, false) << "closing a port never opened calls nothing";
    // The close is answered by the session itself: closed is false and no call reaches the driver.
    EXPECT_EQ(driver.Count("close"), 0);
    std::string why;
    EXPECT_FALSE(driver.LineAlive("", &why));
    EXPECT_EQ(why, "the port is not open");
}

// The session remembers per open whether a download has been made. The first query spends itself
// on the download, and later ones choose a VFO from the record already held.
TEST(DriverSession, TheFirstQueryAfterEachOpenDownloads) {
    FakeDriver driver;
    ASSERT_TRUE(driver.Open(1).opened);
    EXPECT_TRUE(driver.NextQueryDownloads());
    // VFO 1 is asked for, yet the answer carries no VFO and VFO 0 stays selected, so Current()
    // gives 14195000. The same call made again selects VFO 1 and gives 7050000.
    const StatusAnswer first = driver.QueryStatus(1);
    EXPECT_EQ(first.result, 1u);
    EXPECT_TRUE(first.downloaded);
    EXPECT_FALSE(first.vfo) << "the download leaves the VFO byte alone";
    EXPECT_EQ(driver.SelectedVfo(), 0);
    EXPECT_EQ(driver.Current().frequency, 14195000);
    EXPECT_FALSE(driver.NextQueryDownloads());

    const StatusAnswer second = driver.QueryStatus(1);
    EXPECT_FALSE(second.downloaded);
    // Asserted before the optional is dereferenced.
    ASSERT_TRUE(second.vfo);
    EXPECT_EQ(*second.vfo, 1);
    EXPECT_EQ(driver.SelectedVfo(), 1);
    EXPECT_EQ(driver.Current().frequency, 7050000);

    EXPECT_TRUE(driver.Close().closed);
    ASSERT_TRUE(driver.Open(1).opened);
    EXPECT_TRUE(driver.NextQueryDownloads()) << "a reopen downloads again";
    // The count is still 1 here: opening the port downloads nothing, it just makes the next query
    // do so.
    EXPECT_EQ(driver.Count("download"), 1);
    EXPECT_TRUE(driver.QueryStatus().downloaded);
    EXPECT_EQ(driver.Count("download"), 2);
}

TEST(DriverSession, DownloadKeepsTheChosenVfoAndReadingAVfoKeepsTheSelection) {
    FakeDriver driver;
    ASSERT_TRUE(driver.Open(1).opened);
    // Unlike the first QueryStatus(1), Download(1) leaves VFO 1 selected after the transfer.
    driver.Download(1);
    EXPECT_EQ(driver.SelectedVfo(), 1);
    EXPECT_EQ(driver.Current().frequency, 7050000);

    // Reading another VFO goes through the selection, which must be put back. Otherwise Current()
    // would go on to give VFO A's 14195000 here.
    const ChannelFields a = driver.ReadVfo(0);
    EXPECT_EQ(a.frequency, 14195000);
    EXPECT_EQ(a.mode, 1);
    EXPECT_EQ(a.filter, 2);
    EXPECT_EQ(driver.SelectedVfo(), 1) << "reading VFO A selects VFO B again";
    EXPECT_EQ(driver.Current().frequency, 7050000);
}

TEST(DriverSession, TheFt736sDownloadIsItsCachedRecord) {
    FakeDriver driver(FakeDriver::Radio::Ft736);
    ASSERT_TRUE(driver.Open(1).opened);
    // False straight after the open, where the Ft990 has true: this radio has no status to fetch,
    // and its record is filled by the items set.
    EXPECT_FALSE(driver.NextQueryDownloads());
    // VFO 1 does not exist on this radio, so the selection falls to 0 and the driver is not
    // called.
    driver.Download(1);
    EXPECT_EQ(driver.Count("download"), 0);
    EXPECT_EQ(driver.SelectedVfo(), 0) << "one VFO only";
    EXPECT_EQ(driver.SetItem(ITEM_FREQUENCY, 145000000), 1u);
    EXPECT_EQ(driver.ReadVfo(0).frequency, 145000000);
    EXPECT_EQ(driver.DownloadProblem(), "") << "nothing downloaded, nothing to doubt";
}

// An empty text means the download can be believed. VFO A is checked before VFO B, and the first
// fault found is the one named. A frequency of 0 needs its own check, because it lies inside the
// range 0..29999999 and would pass as a valid reading.
TEST(DriverSession, DownloadProblemNamesTheFirstVfoOutOfPlace) {
    struct Case {
        const char *name;
        DownloadKind download;
        int32_t vfoBFrequency;
        const char *problem;
    };
    const Case cases[] = {
        {"a good download", DownloadKind::Good, 7050000, ""},
        {"a silent line", DownloadKind::Silent, 7050000,
         "VFO A reads 0 Hz: the radio did not answer"},
        {"a garbled download", DownloadKind::Garbled, 7050000,
         "VFO A: frequency 165165165 is outside 0..29999999"},
        {"VFO B silent alone", DownloadKind::Good, 0, "VFO B reads 0 Hz: the radio did not answer"},
    };
    for (const Case &c : cases) {
        FakeDriver driver;
        driver.downloads = {c.download};
        // Changes what the fake radio will send, so it has to be set before the download.
        driver.radioVfos[1].frequency = c.vfoBFrequency;
        ASSERT_TRUE(driver.Open(1).opened);
        // VFO B is left in use, so that a check which visits VFO A and forgets to go back would be
        // caught below.
        driver.Download(1);
        EXPECT_EQ(driver.DownloadProblem(), c.problem) << c.name;
        EXPECT_EQ(driver.SelectedVfo(), 1) << c.name << ": the check keeps the VFO in use";
    }
}

// Looks at the current fields alone, so its text has no VFO in front, and the record as an open
// leaves it is not reported as a problem.
TEST(DriverSession, RecordProblemJudgesTheRecordAsItStands) {
    FakeDriver driver;
    driver.downloads = {DownloadKind::Garbled};
    ASSERT_TRUE(driver.Open(1).opened);
    EXPECT_EQ(driver.RecordProblem(), "") << "KOVOpen's record holds only bounds";
    driver.Download(0);
    EXPECT_EQ(driver.RecordProblem(), "frequency 165165165 is outside 0..29999999");
}

// The rule over sequences of downloads: what it ends with, how often it
// opened, and whether the port is left open.
TEST(DriverSession, AnImplausibleDownloadIsRetriedOnceOnAReopenedPort) {
    struct Case {
        const char *name;
        std::deque<DownloadKind> downloads;
        bool reopenFails;
        Outcome outcome;
        // Counts the first open and the attempt to reopen, including one that fails.
        int opens;
        bool leftOpen;
        const char *reopeningWhy; // "" when there was no retry
        const char *why;
    };
    // Each retried row starts with a silent download, so this is the reason given to the reopening
    // hook in all of them.
    const char *silent = "VFO A reads 0 Hz: the radio did not answer";
    const Case cases[] = {
        {"good at once", {DownloadKind::Good}, false, Outcome::Trusted, 1, true, "", ""},
        {"good on the retry",
         {DownloadKind::Silent, DownloadKind::Good},
         false,
         Outcome::Trusted,
         2,
         true,
         silent,
         ""},
        {"bad twice",
         {DownloadKind::Silent, DownloadKind::Garbled},
         false,
         Outcome::Distrusted,
         2,
         false,
         silent,
         "VFO A: frequency 165165165 is outside 0..29999999"},
        {"the reopen fails",
         {DownloadKind::Silent},
         true,
         Outcome::ReopenFailed,
         2,
         false,
         silent,
         ""},
    };
    for (const Case &c : cases) {
        FakeDriver driver;
        driver.downloads = c.downloads;
        ASSERT_TRUE(driver.Open(4).opened);
        driver.Download(0);
        // Set after the first open has succeeded, so the failure falls on the reopen.
        if (c.reopenFails) {
            driver.opensToFail = 1;
            driver.openError = 110;
        }
        std::string reopeningWhy;
        int downloads = 0;
        RetryHooks hooks;
        // The hook is told why the first download was refused, and it is called even when the
        // reopen then fails.
        hooks.reopening = [&](const std::string &why) { reopeningWhy = why; };
        // The session leaves the second download to the host through this hook, because the host
        // knows which VFO it wants.
        hooks.download = [&] {
            ++downloads;
            driver.Download(0);
        };
        // The check is passed in as a function, since it has to be run again on the second
        // download.
        const DownloadVerdict verdict =
            driver.TrustDownload([&] { return driver.DownloadProblem(); }, hooks);
        EXPECT_EQ(verdict.outcome, c.outcome) << c.name;
        // The verdict's reason belongs to the last download judged. When the reopen fails it is
        // empty, and openError carries the cause (110) instead.
        EXPECT_EQ(verdict.why, c.why) << c.name;
        EXPECT_EQ(verdict.openError, c.reopenFails ? 110u : 0u) << c.name;
        EXPECT_EQ(driver.Count("open"), c.opens) << c.name;
        EXPECT_EQ(driver.IsOpen(), c.leftOpen) << c.name;
        EXPECT_EQ(reopeningWhy, c.reopeningWhy) << c.name;
        // One retry download is expected where the port was opened twice and the second open
        // worked. A download that is good at once needs none, and a failed reopen never reaches
        // it.
        EXPECT_EQ(downloads, c.opens == 2 && !c.reopenFails ? 1 : 0) << c.name;
        EXPECT_EQ(driver.Port(), 4) << c.name << ": the reopen is on the same port";
    }
}

// A host that asks for it gets a fresh driver between the close and the
// reopen of the retry; a driver that cannot be made fresh ends the rule
// with nothing open.
TEST(DriverSession, TheRetryReloadsTheDriverWhenAsked) {
    for (const bool reloadFails : {false, true}) {
        SCOPED_TRACE(reloadFails ? "the reload fails" : "the reload works");
        FakeDriver driver;
        // This good answer is what the driver goes on holding after the close, which sets up the
        // stale image below.
        driver.downloads = {DownloadKind::Good};
        ASSERT_TRUE(driver.Open(2).opened);
        driver.Download(0);
        ASSERT_TRUE(driver.Close().closed);
        // The radio goes silent: the driver still holds the first answer.
        driver.downloads = {DownloadKind::Silent, DownloadKind::Silent};
        ASSERT_TRUE(driver.Open(2).opened);
        driver.Download(0);
        EXPECT_EQ(driver.DownloadProblem(), "") << "the old image looks like an answer";
        // From here on the list holds just the calls made by the rule. The check below relies on
        // finding no reload in it yet.
        driver.calls.clear();
        driver.reloadsToFail = reloadFails ? 1 : 0;
        RetryHooks hooks;
        hooks.download = [&] { driver.Download(0); };
        hooks.reload = [&] { return driver.Reload(); };
        // The host's own check: here, any download is suspect.
        const DownloadVerdict verdict = driver.TrustDownload(
            [&] {
                // Reports a problem until the driver has been reloaded, which forces the retry.
                // After that the real check judges the fresh driver's download.
                return driver.Count("reload") == 0 ? std::string("suspect")
                                                   : driver.DownloadProblem();
            },
            hooks);
        EXPECT_FALSE(driver.IsOpen());
        if (reloadFails) {
            EXPECT_EQ(verdict.outcome, Outcome::ReopenFailed);
            // A failed reload has the same outcome as a failed reopen. What tells them apart is
            // that why holds the reload's error while openError stays 0.
            EXPECT_EQ(verdict.why, driver.reloadError);
            EXPECT_EQ(verdict.openError, 0u);
            // The old port is closed before the reload, and no open follows a reload that failed.
            EXPECT_EQ(driver.calls, (std::vector<std::string>{"close", "reload"}));
        } else {
            EXPECT_EQ(verdict.outcome, Outcome::Distrusted);
            EXPECT_EQ(verdict.why, "VFO A reads 0 Hz: the radio did not answer")
                << "the fresh driver reads the silence as silence";
            // Guards the begin() + 4 below. The first four calls are compared, since the order
            // that matters is close, reload, open, download; what follows the second refusal is
            // left open.
            ASSERT_GE(driver.calls.size(), 4u);
            EXPECT_EQ(std::vector<std::string>(driver.calls.begin(), driver.calls.begin() + 4),
                      (std::vector<std::string>{"close", "reload", "open", "download"}));
        }
    }
}

TEST(DriverSession, ItemsTravelInTheShapeOfTheirCode) {
    FakeDriver driver;
    ASSERT_TRUE(driver.Open(1).opened);
    driver.Download(0);
    // One item for each kind of code, with a negative value among them to show that the sign
    // survives the trip.
    const std::pair<uint8_t, int32_t> sets[] = {{ITEM_FREQUENCY, 21074000},
                                                {ITEM_MODE, 2},
                                                {ITEM_FILTER, 3},
                                                {ITEM_CLARIFIER_A, -250},
                                                {ITEM_CLARIFIER_B, 120}};
    for (const auto &[code, value] : sets) {
        // The braces turn the code into an int, because a uint8_t would be printed as a character.
        EXPECT_EQ(driver.SetItem(code, value), 1u) << int{code};
        EXPECT_EQ(driver.LastSet(code), value) << int{code};
    }
    const ChannelFields now = driver.ReadVfo(0);
    EXPECT_EQ(now.frequency, 21074000);
    EXPECT_EQ(now.mode, 2);
    EXPECT_EQ(now.filter, 3);
    // The clarifier read back is 120, the value set last, and not the -250 sent under the other
    // code.
    EXPECT_EQ(now.clarifier, 120);

    const ItemAnswer frequency = driver.QueryItem(ITEM_FREQUENCY);
    EXPECT_EQ(frequency.result, 1u);
    EXPECT_TRUE(frequency.answered);
    EXPECT_EQ(frequency.value, 21074000);
    const ItemAnswer filter = driver.QueryItem(ITEM_FILTER);
    EXPECT_EQ(filter.result, 1u);
    // A result of 1 does not prove that a value came back. A caller has to look at answered before
    // it uses value.
    EXPECT_FALSE(filter.answered) << "the driver left the item untouched";
}

TEST(DriverSession, MemoryChannelsCarryTheirFields) {
    FakeDriver driver;
    ASSERT_TRUE(driver.Open(1).opened);
    driver.Download(0);
    // The clarifier is negative, so the sign has to survive being stored and read back.
    const ChannelFields stored{3573000, -40, 1, 0, 0, 1};
    EXPECT_EQ(driver.WriteMemory(12, stored), 1u);
    ChannelFields read;
    EXPECT_EQ(driver.ReadMemory(12, &read), 1u);
    EXPECT_EQ(read.frequency, 3573000);
    EXPECT_EQ(read.clarifier, -40);
    EXPECT_EQ(read.switchA, 1);
    EXPECT_EQ(read.filter, 1);

    // Six different values, so that a read which overwrote the fields could not go unnoticed.
    // Channel 90 is refused with 0 for reading and for writing alike.
    ChannelFields untouched{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(driver.ReadMemory(90, &untouched), 0u);
    EXPECT_EQ(untouched.frequency, 1) << "a refused read leaves the fields alone";
    EXPECT_EQ(driver.WriteMemory(90, stored), 0u);
}

TEST(DriverSession, TheSMeterReadsWithItsStepAndScale) {
    FakeDriver driver;
    ASSERT_TRUE(driver.Open(1).opened);
    // One raw step is 0.7843 on the driver's scale, so 78.43 / 0.7843 gives raw 100 and 199.9965 /
    // 0.7843 gives 255, the top of a byte.
    const std::pair<float, int> readings[] = {
        {0.0f, 0}, {0.7843f, 1}, {78.43f, 100}, {100.3904f, 128}, {199.9965f, 255}};
    for (const auto &[reading, raw] : readings) {
        driver.smeterReading = reading;
        const SMeterReading meter = driver.ReadSMeter();
        EXPECT_EQ(meter.reading, reading);
        EXPECT_EQ(meter.raw, raw) << reading;
        EXPECT_DOUBLE_EQ(meter.dbOverS9, SMeterScale().Db(reading)) << reading;
    }
    std::string error;
    // A scale of two points is a straight line: 100 lies halfway between 0 and 200, so the result
    // is halfway between -10 and 10, which is 0 dB.
    const auto scale = SMeterScale::FromPoints({{0, -10}, {200, 10}}, &error);
    ASSERT_TRUE(scale) << error;
    driver.SetSMeterScale(*scale);
    driver.smeterReading = 100.0f;
    EXPECT_DOUBLE_EQ(driver.ReadSMeter().dbOverS9, 0.0);
}

TEST(DriverSession, ALostLineSaysWhy) {
    FakeDriver driver;
    ASSERT_TRUE(driver.Open(1).opened);
    std::string why;
    EXPECT_TRUE(driver.LineAlive("", &why));
    driver.lineUp = false;
    EXPECT_FALSE(driver.LineAlive("", &why));
    EXPECT_EQ(why, "the line hung up");
    // Losing the line does not close the port. The host still has to call Close, which succeeds
    // and is reported as closed.
    const CloseResult closed = driver.Close();
    EXPECT_TRUE(closed.closed);
    EXPECT_FALSE(driver.IsOpen());
}

} // namespace
} // namespace hostlib
