// The radio service in process, over the real module and port layer against
// radiosim: commands, bounds, the change feed and S-meter polling on demand.
#include "tools/kovd/radio_service.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "tests/support/radiosim_process.h"
#include "tools/hostlib/driver_module.h"
#include "tools/hostlib/module_session.h"

namespace kovd {
namespace {

using namespace std::chrono_literals;

class RadioServiceTest : public ::testing::Test {
protected:
    void SetUp() override { Open("vfo a frequency 14195000 mode 1\n"); }

    // radiosim from `seed`, and the service on it, open and downloaded,
    // with the radio taken to have `radioVfo` selected.
    void Open(const std::string &seed, int radioVfo = 0) {
        radio_ = std::make_unique<testsupport::RadioSimProcess>(
            "ft990", std::vector<std::string>{"--pace-step-ms", "0"}, seed);
        ASSERT_TRUE(radio_->Started()) << radio_->StartError();
        std::string error;
        auto module =
            hostlib::DriverModule::Load(KOV_FT99_MODULE_PATH, hostlib::BindBy::Name, &error);
        ASSERT_NE(module, nullptr) << error;
        setenv("KOV_COM9", radio_->Device().c_str(), 1);
        ServiceOptions options;
        options.port = 9;
        options.smeterPeriod = 20ms;
        options.readingToDb = [](float reading) { return reading - 100.0; };
        options.radioVfo = radioVfo;
        service_ = std::make_unique<RadioService>(
            io_, std::make_unique<hostlib::ModuleSession>(std::move(module)), options);
        bool opened = false;
        service_->Start([&](const Reply &reply) {
            EXPECT_TRUE(reply.Ok()) << reply.message;
            opened = true;
        });
        RunUntil([&] { return opened; }, 30s);
        ASSERT_TRUE(opened);
    }

    void TearDown() override {
        if (service_) service_->Stop();
    }

    // Runs the loop until done() or the limit.
    template <typename Done> void RunUntil(Done done, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            io_.restart();
            io_.run_for(10ms);
        }
    }

    Reply SubmitAndWait(Command command) {
        std::optional<Reply> reply;
        service_->Submit(std::move(command), [&](const Reply &r) { reply = r; });
        RunUntil([&] { return reply.has_value(); }, 30s);
        return reply.value_or(Reply::Error(ReplyCode::LinkDown, "no reply"));
    }

    boost::asio::io_context io_;
    std::unique_ptr<testsupport::RadioSimProcess> radio_;
    std::unique_ptr<RadioService> service_;
};

TEST_F(RadioServiceTest, StateAfterOpenComesFromTheRecordAndTheDownload) {
    const RadioState &state = service_->State();
    EXPECT_EQ(state.phase, LinkPhase::Ready);
    EXPECT_EQ(state.moduleName, "kov_ft99");
    EXPECT_EQ(state.bounds.frequencyHigh, 29999999);
    EXPECT_EQ(state.bounds.clarifierLow, -9999);
    EXPECT_EQ(state.bounds.vfoCount, 2);
    EXPECT_EQ(state.bounds.modeCount, 12);
    EXPECT_EQ(state.bounds.filterCount, 4);
    ASSERT_EQ(state.vfos.size(), 2u);
    EXPECT_EQ(state.vfos[0].frequency, 14195000);
    EXPECT_EQ(state.memories.size(), 90u);
    EXPECT_EQ(state.names.modes.at(11), "PKT(FM)");
}

TEST_F(RadioServiceTest, SetsReachTheRadioAndTheFeedOutOfBoundsOnesDoNot) {
    std::vector<Change> changes;
    auto subscription =
        service_->Subscribe([&](const RadioState &, const Change &c) { changes.push_back(c); });
    const uint64_t before = service_->State().version;

    const std::vector<std::pair<Command, ReplyCode>> refused = {
        {SetFrequency{30000000}, ReplyCode::InvalidArgument},
        {SetFrequency{-1}, ReplyCode::InvalidArgument},
        {SetFrequency{9}, ReplyCode::InvalidArgument}, // 0 Hz on the radio's 10 Hz steps
        {MemoryWrite{3, Channel{5, 1, 0, 0, false, false}}, ReplyCode::InvalidArgument},
        {SetMode{12, std::nullopt}, ReplyCode::InvalidArgument},
        {SetMode{1, 4}, ReplyCode::InvalidArgument},
        {SetClarifier{10000}, ReplyCode::InvalidArgument},
        {SelectVfo{2}, ReplyCode::InvalidArgument},
        {MemoryRead{90}, ReplyCode::InvalidArgument},
        {MemoryRecall{-1}, ReplyCode::InvalidArgument},
        {MemoryRecall{13}, ReplyCode::InvalidArgument}, // empty: nothing to recall
    };
    for (const auto &[command, code] : refused)
        EXPECT_EQ(SubmitAndWait(command).code, code) << DescribeCommand(command);
    EXPECT_EQ(service_->State().version, before);

    // Below the 10 Hz step the radio drops the digit, and so does kovd.
    EXPECT_TRUE(SubmitAndWait(SetFrequency{7074009}).Ok());
    EXPECT_TRUE(SubmitAndWait(SetClarifier{-250}).Ok());
    EXPECT_TRUE(SubmitAndWait(MemoryWrite{12, std::nullopt}).Ok());
    const RadioState &state = service_->State();
    EXPECT_EQ(state.Current().frequency, 7074000);
    EXPECT_EQ(state.Current().clarifier, -250);
    EXPECT_EQ(state.memories.at(12).frequency, 7074000);
    EXPECT_GT(state.version, before);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front().kind, ChangeKind::Vfo);
    EXPECT_EQ(changes.back().kind, ChangeKind::Memory);
    EXPECT_EQ(changes.back().index, 12);

