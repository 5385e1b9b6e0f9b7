// The link keeper while kovd waits for the radio, over the fake driver: a
// device that is gone or does not exist yet, the state in words that the
// service manager is told, and the line's hang-up as its descriptor's event
// rather than a poll.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "tests/kovd/link_keeper_fixture.h"
#include "tools/kovd/link_keeper.h"

namespace kovd {
namespace keepertest {
namespace {

// While the device is gone, no open is tried; the path is looked at again
// a second later, and the device is opened as soon as it is back.
TEST(LinkKeeper, WhileTheDeviceIsGoneNoOpenIsTriedAndItIsLookedForEverySecond) {
    MovingDevice device;
    Keeper k(FakeDriver::Radio::Ft990, device.Options());
    k.OpenReady();
    k.LoseLine();
    device.Remove();
    ::testing::internal::CaptureStderr();
    for (int look = 0; look < 3; ++look) {
        const auto before = Clock::now();
        k.keeper.ReopenIfDue(before);
        const auto after = Clock::now();
        EXPECT_TRUE(k.driver.calls.empty());
        EXPECT_EQ(k.keeper.Phase(), P::Lost);
        const auto next = k.keeper.NextDeadline(after + 1h);
        EXPECT_GE(next, before + 1s);
        EXPECT_LE(next, after + 1s);
        EXPECT_EQ(k.keeper.IdleDeadline(after, 200ms), after + 1s);
    }
    EXPECT_EQ(k.sink.state.status, "waiting for " + device.Path() + " to appear");
    device.MoveTo("b");
    k.keeper.ReopenIfDue(Clock::now());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(k.keeper.Ready()) << "the device that came is opened at once";
    const std::string waiting = "waiting for " + device.Path() + " to appear";
    const size_t first = log.find(waiting);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(waiting, first + 1), std::string::npos) << "said once:\n" << log;
    EXPECT_NE(log.find(device.Path() + " is there; opening it"), std::string::npos) << log;
}

// A device that does not exist when kovd starts (an adapter plugged in
// after boot) is waited for, with the module's bounds served meanwhile.
TEST(LinkKeeper, ADeviceThatDoesNotExistYetIsWaitedForAndOpenedWhenItComes) {
    MovingDevice device;
    LinkOptions options = device.Options();
    device.Remove();
    hostlib::RecordBounds bounds;
    bounds.frequencyHigh = 29999999;
    bounds.vfoCount = 2;
    options.knownBounds = bounds;
    Keeper k(FakeDriver::Radio::Ft990, options);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(k.keeper.OpenFirst(), device.Path() + " does not exist");
    EXPECT_TRUE(k.driver.calls.empty()) << "no KOVOpen on a device that is not there";
    EXPECT_EQ(k.keeper.Phase(), P::Lost);
    EXPECT_TRUE(k.sink.state.haveBounds);
    EXPECT_EQ(k.sink.state.bounds.frequencyHigh, 29999999);
    EXPECT_FALSE(k.sink.state.haveRecord);
    EXPECT_EQ(k.sink.state.status, "waiting for " + device.Path() + " to appear");
    k.keeper.ReopenIfDue(k.keeper.NextDeadline(Clock::now() + 1h));
    EXPECT_TRUE(k.driver.calls.empty());

    device.MoveTo("a");
    k.keeper.ReopenIfDue(Clock::now());
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(k.keeper.Ready());
    EXPECT_EQ(k.driver.Count("open"), 1);
    EXPECT_EQ(k.sink.state.vfos[0].frequency, 14195000);
    EXPECT_TRUE(device.lock->Covers(device.Path())) << "the lock is taken on the device that came";
    EXPECT_EQ(k.sink.state.status, "serving the Fake FT-990 on " + device.Path());
}

// What the service manager is told, in words, as the link changes.
TEST(LinkKeeper, TheStateInWordsNamesTheNextTry) {
    Keeper k;
    ::testing::internal::CaptureStderr();
    k.driver.downloads.assign(6, DownloadKind::Silent);
    (void)k.keeper.OpenFirst();
    std::vector<std::string> said{k.sink.state.status};
    for (int attempt = 0; attempt < 2; ++attempt) {
        k.driver.downloads.assign(2, DownloadKind::Silent);
        k.keeper.ReopenIfDue(k.keeper.NextDeadline(Clock::now() + 1h));
        said.push_back(k.sink.state.status);
    }
    k.driver.downloads.clear();
    k.keeper.ReopenIfDue(k.keeper.NextDeadline(Clock::now() + 1h));
    said.push_back(k.sink.state.status);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, (std::vector<std::string>{"no answer from the radio, next try in 2 s",
                                              "no answer from the radio, next try in 4 s",
                                              "no answer from the radio, next try in 8 s",
                                              "serving the Fake FT-990 on COM3"}));
}

// Idle on a line that is a descriptor, the keeper asks for no wake-up of
// its own: the descriptor's hang-up calls the worker.
TEST(LinkKeeper, TheLinesHangUpIsAnEventAndNoPoll) {
    Keeper k;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    k.driver.lineFd = slave;
    std::mutex mutex;
    std::condition_variable changed;
    int events = 0;
    k.keeper.OnLineEvent([&] {
        const std::lock_guard<std::mutex> lock(mutex);
        ++events;
        changed.notify_all();
    });
    k.OpenReady();
    const auto now = Clock::now();
    EXPECT_EQ(k.keeper.IdleDeadline(now, 200ms), Clock::time_point::max());
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_FALSE(changed.wait_for(lock, 100ms, [&] { return events > 0; }))
            << "no event on a line that is up";
    }
    close(master); // the radio's side goes: the line hangs up
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 30s, [&] { return events > 0; }));
    }
    k.driver.lineUp = false;
    EXPECT_FALSE(k.keeper.CheckLine());
    EXPECT_EQ(k.keeper.Phase(), P::Lost);
    EXPECT_EQ(events, 1) << "said once";
    close(slave);

    // Without a descriptor, a ready line is looked at every linePoll.
    Keeper plain;
    plain.OpenReady();
    EXPECT_EQ(plain.keeper.IdleDeadline(now, 200ms), now + 200ms);
}
} // namespace
} // namespace keepertest
} // namespace kovd
