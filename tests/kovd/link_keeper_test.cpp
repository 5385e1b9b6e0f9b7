// The link keeper's decisions over a fake driver, without processes: the
// first open, a download that brings nothing back, a line found lost, the
// reopens while it stays lost, and the refreshes. Each test reads the phases
// the keeper published and the state they left.
#include "tools/kovd/link_keeper.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fake_driver.h"

namespace kovd {
namespace {

using namespace std::chrono_literals;
using fake::DownloadKind;
using fake::FakeDriver;
using Clock = LinkKeeper::Clock;
using P = LinkPhase;

// Applies every update at once, as the core does on its loop thread.
class AppliedState final : public StateSink {
public:
    void Publish(std::function<void(RadioState &)> update, Change change) override {
        update(state);
        if (change.kind == ChangeKind::Link) phases.push_back(state.phase);
        if (change.kind == ChangeKind::Whole) ++wholeUpdates;
    }

    RadioState state;
    std::vector<LinkPhase> phases;
    int wholeUpdates = 0;
};

struct Keeper {
    explicit Keeper(FakeDriver::Radio radio = FakeDriver::Radio::Ft990,
                    LinkOptions options = {"", 3})
        : driver(radio), keeper(driver, sink, std::move(options)) {
        keeper.OnReady([this] { ++readies; });
    }

    // Opens, then forgets what the first open published.
    void OpenReady() {
        ASSERT_EQ(keeper.OpenFirst(), "");
        sink.phases.clear();
        driver.calls.clear();
    }

    void LoseLine() {
        driver.lineUp = false;
        ASSERT_FALSE(keeper.CheckLine());
        driver.lineUp = true;
        sink.phases.clear();
        driver.calls.clear();
    }

    FakeDriver driver;
    AppliedState sink;
    LinkKeeper keeper;
    int readies = 0;
};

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

TEST(LinkKeeper, AFirstOpenThatFailsClosesTheLinkWithTheDriversError) {
    Keeper k;
    k.driver.opensToFail = 1;
    k.driver.openError = 110;
    EXPECT_EQ(k.keeper.OpenFirst(),
              "cannot open COM3: KOVOpen failed with error 110 (open failed: no such device)");
    EXPECT_EQ(k.sink.phases, (std::vector<LinkPhase>{P::Opening, P::Closed}));
    EXPECT_EQ(k.sink.state.lastError, 110u);
    EXPECT_EQ(k.sink.state.lastErrorMeaning, "open failed: no such device");
    EXPECT_FALSE(k.sink.state.haveRecord);
    EXPECT_EQ(k.readies, 0);
}

// A download that brings nothing back is never served: one more open and
// download, and a second silent one ends the link.
TEST(LinkKeeper, ASilentDownloadIsRetriedOnceAndNeverServed) {
    struct Case {
        const char *name;
        std::deque<DownloadKind> downloads;
        bool first; // the first open, or a reopen after a loss
        const char *problem;
        std::vector<LinkPhase> phases;
    };
    const char *twice = "the radio's status download was not plausible twice";
    const Case cases[] = {
        {"silent, then good",
         {DownloadKind::Silent, DownloadKind::Good},
         true,
         "",
         {P::Opening, P::Downloading, P::Downloading, P::Ready}},
        {"silent twice",
         {DownloadKind::Silent, DownloadKind::Silent},
         true,
         twice,
         {P::Opening, P::Downloading, P::Downloading, P::Closed}},
        {"garbled, then silent",
         {DownloadKind::Garbled, DownloadKind::Silent},
         true,
         twice,
         {P::Opening, P::Downloading, P::Downloading, P::Closed}},
        {"silent twice on a reopen",
         {DownloadKind::Silent, DownloadKind::Silent},
         false,
         twice,
         {P::Reopening, P::Downloading, P::Downloading, P::Lost}},
    };
    for (const Case &c : cases) {
        Keeper k;
        if (!c.first) {
            k.OpenReady();
            k.LoseLine();
        }
        k.driver.downloads = c.downloads;
        const int wholeBefore = k.sink.wholeUpdates;
        if (c.first)
            EXPECT_EQ(k.keeper.OpenFirst(), c.problem) << c.name;
        else
            k.keeper.ReopenIfDue(Clock::now());
        EXPECT_EQ(k.sink.phases, c.phases) << c.name;
        EXPECT_EQ(k.driver.Count("open"), 2) << c.name;
        const bool served = *c.problem == '\0';
        EXPECT_EQ(k.driver.IsOpen(), served) << c.name << ": an untrusted line is closed";
        EXPECT_EQ(k.sink.wholeUpdates - wholeBefore, served ? 1 : 0)
            << c.name << ": only a believed download is published";
        EXPECT_EQ(k.sink.state.valuesStale, !served) << c.name;
    }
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

TEST(LinkKeeper, WhileTheDeviceIsGoneNoOpenIsTriedAndItIsLookedForAgainSoon) {
    Keeper k(FakeDriver::Radio::Ft990, {"/nonexistent/kov-link-keeper-tty", 3});
    k.OpenReady();
    k.LoseLine();
    const auto before = Clock::now();
    k.keeper.ReopenIfDue(before);
    const auto after = Clock::now();
    EXPECT_TRUE(k.driver.calls.empty());
    EXPECT_EQ(k.keeper.Phase(), P::Lost);
    const auto next = k.keeper.NextDeadline(after + 1h);
    EXPECT_GE(next, before + 200ms);
    EXPECT_LE(next, after + 200ms);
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

TEST(LinkKeeper, ThePeriodicRefreshComesWhenDueAndOnlyWhenAsked) {
    LinkOptions every{"", 3, 30s};
    Keeper k(FakeDriver::Radio::Ft990, every);
    const auto before = Clock::now();
    k.OpenReady();
    const auto due = k.keeper.NextDeadline(Clock::now() + 1h);
    EXPECT_GE(due, before + 30s);
    EXPECT_LE(due, Clock::now() + 30s);
    k.keeper.RefreshIfDue(due - 1s);
    EXPECT_TRUE(k.driver.calls.empty());
    k.keeper.RefreshIfDue(due);
    EXPECT_EQ(k.driver.Count("close"), 1);
    EXPECT_EQ(k.driver.Count("download"), 1);
    EXPECT_TRUE(k.keeper.Ready());

    Keeper never;
    never.OpenReady();
    never.keeper.RefreshIfDue(Clock::now() + 24h);
    EXPECT_TRUE(never.driver.calls.empty());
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
} // namespace kovd
