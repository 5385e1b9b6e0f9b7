// A refresh holds the radio for a whole download: a set that comes during
// it is answered at once and reaches the radio right after the download,
// and what clients read afterwards is what the radio holds. In process over
// the fake driver, whose download the test holds until it has seen the
// answers that came meanwhile.
#include <atomic>
#include <future>

#include "tests/kovd/rigctld/rigctld_in_process.h"

namespace kovdtest {
namespace {

using namespace std::chrono_literals;
using fake::FakeDriver;

TEST(RefreshTest, SetDuringARefreshIsAnsweredAtOnceAndReachesTheRadioAfterTheDownload) {
    // The open's download runs through; the refresh's is held until the
    // test lets it end. The frames written before it are counted there.
    // Declared so that a test ended early lets it go: the promise goes
    // first, then the door, whose worker still sets `holding`.
    std::atomic<int> downloads{0};
    std::atomic<bool> holding{false};
    size_t framesBefore = 0;
    RigctldInProcess door;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto driver = FakeWithNamesOf(FakeDriver::Radio::Ft990, KOV_FT99_MODULE_PATH);
    driver->radioVfos[0] = {14195000, 0, 0, 0, 1, 0};
    FakeDriver *radio = driver.get();
    driver->duringDownload = [&, radio, released] {
        if (++downloads != 2) return;
        framesBefore = radio->frames.size();
        holding = true;
        released.wait();
        holding = false;
    };
    ASSERT_TRUE(door.Open(std::move(driver)));
    LoopClient refresher(door);
    LoopClient client(door);
    EXPECT_EQ(client.Ask("l RAWSTR"), "100\n"); // a reading just before

    ASSERT_TRUE(refresher.Send("\\refresh\n"));
    // The refresh's download holds the radio.
    ASSERT_TRUE(door.Loop().RunUntil([&] { return holding.load(); }));

    EXPECT_EQ(client.Ask("F 7074000"), "RPRT 0\n");
    EXPECT_EQ(client.Ask("l RAWSTR"), "100\n");
    // Both answered while the download still held the radio.
    EXPECT_TRUE(holding);
    EXPECT_EQ(downloads, 2);
    release.set_value();
    EXPECT_EQ(refresher.ReadLines(1, 60s), "RPRT 0\n");
    EXPECT_EQ(client.Ask("f"), "7074000\n");

    door.Loop().Stop();
    // On the line: the set after the refresh's download, once.
    int sets = 0;
    for (size_t i = 0; i < radio->frames.size(); ++i) {
        const FakeDriver::FrameOnWire &frame = radio->frames[i];
        if (frame.code != ITEM_FREQUENCY || frame.value != 7074000) continue;
        ++sets;
        EXPECT_GE(i, framesBefore) << "a set before the refresh's download ended";
    }
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(radio->radioVfos[0].frequency, 7074000);
}

} // namespace
} // namespace kovdtest
