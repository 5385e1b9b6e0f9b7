// When the worker carries out a command, and for whom: over the core and
// its worker with the fake driver (whose frames keep the wire's clock) and
// a CM108 line over the fake system. A key comes only in time, only for a
// client still there, and only after the transmit values have crossed the
// wire and the settle time; a client gone takes its waiting commands with
// it; a burst of sets keeps one frame at most waiting behind the wire;
// refreshes coalesce; during a refresh the sets are answered at once and a
// key is refused; while keyed on the split, other sets wait for the release.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "tests/kovd/ptt/fake_system.h"
#include "tests/support/fake_driver.h"
#include "tools/kovd/radio_service.h"

namespace kovd {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using fake::FakeDriver;

constexpr int32_t kReceive = 14074000;
constexpr int32_t kTransmit = 14076000;
constexpr auto kFrame = std::chrono::microseconds(5 * 11 * 1'000'000 / 4800);

// The fake system, with each HID report's time and what the radio was
// tuned to then.
class KeyWitness final : public ptt::FakeSystem {
public:
    explicit KeyWitness(FakeDriver *&driver) : driver_(driver) {}
    struct Event {
        bool keyed = false;
        Clock::time_point at{};
        int32_t frequency = 0;
    };
    ssize_t Write(int fd, const void *data, size_t size) override {
        const ssize_t written = FakeSystem::Write(fd, data, size);
        if (written == static_cast<ssize_t>(size) && driver_ != nullptr)
            events.push_back({static_cast<const uint8_t *>(data)[2] != 0, Clock::now(),
                              driver_->radioVfos[0].frequency});
        return written;
    }
    int Keys() const {
        int keys = 0;
        for (const Event &event : events)
            keys += event.keyed ? 1 : 0;
        return keys;
    }
    std::vector<Event> events;

private:
    FakeDriver *&driver_;
};

class CommandTimingTest : public ::testing::Test {
protected:
    // `atStart` runs once the service is made, before its worker starts.
    void Start(std::chrono::milliseconds settle = kDefaultPttDelay,
               const std::function<void(RadioService &)> &atStart = {}) {
        auto session = std::make_unique<FakeDriver>();
        driver_ = session.get();
        driver_->radioVfos[0].frequency = kReceive;
        driver_->radioVfos[0].mode = 1;
        ServiceOptions options;
        options.port = 3;
        options.lineCheckPeriod = 5ms;
        std::string why;
        ptt::LineSetting setting{ptt::LineKind::Cm108, "/dev/hidraw7", 3, false};
        options.transmit.line = ptt::TransmitLine::Open(setting, "", &why, {&system_, {}});
        ASSERT_NE(options.transmit.line, nullptr) << why;
        options.transmit.settle = settle;
        service_ = std::make_unique<RadioService>(io_, std::move(session), options);
        if (atStart) atStart(*service_);
        bool opened = false;
        service_->Start([&](const Reply &) { opened = true; });
        RunUntil([&] { return opened && State().phase == LinkPhase::Ready; });
        ASSERT_EQ(State().phase, LinkPhase::Ready);
        system_.events.clear();
    }

    void TearDown() override {
        if (service_) service_->Stop();
    }

    template <typename Done> void RunUntil(Done done) {
        const auto end = Clock::now() + 30s;
        while (!done() && Clock::now() < end) {
            io_.restart();
            io_.run_for(2ms);
        }
    }

    // Submits, and keeps the reply and when it came.
    struct Pending {
        std::optional<Reply> reply;
        Clock::time_point at{};
    };
    std::shared_ptr<Pending> Ask(Command command, uint64_t client = 0) {
        auto pending = std::make_shared<Pending>();
        service_->Submit(
            std::move(command),
            [pending](const Reply &reply) {
                pending->reply = reply;
                pending->at = Clock::now();
            },
            client);
        return pending;
    }
    Reply Do(Command command, uint64_t client = 0) {
        auto pending = Ask(std::move(command), client);
        RunUntil([&] { return pending->reply.has_value(); });
        return pending->reply.value_or(Reply::Error(ReplyCode::LinkDown, "no reply"));
    }
    // A refresh under way: the download holds the worker for `takes`.
    std::shared_ptr<Pending> RefreshUnderWay(std::chrono::milliseconds takes) {
        driver_->downloadTakes = takes;
        auto refresh = Ask(Refresh{}, 99);
        RunUntil([&] { return State().phase == LinkPhase::Downloading; });
        EXPECT_EQ(State().phase, LinkPhase::Downloading);
        return refresh;
    }

    const RadioState &State() const { return service_->State(); }

