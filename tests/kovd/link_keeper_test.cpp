// The link keeper's decisions over a fake driver, without processes: the
// first open, a download that brings nothing back, a line found lost, the
// reopens while it stays lost, and the refreshes. Each test reads the phases
// the keeper published and the state they left.
#include "tools/kovd/link_keeper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "tests/kovd/link_keeper_fixture.h"

namespace kovd {
namespace keepertest {
namespace {

TEST(LinkKeeper, TheFirstOpenDownloadsAndPublishesTheRadio) {
    Keeper k;
    EXPECT_EQ(k.keeper.OpenFirst(), "");
    EXPECT_EQ(k.sink.phases, (std::vector<LinkPhase>{P::Opening, P::Downloading, P::Ready}));
    EXPECT_TRUE(k.keeper.Ready());
    EXPECT_EQ(k.readies, 1);
    const RadioState &state = k.sink.state;
    EXPECT_TRUE(state.haveRecord);
    EXPECT_FALSE(state.valuesStale);
    ASSERT_EQ(state.vfos.size(), 2u);
    EXPECT_EQ(state.vfos[0].frequency, 14195000);
    EXPECT_EQ(state.vfos[1].frequency, 7050000);
    EXPECT_EQ(state.memories.size(), 90u);
    EXPECT_EQ(state.bounds.frequencyHigh, 29999999);
    EXPECT_EQ(state.downloadExpected, 10886ms) << "1,493 bytes at 4800 bit/s, 5 ms apart";
    EXPECT_EQ(k.driver.Count("open"), 1);
    EXPECT_EQ(k.driver.Count("download"), 1);
}

// A first open that fails leaves the line lost, not kovd: it is tried
// again a second later, as a lost line is.
TEST(LinkKeeper, AFirstOpenThatFailsIsTriedAgainASecondLater) {
    Keeper k;
    k.driver.opensToFail = 1;
    k.driver.openError = 110;
    const auto before = Clock::now();
    EXPECT_EQ(k.keeper.OpenFirst(),
              "cannot open COM3: KOVOpen failed with error 110 (open failed: no such device)");
    EXPECT_EQ(k.sink.phases, (std::vector<LinkPhase>{P::Opening, P::Lost}));
    EXPECT_EQ(k.sink.state.lastError, 110u);
    EXPECT_EQ(k.sink.state.lastErrorMeaning, "open failed: no such device");
    EXPECT_FALSE(k.sink.state.haveRecord);
    EXPECT_EQ(k.readies, 0);
    EXPECT_EQ(k.sink.state.status, "no line to the radio (KOVOpen failed with error 110 (open "
                                   "failed: no such device)), next try in 1 s");
    const auto next = k.keeper.NextDeadline(Clock::now() + 1h);
    EXPECT_GE(next, before + 1s);
    EXPECT_LE(next, Clock::now() + 1s);

    k.keeper.ReopenIfDue(next);
    EXPECT_TRUE(k.keeper.Ready());
    EXPECT_EQ(k.readies, 1);
    EXPECT_EQ(k.sink.state.status, "serving the Fake FT-990 on COM3");
}

// A download that brings nothing back is never served: one more open and
// download, and a second silent one leaves the link without an answer, on
// the first open as on a reopen. Every open but the first starts
// from a reloaded driver, so that what the driver kept from an earlier
// download never passes for the radio's answer.
TEST(LinkKeeper, ASilentDownloadIsRetriedOnceAndNeverServed) {
    struct Case {
        const char *name;
        std::deque<DownloadKind> downloads;
        bool first; // the first open, or a reopen after a loss
        const char *problem;
        std::vector<LinkPhase> phases;
        int reloads;
    };
    const char *noAnswer =
        "no answer from the radio on COM3: VFO A reads 0 Hz: the radio did not answer";
    const Case cases[] = {
        {"silent, then good",
         {DownloadKind::Silent, DownloadKind::Good},
         true,
         "",
         {P::Opening, P::Downloading, P::Downloading, P::Ready},
         1},
        {"silent twice",
         {DownloadKind::Silent, DownloadKind::Silent},
         true,
         noAnswer,
         {P::Opening, P::Downloading, P::Downloading, P::NoAnswer},
         1},
        {"garbled, then silent",
         {DownloadKind::Garbled, DownloadKind::Silent},
         true,
         noAnswer,
         {P::Opening, P::Downloading, P::Downloading, P::NoAnswer},
         1},
        {"silent twice on a reopen",
         {DownloadKind::Silent, DownloadKind::Silent},
         false,
         noAnswer,
         {P::Reopening, P::Downloading, P::Downloading, P::NoAnswer},
         2},
        {"silent, then good, on a reopen",
         {DownloadKind::Silent, DownloadKind::Good},
         false,
         "",
         {P::Reopening, P::Downloading, P::Downloading, P::Ready},
         2},
    };
    for (const Case &c : cases) {
        Keeper k;
        if (!c.first) {
            k.OpenReady();
            k.LoseLine();
        }
        k.driver.downloads = c.downloads;
        const int wholeBefore = k.sink.wholeUpdates;
        if (c.first) {
            EXPECT_EQ(k.keeper.OpenFirst(), c.problem) << c.name;
        } else {
            k.driver.radioVfos[0].frequency = 3573000;
            k.keeper.ReopenIfDue(Clock::now());
            EXPECT_EQ(k.driver.calls.front(), "reload") << c.name;
        }
        EXPECT_EQ(k.sink.phases, c.phases) << c.name;
        EXPECT_EQ(k.driver.Count("open"), 2) << c.name;
        EXPECT_EQ(k.driver.Count("reload"), c.reloads) << c.name;
        const bool served = *c.problem == '\0';
        EXPECT_EQ(k.driver.IsOpen(), served) << c.name << ": an untrusted line is closed";
        EXPECT_EQ(k.sink.wholeUpdates - wholeBefore, served ? 1 : 0)
            << c.name << ": only a believed download is published";
        EXPECT_EQ(k.sink.state.valuesStale, !served) << c.name;
        if (!c.first) {
            EXPECT_EQ(k.sink.state.vfos[0].frequency, served ? 3573000 : 14195000)
                << c.name << (served ? ": the radio's answer" : ": the old values, marked stale");
        }
    }
}

// While the radio does not answer, kovd tries again after a pause that
// doubles up to a minute, and says so at each try.
TEST(LinkKeeper, ARadioThatDoesNotAnswerIsTriedAgainAfterAGrowingPause) {
    Keeper k;
    k.OpenReady();
    k.LoseLine();
    k.driver.downloads.assign(8, DownloadKind::Silent);
    ::testing::internal::CaptureStderr();
    k.keeper.ReopenIfDue(Clock::now());
    ASSERT_EQ(k.keeper.Phase(), P::NoAnswer);
    std::vector<std::chrono::seconds> pauses;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto failed = Clock::now();
        const auto next = k.keeper.NextDeadline(failed + 1h);
        pauses.push_back(std::chrono::round<std::chrono::seconds>(next - failed));
        const int opens = k.driver.Count("open");
        k.keeper.ReopenIfDue(next - 100ms);
        EXPECT_EQ(k.driver.Count("open"), opens) << "not before the pause is over";
        k.keeper.ReopenIfDue(next);
        EXPECT_EQ(k.driver.Count("open"), opens + 2) << "a try: the open and its retry";
        EXPECT_EQ(k.keeper.Phase(), P::NoAnswer);
        EXPECT_TRUE(k.sink.state.valuesStale);
    }
    EXPECT_EQ(pauses, (std::vector<std::chrono::seconds>{2s, 4s, 8s}));
    k.driver.downloads.clear(); // the radio answers again
    k.keeper.ReopenIfDue(k.keeper.NextDeadline(Clock::now() + 1h));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(k.keeper.Ready());
    EXPECT_FALSE(k.sink.state.valuesStale);
    for (const char *line :
         {"no answer from the radio on COM3: VFO A reads 0 Hz: the radio did not answer; "
          "trying again in 2 s",
          "trying the radio on COM3 again (try 2)", "trying again in 4 s",
          "trying the radio on COM3 again (try 3)", "trying again in 8 s",
          "trying the radio on COM3 again (try 4)", "radio link back on COM3"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // Once answered, the pause starts from the beginning again.
    k.LoseLine();
    k.driver.downloads.assign(2, DownloadKind::Silent);
    const auto before = Clock::now();
    k.keeper.ReopenIfDue(before);
    EXPECT_LE(k.keeper.NextDeadline(Clock::now() + 1h), Clock::now() + 2s);
    EXPECT_GE(k.keeper.NextDeadline(Clock::now() + 1h), before + 2s);

    // The pause stops growing at a minute.
    for (int attempt = 0; attempt < 8; ++attempt) {
        k.driver.downloads.assign(2, DownloadKind::Silent);
        k.keeper.ReopenIfDue(k.keeper.NextDeadline(Clock::now() + 1h));
    }
    const auto last = Clock::now();
    EXPECT_LE(k.keeper.NextDeadline(last + 1h), last + 60s);
    EXPECT_GE(k.keeper.NextDeadline(last + 1h), last + 59s);
}

// A refresh whose download the radio does not answer leaves the values
// stale and the link without an answer, never the driver's old values.
TEST(LinkKeeper, ARefreshTheRadioDoesNotAnswerIsNotServed) {
    Keeper k;
    k.OpenReady();
    k.driver.downloads = {DownloadKind::Silent, DownloadKind::Silent};
    EXPECT_EQ(k.keeper.Refresh(),
              "no answer from the radio on COM3: VFO A reads 0 Hz: the radio did not answer");
    EXPECT_EQ(k.sink.phases,
              (std::vector<LinkPhase>{P::Reopening, P::Downloading, P::Downloading, P::NoAnswer}));
    EXPECT_TRUE(k.sink.state.valuesStale);
    EXPECT_FALSE(k.driver.IsOpen());
    EXPECT_EQ(k.driver.calls[0], "close");
    EXPECT_EQ(k.driver.calls[1], "reload");
}

// A driver that cannot be loaded again is a failed reopen: tried again a
// second later, with nothing opened on a driver that is not fresh.
TEST(LinkKeeper, ADriverThatCannotBeReloadedIsTriedAgainASecondLater) {
    Keeper k;
    k.OpenReady();
    k.LoseLine();
    k.driver.reloadsToFail = 1;
    ::testing::internal::CaptureStderr();
    const auto before = Clock::now();
    k.keeper.ReopenIfDue(before);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(k.driver.calls, (std::vector<std::string>{"reload"}));
    EXPECT_EQ(k.keeper.Phase(), P::Lost);
    EXPECT_NE(log.find("cannot load the driver again for COM3: cannot load module kov_ft99.so: "
                       "no such file; trying again every second"),
              std::string::npos)
        << log;
    const auto next = k.keeper.NextDeadline(Clock::now() + 1h);
    EXPECT_GE(next, before + 1s);
    k.keeper.ReopenIfDue(next);
    EXPECT_TRUE(k.keeper.Ready());
}

TEST(LinkKeeper, ALostLineIsClosedMarkedStaleAndDueForAReopenAtOnce) {
    Keeper k;
    k.OpenReady();
    EXPECT_TRUE(k.keeper.CheckLine());
    EXPECT_TRUE(k.sink.phases.empty());

    k.driver.lineUp = false;
    const auto before = Clock::now();
    EXPECT_FALSE(k.keeper.CheckLine());
    EXPECT_EQ(k.keeper.Phase(), P::Lost);
    EXPECT_EQ(k.sink.phases, (std::vector<LinkPhase>{P::Lost}));
    EXPECT_TRUE(k.sink.state.valuesStale);
    EXPECT_TRUE(k.sink.state.haveRecord) << "the values stay, marked stale";
    EXPECT_FALSE(k.driver.IsOpen());
    EXPECT_EQ(k.driver.calls, (std::vector<std::string>{"close"}));
    const auto deadline = k.keeper.NextDeadline(Clock::now() + 1h);
    EXPECT_GE(deadline, before);
    EXPECT_LE(deadline, Clock::now()) << "the first reopen is due at once";
}

TEST(LinkKeeper, ALostLineReopensWhenDueAndKeepsTheChosenVfo) {
    Keeper k;
    k.OpenReady();
    k.keeper.KeepVfo(1);
    k.driver.radioVfos[1].frequency = 10125000;
    k.LoseLine();

    k.keeper.ReopenIfDue(Clock::now() - 1h);
    EXPECT_TRUE(k.driver.calls.empty()) << "not before it is due";

    k.keeper.ReopenIfDue(Clock::now());
    EXPECT_EQ(k.sink.phases, (std::vector<LinkPhase>{P::Reopening, P::Downloading, P::Ready}));
    EXPECT_TRUE(k.driver.IsOpen());
    EXPECT_EQ(k.driver.SelectedVfo(), 1);
    EXPECT_EQ(k.sink.state.currentVfo, 1);
    EXPECT_EQ(k.sink.state.vfos[1].frequency, 10125000) << "the reopen's download is served";
    EXPECT_FALSE(k.sink.state.valuesStale);
    EXPECT_EQ(k.readies, 2);
}

TEST(LinkKeeper, AReopenThatFailsStaysLostAndTriesAgainASecondLater) {
    Keeper k;
    k.OpenReady();
    k.LoseLine();
    k.driver.opensToFail = 2;
    k.driver.openError = 32;

    const auto before = Clock::now();
    k.keeper.ReopenIfDue(before);
    const auto after = Clock::now();
    EXPECT_EQ(k.sink.phases, (std::vector<LinkPhase>{P::Reopening, P::Lost}));
    EXPECT_EQ(k.sink.state.lastError, 32u);
    const auto next = k.keeper.NextDeadline(after + 1h);
    EXPECT_GE(next, before + 1s);
    EXPECT_LE(next, after + 1s);

    k.keeper.ReopenIfDue(after);
    EXPECT_EQ(k.driver.Count("open"), 1) << "not again within the second";
    k.keeper.ReopenIfDue(next);
    EXPECT_EQ(k.driver.Count("open"), 2);
    EXPECT_EQ(k.keeper.Phase(), P::Lost);
    k.keeper.ReopenIfDue(k.keeper.NextDeadline(Clock::now() + 1h));
    EXPECT_EQ(k.keeper.Phase(), P::Ready);
}

TEST(LinkKeeper, TheLockFollowsTheDeviceToTheFileOpened) {
    MovingDevice device;
    Keeper k(FakeDriver::Radio::Ft990, device.Options());
    k.OpenReady();
    EXPECT_TRUE(device.lock->Covers(device.Path()));
    k.LoseLine();
    device.MoveTo("b");
    EXPECT_FALSE(device.lock->Covers(device.Path()));

    k.keeper.ReopenIfDue(Clock::now());
    EXPECT_TRUE(k.keeper.Ready());
    EXPECT_TRUE(device.lock->Covers(device.Path()));
    hostlib::DeviceLock other;
    std::string why;
    EXPECT_EQ(other.Acquire(device.Path(), &why), hostlib::DeviceLock::Result::Busy)
        << "another program cannot take the device kovd drives";
    EXPECT_EQ(why, InUse(device.Path()));
    EXPECT_EQ(other.Acquire(device.File("a"), &why), hostlib::DeviceLock::Result::Locked)
        << "the old file's lock is let go: " << why;
}

// Another program holds the device that came back: kovd opens nothing,
// names the holder once, and goes on when the lock is free.
TEST(LinkKeeper, ALockHeldByAnotherIsWaitedFor) {
    MovingDevice device;
    Keeper k(FakeDriver::Radio::Ft990, device.Options());
    k.OpenReady();
    k.LoseLine();
    device.MoveTo("b");
    hostlib::DeviceLock other;
    std::string why;
    ASSERT_EQ(other.Acquire(device.Path(), &why), hostlib::DeviceLock::Result::Locked) << why;

    ::testing::internal::CaptureStderr();
    const auto before = Clock::now();
    k.keeper.ReopenIfDue(before);
    EXPECT_TRUE(k.driver.calls.empty()) << "nothing opened on a device another holds";
    EXPECT_EQ(k.keeper.Phase(), P::Lost);
    EXPECT_TRUE(k.sink.state.valuesStale);
    const auto next = k.keeper.NextDeadline(Clock::now() + 1h);
    EXPECT_GE(next, before + 1s);
    EXPECT_LE(next, Clock::now() + 1s);
    k.keeper.ReopenIfDue(next);
    EXPECT_TRUE(k.driver.calls.empty());

    other.Release();
    k.keeper.ReopenIfDue(k.keeper.NextDeadline(Clock::now() + 1h));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(k.keeper.Ready());
    EXPECT_TRUE(device.lock->Covers(device.Path()));
    const std::string waiting = "waiting: " + InUse(device.Path());
    const size_t first = log.find(waiting);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(waiting, first + 1), std::string::npos) << "said once:\n" << log;
    EXPECT_NE(log.find(device.Path() + " is free again; going on"), std::string::npos) << log;
}

// Without an answer, a device made again is tried at once, not after the
// pause: it may be another radio, or the same one plugged back in.
TEST(LinkKeeper, ADeviceMadeAgainIsTriedAtOnceWhileTheRadioDoesNotAnswer) {
    MovingDevice device;
    Keeper k(FakeDriver::Radio::Ft990, device.Options());
    k.OpenReady();
    k.LoseLine();
    k.driver.downloads = {DownloadKind::Silent, DownloadKind::Silent};
    k.keeper.ReopenIfDue(Clock::now());
    ASSERT_EQ(k.keeper.Phase(), P::NoAnswer);
    k.driver.calls.clear();
    k.keeper.ReopenIfDue(Clock::now());
    EXPECT_TRUE(k.driver.calls.empty()) << "the same device waits for the pause";

    device.MoveTo("b");
    k.keeper.ReopenIfDue(Clock::now());
    EXPECT_EQ(k.driver.Count("open"), 1);
    EXPECT_TRUE(k.keeper.Ready());
}

// The FT-736R's driver starts every open at 0 Hz; the radio kept what was
// set, so the reopen sets it again before the values are served.

TEST(LinkKeeper, AReopenedFt736IsSetToWhatWasLastSet) {
    Keeper k(FakeDriver::Radio::Ft736);
    k.OpenReady();
    k.keeper.Remember({145500000, 4, 0, 0, false, false});
    k.LoseLine();
    k.keeper.ReopenIfDue(Clock::now());
    EXPECT_TRUE(k.keeper.Ready());
    EXPECT_EQ(k.driver.LastSet(ITEM_FREQUENCY), 145500000);
    EXPECT_EQ(k.driver.LastSet(ITEM_MODE), 4);
    ASSERT_EQ(k.sink.state.vfos.size(), 1u);
    EXPECT_EQ(k.sink.state.vfos[0].frequency, 145500000);
    EXPECT_EQ(k.sink.state.vfos[0].mode, 4);
    EXPECT_EQ(k.sink.state.downloadExpected, 0ms) << "the FT-736R downloads nothing";
}

TEST(LinkKeeper, ARefreshReopensAndDownloadsAgain) {
    Keeper k;
    k.OpenReady();
    k.driver.radioVfos[0].frequency = 3573000;
    EXPECT_EQ(k.keeper.Refresh(), "");
    EXPECT_EQ(k.driver.calls.front(), "close");
    EXPECT_EQ(k.driver.Count("open"), 1);
    EXPECT_EQ(k.sink.phases, (std::vector<LinkPhase>{P::Reopening, P::Downloading, P::Ready}));
    EXPECT_EQ(k.sink.state.vfos[0].frequency, 3573000);

    k.driver.opensToFail = 1;
    EXPECT_EQ(k.keeper.Refresh(),
              "cannot open COM3: KOVOpen failed with error 110 (open failed: no such device)");
    EXPECT_EQ(k.keeper.Phase(), P::Lost) << "a failed refresh leaves the line lost, to reopen";
}

TEST(LinkKeeper, ThePeriodicRefreshComesWhenDueAfterAQuietSpellAndOnlyWhenAsked) {
    LinkOptions every = On("", 3, 30s);
    Keeper k(FakeDriver::Radio::Ft990, every);
    const auto before = Clock::now();
    k.OpenReady();
    const auto due = k.keeper.NextDeadline(Clock::now() + 1h);
    EXPECT_GE(due, before + 30s);
    EXPECT_LE(due, Clock::now() + 30s);
    EXPECT_FALSE(k.keeper.RefreshDue(due - 1s));
    // A command just before it is due puts it off until the radio was quiet.
    k.keeper.NoteCommand(due - 1s);
    EXPECT_FALSE(k.keeper.RefreshDue(due));
    EXPECT_FALSE(k.keeper.RefreshDue(due - 1s + kQuietBeforeRefresh - 1ms));
    EXPECT_EQ(k.keeper.NextDeadline(Clock::now() + 1h), due - 1s + kQuietBeforeRefresh);
    EXPECT_TRUE(k.keeper.RefreshDue(due - 1s + kQuietBeforeRefresh));
    EXPECT_TRUE(k.driver.calls.empty());
    k.keeper.PeriodicRefresh();
    EXPECT_EQ(k.driver.Count("close"), 1);
    EXPECT_EQ(k.driver.Count("download"), 1);
    EXPECT_TRUE(k.keeper.Ready());

    Keeper never;
    never.OpenReady();
    EXPECT_FALSE(never.keeper.RefreshDue(Clock::now() + 24h));
}

// What reaches the radio after a refresh's download wins over the
// download's image: the hook runs between the two, and the values
// published are the radio's after it.
TEST(LinkKeeper, WhatComesAfterTheDownloadIsPublishedWithIt) {
    Keeper k(FakeDriver::Radio::Ft990);
    k.OpenReady();
    k.driver.radioVfos[0].frequency = 3573000; // turned on the radio
    std::vector<std::string> callsAtHook;
    k.keeper.BeforePublish([&] {
        callsAtHook = k.driver.calls;
        (void)k.driver.SetItem(ITEM_FREQUENCY, 7074000);
    });
    EXPECT_EQ(k.keeper.Refresh(), "");
    EXPECT_EQ(std::count(callsAtHook.begin(), callsAtHook.end(), "download"), 1);
    EXPECT_EQ(k.sink.state.vfos[0].frequency, 7074000);
}

TEST(LinkKeeper, ClosingAtTheEnd) {
    Keeper k;
    k.OpenReady();
    k.keeper.Close();
    EXPECT_EQ(k.driver.calls, (std::vector<std::string>{"close"}));
    k.keeper.MarkClosed();
    EXPECT_EQ(k.sink.phases, (std::vector<LinkPhase>{P::Closed}));
    EXPECT_TRUE(k.sink.state.valuesStale);
    k.keeper.Close();
    EXPECT_EQ(k.driver.Count("close"), 1) << "a closed port is not closed again";
}

} // namespace
} // namespace keepertest
} // namespace kovd