    // A dropped subscription hears nothing more.
    const size_t heard = changes.size();
    subscription = RadioService::Subscription();
    EXPECT_TRUE(SubmitAndWait(SetFrequency{7075000}).Ok());
    EXPECT_EQ(changes.size(), heard);

    service_->Stop();
    radio_->Finish();
    const testsupport::RadioChannel memory = radio_->State().Memory(12);
    EXPECT_EQ(memory.frequency, 7074000);
    EXPECT_EQ(radio_->State().Vfo('a').frequency, 7075000);
}

TEST_F(RadioServiceTest, SMeterIsPolledOnlyWhileSomeoneWatches) {
    int readings = 0;
    auto subscription = service_->Subscribe([&](const RadioState &state, const Change &c) {
        if (c.kind != ChangeKind::SMeter) return;
        ++readings;
        EXPECT_TRUE(state.smeter.valid);
        EXPECT_EQ(state.smeter.raw, 100); // radiosim's default reading
        EXPECT_NEAR(state.smeter.dbOverS9, 78.43 - 100.0, 0.01);
    });
    io_.restart();
    io_.run_for(300ms);
    EXPECT_EQ(readings, 0);
    {
        auto interest = service_->WatchSMeter();
        RunUntil([&] { return readings >= 3; }, 30s);
        EXPECT_GE(readings, 3);
    }
    // One reading may have been under way when the interest ended.
    io_.restart();
    io_.run_for(200ms);
    const int after = readings;
    io_.restart();
    io_.run_for(500ms);
    EXPECT_EQ(readings, after);
}

// The FT-990's sets reach the VFO selected on the radio itself, whichever
// the driver's copy is: kovd makes them only while that VFO is its current
// one, and files nothing under the other.
const std::string kBothVfos = "vfo a frequency 14074000 mode 1 filter 0\n"
                              "vfo b frequency 7050000 mode 0 filter 1\n"
                              "memory 5 frequency 10136000 mode 3 filter 2\n";

class RadioVfoTest : public RadioServiceTest {
protected:
    void SetUp() override {}

    void ExpectRadioHolds(int64_t a, int64_t b) {
        service_->Stop();
        ASSERT_EQ(radio_->Finish(), 0);
        const testsupport::RadioState state = radio_->State();
        EXPECT_EQ(state.Vfo('a').frequency, a) << state.Text();
        EXPECT_EQ(state.Vfo('b').frequency, b) << state.Text();
    }
};