    boost::asio::io_context io_;
    FakeDriver *driver_ = nullptr;
    KeyWitness system_{driver_};
    std::unique_ptr<RadioService> service_;
};

TEST_F(CommandTimingTest, AKeyDuringADownloadIsRefusedAtOnceAndNeverMadeLater) {
    Start();
    auto refresh = RefreshUnderWay(1500ms);
    const auto asked = Clock::now();
    auto key = Ask(SetPtt{true, 7}, 7);
    RunUntil([&] { return key->reply.has_value(); });
    ASSERT_TRUE(key->reply);
    EXPECT_FALSE(key->reply->Ok());
    EXPECT_NE(key->reply->message.find("status download"), std::string::npos)
        << key->reply->message;
    // Answered while the download still held the radio.
    EXPECT_FALSE(refresh->reply.has_value());
    EXPECT_LT(key->at - asked, 1s);
    RunUntil([&] { return refresh->reply.has_value(); });
    EXPECT_TRUE(refresh->reply && refresh->reply->Ok());
    EXPECT_TRUE(Do(ReadSMeter{}).Ok()); // behind everything the worker had
    EXPECT_EQ(system_.Keys(), 0);
    EXPECT_FALSE(State().transmit.keyed);
}

// A client that sees the link ready keys at once: the worker counts the
// radio as in reach before anyone is told it is.
TEST_F(CommandTimingTest, AKeyAskedTheMomentTheLinkIsReadyIsMade) {
    std::optional<Reply> key;
    RadioService::Subscription watch;
    Start(kDefaultPttDelay, [&](RadioService &service) {
        watch = service.Subscribe([&](const RadioState &state, const Change &) {
            if (key || state.phase != LinkPhase::Ready) return;
            key = Reply::Error(ReplyCode::LinkDown, "no reply yet");
            service.Submit(SetPtt{true, 7}, [&](const Reply &reply) { key = reply; });
        });
    });
    RunUntil([&] { return key && key->message != "no reply yet"; });
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->Ok()) << key->message;
    EXPECT_TRUE(State().transmit.keyed);
}

TEST_F(CommandTimingTest, AClientThatAsksForTheKeyAndGoesIsNeverKeyed) {
    // The key settles for long enough that the client's going comes first,
    // whether it finds the key still queued or settling.
    Start(500ms);
    EXPECT_TRUE(Do(SetFrequency{kReceive + 1000}).Ok());
    auto key = Ask(SetPtt{true, 7}, 7);
    service_->ClientLeft(7);
    RunUntil([&] { return key->reply.has_value(); });
    ASSERT_TRUE(key->reply);
    EXPECT_FALSE(key->reply->Ok());
    EXPECT_TRUE(Do(ReadSMeter{}).Ok());
    EXPECT_EQ(system_.Keys(), 0);
    EXPECT_FALSE(State().transmit.keyed);
}

TEST_F(CommandTimingTest, KeyedOnlyAfterTheTransmitFrequencyHasCrossedTheWireAndSettled) {
    Start();
    ASSERT_TRUE(Do(SetSplit{true}).Ok());
    // Frames queued before the key: the transmit frame goes behind them.
    auto set = Ask(SetFrequency{kReceive + 10});
    auto values = Ask(SetSplitValues{kTransmit, std::nullopt, std::nullopt});
    auto key = Do(SetPtt{true, 7}, 7);
    ASSERT_TRUE(key.Ok()) << key.message;
    ASSERT_EQ(system_.Keys(), 1);
    const KeyWitness::Event keyed = system_.events.back();
    EXPECT_EQ(keyed.frequency, kTransmit);
    std::optional<Clock::time_point> crossed;
    for (const FakeDriver::FrameOnWire &frame : driver_->frames)
        if (frame.code == ITEM_FREQUENCY && frame.value == kTransmit) crossed = frame.crossed;
    ASSERT_TRUE(crossed);
    EXPECT_GE(keyed.at, *crossed + kDefaultPttDelay);

    // At the release: unkeyed, settled, and only then tuned back.
    const size_t before = driver_->frames.size();
    ASSERT_TRUE(Do(SetPtt{false, 7}, 7).Ok());
    ASSERT_FALSE(system_.events.back().keyed);
    const Clock::time_point unkeyed = system_.events.back().at;
    ASSERT_GT(driver_->frames.size(), before);
    EXPECT_EQ(driver_->frames.back().value, kReceive + 10);
    EXPECT_GE(driver_->frames[before].written, unkeyed + kDefaultPttDelay);
    EXPECT_EQ(driver_->radioVfos[0].frequency, kReceive + 10);
}

TEST_F(CommandTimingTest, ABurstOfSetsKeepsAtMostOneFrameBehindTheWireAndEndsOnTheNewest) {
    Start();
    std::vector<std::shared_ptr<Pending>> sets;
    for (int i = 1; i <= 120; ++i)
        sets.push_back(Ask(SetFrequency{kReceive + i * 10}, 5));
    auto meter = Ask(ReadSMeter{}, 5);
    RunUntil([&] { return meter->reply.has_value(); });
    ASSERT_TRUE(meter->reply && meter->reply->Ok());
    for (const auto &set : sets) {
        ASSERT_TRUE(set->reply) << "every set is answered";
        EXPECT_TRUE(set->reply->Ok());
    }
    const auto &frames = driver_->frames;
    ASSERT_FALSE(frames.empty());
    EXPECT_LT(frames.size(), sets.size()) << "waiting sets merge into the newest";
    for (const FakeDriver::FrameOnWire &frame : frames)
        EXPECT_LE(frame.crossed - frame.written, 2 * kFrame + 1ms)
            << "more than a frame was waiting on the wire when " << frame.value << " was written";
    EXPECT_EQ(frames.back().value, kReceive + 1200);
    EXPECT_EQ(driver_->radioVfos[0].frequency, kReceive + 1200);
    EXPECT_EQ(State().Current().frequency, kReceive + 1200);
}