TEST_F(RadioVfoTest, OnARadioOnVfoAVfoBIsReadFromTheDownloadAndNeverSet) {
    Open(kBothVfos);
    EXPECT_EQ(service_->State().currentVfo, 0);
    EXPECT_EQ(service_->State().radioVfo, 0);
    ASSERT_TRUE(SubmitAndWait(SelectVfo{1}).Ok());
    EXPECT_EQ(service_->State().Current().frequency, 7050000);
    // Each of these would reach VFO A on the radio, or store it.
    const std::vector<Command> refused = {SetFrequency{3600000},
                                          SetMode{3, std::nullopt},
                                          SetFilter{2},
                                          SetClarifier{-100},
                                          MemoryWrite{12, std::nullopt},
                                          MemoryWrite{12, Channel{3600000, 0, 0, 0}},
                                          MemoryRecall{5}};
    for (const Command &command : refused) {
        const Reply reply = SubmitAndWait(command);
        EXPECT_EQ(reply.code, ReplyCode::NotAvailable) << DescribeCommand(command);
        EXPECT_NE(reply.message.find("only on the VFO it has selected itself, VFO A"),
                  std::string::npos)
            << reply.message;
    }
    EXPECT_EQ(service_->State().vfos.at(0).frequency, 14074000);
    EXPECT_EQ(service_->State().vfos.at(1).frequency, 7050000);
    EXPECT_EQ(service_->State().memories.at(12).frequency, 0);
    // Back on the radio's VFO, a set is made and filed under it.
    ASSERT_TRUE(SubmitAndWait(SelectVfo{0}).Ok());
    ASSERT_TRUE(SubmitAndWait(SetFrequency{3600000}).Ok());
    EXPECT_EQ(service_->State().vfos.at(0).frequency, 3600000);
    EXPECT_EQ(service_->State().vfos.at(1).frequency, 7050000);
    ExpectRadioHolds(3600000, 7050000);
}

TEST_F(RadioVfoTest, ARadioOnVfoBIsServedOnVfoBWhenKovdIsToldSo) {
    Open(kBothVfos + "current-vfo b\n", 1);
    EXPECT_EQ(service_->State().currentVfo, 1);
    EXPECT_EQ(service_->State().Current().frequency, 7050000);
    ASSERT_TRUE(SubmitAndWait(SetFrequency{3600000}).Ok());
    EXPECT_TRUE(SubmitAndWait(MemoryWrite{12, std::nullopt}).Ok());
    EXPECT_EQ(service_->State().vfos.at(1).frequency, 3600000);
    EXPECT_EQ(service_->State().vfos.at(0).frequency, 14074000);
    EXPECT_EQ(service_->State().memories.at(12).frequency, 3600000);
    ASSERT_TRUE(SubmitAndWait(SelectVfo{0}).Ok());
    EXPECT_EQ(SubmitAndWait(SetFrequency{3700000}).code, ReplyCode::NotAvailable);
    ExpectRadioHolds(14074000, 3600000);
    EXPECT_EQ(radio_->State().Memory(12).frequency, 3600000);
}

// Every command that carries a frequency is held to the FT-990's 100 kHz to
// 30 MHz; the refusal names the range, and nothing reaches the radio.
TEST_F(RadioServiceTest, FrequenciesTheRadioCannotTuneAreRefusedWithItsRange) {
    const std::vector<Command> refused = {
        SetFrequency{10},
        SetFrequency{50000},
        SetFrequency{99999},
        SetFrequency{30000000},
        SetSplitValues{10, std::nullopt, std::nullopt},
        SetSplitValues{30000000, std::nullopt, std::nullopt},
        MemoryWrite{12, Channel{50000, 1, 0, 0}},
        MemoryWrite{12, Channel{30000000, 1, 0, 0}},
    };
    for (const Command &command : refused) {
        const Reply reply = SubmitAndWait(command);
        EXPECT_EQ(reply.code, ReplyCode::InvalidArgument) << DescribeCommand(command);
        EXPECT_NE(reply.message.find("outside what the radio tunes: 0.1 to 29.99999 MHz"),
                  std::string::npos)
            << reply.message;
    }
    EXPECT_TRUE(SubmitAndWait(SetFrequency{100000}).Ok());
    EXPECT_EQ(service_->State().Current().frequency, 100000);
    // The empty channel stays a store of its own.
    EXPECT_TRUE(SubmitAndWait(MemoryWrite{12, Channel{0, 1, 0, 0}}).Ok());
    EXPECT_EQ(service_->State().memories.at(12).frequency, 0);
    service_->Stop();
    ASSERT_EQ(radio_->Finish(), 0);
    EXPECT_EQ(radio_->State().Vfo('a').frequency, 100000);
}

} // namespace
} // namespace kovd