TEST_F(CommandTimingTest, RefreshesOfClientsThatLeftCoalesceIntoOneDownloadAtMost) {
    Start();
    driver_->downloadTakes = 200ms;
    const int before = driver_->Count("download");
    std::vector<std::shared_ptr<Pending>> refreshes;
    for (uint64_t client = 1; client <= 10; ++client) {
        refreshes.push_back(Ask(Refresh{}, client));
        service_->ClientLeft(client);
    }
    for (const auto &refresh : refreshes)
        RunUntil([&] { return refresh->reply.has_value(); });
    EXPECT_TRUE(Do(ReadSMeter{}).Ok());
    EXPECT_LE(driver_->Count("download") - before, 1);
    // Clients still there share the one download waiting.
    const int mid = driver_->Count("download");
    auto running = RefreshUnderWay(300ms);
    auto first = Ask(Refresh{}, 11);
    auto second = Ask(Refresh{}, 12);
    for (const auto &refresh : {running, first, second})
        RunUntil([&] { return refresh->reply.has_value(); });
    for (const auto &refresh : {running, first, second})
        EXPECT_TRUE(refresh->reply && refresh->reply->Ok());
    EXPECT_EQ(driver_->Count("download") - mid, 2);
}

TEST_F(CommandTimingTest, SplitCommandsDuringARefreshAreAnsweredAtOnceAndReachTheRadioAfterIt) {
    Start();
    auto refresh = RefreshUnderWay(1500ms);
    auto split = Ask(SetSplit{true}, 4);
    auto values = Ask(SetSplitValues{kTransmit, 2, std::nullopt}, 4);
    auto vfo = Ask(SelectVfo{1}, 4);
    auto release = Ask(SetPtt{false, 4}, 4);
    RunUntil([&] { return split->reply && values->reply && vfo->reply && release->reply; });
    for (const auto &answer : {split, values, vfo, release}) {
        ASSERT_TRUE(answer->reply);
        EXPECT_TRUE(answer->reply->Ok()) << answer->reply->message;
    }
    EXPECT_FALSE(refresh->reply.has_value()) << "answered while the download held the radio";
    // Shown at once, as the radio will hold them.
    EXPECT_TRUE(State().transmit.split);
    EXPECT_EQ(State().transmit.txFrequency, kTransmit);
    EXPECT_EQ(State().currentVfo, 1);
    RunUntil([&] { return refresh->reply.has_value(); });
    ASSERT_TRUE(refresh->reply && refresh->reply->Ok());
    EXPECT_TRUE(Do(ReadSMeter{}).Ok());
    EXPECT_TRUE(State().transmit.split);
    EXPECT_EQ(State().transmit.txFrequency, kTransmit);
    EXPECT_EQ(State().transmit.txMode, 2);
    EXPECT_EQ(State().currentVfo, 1);
    EXPECT_EQ(service_->State().vfos.size(), 2U);
}

TEST_F(CommandTimingTest, AnotherClientsSetsWhileKeyedOnTheSplitWaitForTheRelease) {
    Start();
    ASSERT_TRUE(Do(SetSplit{true}).Ok());
    ASSERT_TRUE(Do(SetSplitValues{kTransmit, std::nullopt, std::nullopt}).Ok());
    ASSERT_TRUE(Do(SetPtt{true, 7}, 7).Ok());
    ASSERT_EQ(driver_->radioVfos[0].frequency, kTransmit);
    // Taken at once, but the radio stays where the transmission is.
    EXPECT_TRUE(Do(SetFrequency{7074000}, 8).Ok());
    EXPECT_TRUE(Do(SetMode{3, std::nullopt}, 8).Ok());
    EXPECT_TRUE(Do(ReadSMeter{}, 8).Ok());
    EXPECT_EQ(driver_->radioVfos[0].frequency, kTransmit);
    EXPECT_EQ(State().Current().frequency, kTransmit);
    // Refreshing would reopen the line under the transmission.
    EXPECT_FALSE(Do(Refresh{}, 8).Ok());
    EXPECT_TRUE(State().transmit.keyed);

    ASSERT_TRUE(Do(SetPtt{false, 7}, 7).Ok());
    RunUntil([&] { return State().Current().frequency == 7074000 && State().Current().mode == 3; });
    // After the tune back, in order, and kovd says what the radio holds.
    EXPECT_EQ(driver_->radioVfos[0].frequency, 7074000);
    EXPECT_EQ(driver_->radioVfos[0].mode, 3);
    EXPECT_EQ(State().Current().frequency, driver_->radioVfos[0].frequency);
    EXPECT_EQ(State().Current().mode, driver_->radioVfos[0].mode);
    for (const KeyWitness::Event &event : system_.events)
        if (event.keyed) {
            EXPECT_EQ(event.frequency, kTransmit);
        }
}

} // namespace
} // namespace kovd
