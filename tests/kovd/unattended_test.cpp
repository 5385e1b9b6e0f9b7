// kovd as a station runs it at boot, unattended: the radio switched off and
// on later, its cable pulled in the first download and plugged back, its
// USB adapter plugged in after kovd started. kovd stays up throughout:
// READY=1 as soon as it serves clients, the radio's state in words on
// STATUS=, RPRT -6 at once to radio commands while the radio is away, the
// capability block as ever, and the radio served once it is back.
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "tests/kovd/kovd_test.h"
#include "tests/support/temp_folder.h"

namespace kovdtest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::RadioSimProcess;

const char *const kSeed = "vfo a frequency 14195000 mode 1\n";

// radiosim's FT-990 serving closes and reopens until it is stopped; on
// `link` when one is given.
std::unique_ptr<RadioSimProcess> Ft990(std::vector<std::string> options,
                                       const std::string &seed = kSeed,
                                       const std::string &link = "") {
    options.insert(options.end(), {"--pace-step-ms", "0"});
    if (!link.empty()) options.insert(options.end(), {"--link", link});
    testsupport::RadioSimRun run;
    run.seed = seed;
    run.untilStopped = true;
    run.timeoutSeconds = 170;
    auto radio = std::make_unique<RadioSimProcess>("ft990", options, run);
    EXPECT_TRUE(radio->Started()) << radio->StartError();
    return radio;
}

// kovd on `device`, started as far as its address lines: whether the radio
// is there is what the test looks at.
std::unique_ptr<KovdProcess> KovdOn(const std::string &device,
                                    const std::vector<std::string> &more = {}) {
    std::vector<std::string> args = {"--module", "kov_ft99", "--device", device};
    args.insert(args.end(), more.begin(), more.end());
    auto kovd = std::make_unique<KovdProcess>(args, KovdProcess::Until::Listening);
    EXPECT_TRUE(kovd->Started()) << kovd->Log();
    return kovd;
}

// What kovd told its service manager, in order, as the test read it.
class Notices {
public:
    explicit Notices(KovdProcess &kovd) : kovd_(kovd) {}

    // Reads notices until one starts with `prefix`; true when it came
    // (kovd still running) within the limit, which only keeps a broken
    // kovd from hanging the run.
    bool AwaitStart(const std::string &prefix, std::chrono::seconds limit = 120s) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            const std::string notice = kovd_.NextNotice(200ms);
            if (!notice.empty()) seen_.push_back(notice);
            if (!notice.empty() && notice.rfind(prefix, 0) == 0) return true;
            if (notice.empty() && !kovd_.Running()) return false;
        }
        return false;
    }
    const std::vector<std::string> &Seen() const { return seen_; }
    std::string All() const {
        std::string all;
        for (const std::string &notice : seen_)
            all += notice + "\n";
        return all;
    }

private:
    KovdProcess &kovd_;
    std::vector<std::string> seen_;
};

// What needs no radio is answered as ever: the capability block with the
// FT-990's receive range, the VFO check.
void ExpectServedWithoutTheRadio(LineClient &client, const std::string &when) {
    EXPECT_EQ(client.Ask("\\dump_state", 1), "1\n") << when;
    const std::string rest = client.ReadUntil("done\n");
    EXPECT_NE(rest.find("\n100000.000000 29999990.000000 "), std::string::npos) << when << "\n"
                                                                                << rest;
    EXPECT_EQ(client.Ask("\\chk_vfo"), "0\n") << when;
}

// A radio command while the radio is away: RPRT -6, at once. `answered`
// says when the radio last answered a status request, as its trace has it:
// a reply with the radio's value is right only when the radio answered
// before the question was sent (a machine's load held the test up past
// kovd's next try).
void ExpectRefusedWhileAway(LineClient &client, const RadioSimProcess &radio,
                            const std::string &frequency) {
    const auto asked = Clock::now();
    const std::string reply = client.Ask("f");
    if (reply == "RPRT -6\n") return;
    std::optional<Clock::time_point> answered;
    for (const testsupport::TimedEvent &event : radio.TimedTraffic())
        if (event.text.find("status request, 1493 bytes sent") != std::string::npos)
            answered = event.at;
    ASSERT_TRUE(answered.has_value()) << "a value while the radio never answered: " << reply;
    EXPECT_LT(*answered, asked) << reply;
    EXPECT_EQ(reply, frequency + "\n");
}

int StatusRequests(const RadioSimProcess &radio) {
    int count = 0;
    for (const testsupport::TimedEvent &event : radio.TimedTraffic())
        count += event.text.rfind("<- 00 00 00 00 10", 0) == 0 ? 1 : 0;
    return count;
}

// kovd ends on SIGTERM with status 0, every log line whole.
void ExpectCleanEnd(KovdProcess &kovd) {
    EXPECT_TRUE(kovd.Running());
    EXPECT_EQ(kovd.Stop(SIGTERM), 0);
    const std::string log = kovd.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n') << "the last log line is whole:\n" << log;
}

TEST(UnattendedTest, ARadioThatIsSilentAtStartIsWaitedForAndServedOnceItAnswers) {
    // The first two status requests go unanswered: kovd's first download
    // and its retry.
    auto radio = Ft990({"--drop-first", "2"});
    ASSERT_TRUE(radio->Started());
    auto kovd = KovdOn(radio->Device());
    ASSERT_TRUE(kovd->Started());
    Notices notices(*kovd);
    ASSERT_TRUE(notices.AwaitStart("READY=1")) << kovd->Log();
    EXPECT_EQ(notices.Seen().front(), "READY=1") << "ready before anything else:\n"
                                                 << notices.All();
    LineClient client(kovd->Port());
    ASSERT_TRUE(client.Connected());
    ExpectServedWithoutTheRadio(client, "during the first download");

    ASSERT_TRUE(notices.AwaitStart("STATUS=no answer from the radio"))
        << notices.All() << kovd->Log();
    EXPECT_EQ(notices.Seen().back(), "STATUS=no answer from the radio, next try in 2 s");
    ExpectRefusedWhileAway(client, *radio, "14195000");
    ExpectServedWithoutTheRadio(client, "while the radio does not answer");

    ASSERT_TRUE(notices.AwaitStart("STATUS=serving ")) << notices.All() << kovd->Log();
    EXPECT_EQ(notices.Seen().back(), "STATUS=serving the Yaesu FT-990 on " + radio->Device());
    EXPECT_EQ(client.Ask("f"), "14195000\n");
    EXPECT_GE(StatusRequests(*radio), 3) << radio->TraceText();
    ExpectCleanEnd(*kovd);
    const std::string log = kovd->Log();
    EXPECT_NE(log.find("no answer from the radio on " + radio->Device() +
                       ": VFO A reads 0 Hz: the radio did not answer; trying again in 2 s\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("radio link back on " + radio->Device() + "\n"), std::string::npos) << log;
}

TEST(UnattendedTest, ARadioGoneInTheFirstDownloadIsWaitedForAndServedWhenItIsBack) {
    const testsupport::TempFolder folder("kovd-unattended");
    ASSERT_TRUE(folder.Made());
    const std::string link = folder.PathOf("radio");
    // The driver's open sends three frames; the fourth, the status request,
    // hangs the line up and the radio goes, its link with it.
    auto gone = Ft990({"--hangup-after-frames", "4"}, kSeed, link);
    ASSERT_TRUE(gone->Started());
    auto kovd = KovdOn(link);
    ASSERT_TRUE(kovd->Started());
    Notices notices(*kovd);
    ASSERT_TRUE(notices.AwaitStart("STATUS=waiting for " + link + " to appear"))
        << notices.All() << kovd->Log();
    EXPECT_EQ(notices.Seen().front(), "READY=1") << notices.All();
    LineClient client(kovd->Port());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Ask("f"), "RPRT -6\n");
    EXPECT_EQ(client.Ask("F 7074000"), "RPRT -6\n");
    ExpectServedWithoutTheRadio(client, "while the radio is gone");

    auto back = Ft990({}, "vfo a frequency 18100000 mode 0\n", link);
    ASSERT_TRUE(back->Started());
    ASSERT_TRUE(notices.AwaitStart("STATUS=serving ")) << notices.All() << kovd->Log();
    EXPECT_EQ(notices.Seen().back(), "STATUS=serving the Yaesu FT-990 on " + link);
    EXPECT_EQ(client.Ask("f"), "18100000\n") << "downloaded from the radio that came back";
    ExpectServedWithoutTheRadio(client, "once the radio is back");
    ExpectCleanEnd(*kovd);
    const std::string log = kovd->Log();
    EXPECT_NE(log.find("waiting for " + link + " to appear\n"), std::string::npos) << log;
    EXPECT_NE(log.find(link + " is there; opening it\n"), std::string::npos) << log;
}

TEST(UnattendedTest, ADeviceThatAppearsAfterKovdStartsIsOpenedAndServed) {
    const testsupport::TempFolder folder("kovd-unattended");
    ASSERT_TRUE(folder.Made());
    const std::string link = folder.PathOf("ttyUSB0");
    auto radio = Ft990({});
    ASSERT_TRUE(radio->Started());
    auto kovd = KovdOn(link, {"--http", "127.0.0.1:0"});
    ASSERT_TRUE(kovd->Started());
    Notices notices(*kovd);
    ASSERT_TRUE(notices.AwaitStart("STATUS=")) << notices.All() << kovd->Log();
    EXPECT_EQ(notices.Seen(),
              (std::vector<std::string>{"READY=1", "STATUS=waiting for " + link + " to appear"}));

    // The module's own bounds describe the radio before its device exists.
    LineClient client(kovd->Port());
    ASSERT_TRUE(client.Connected());
    ExpectServedWithoutTheRadio(client, "before the device exists");
    EXPECT_EQ(client.Ask("f"), "RPRT -6\n");
    const testsupport::PanelAnswer state =
        testsupport::GetFromPanel(kovd->PanelPort(), "/api/state");
    EXPECT_EQ(state.status, 200);
    EXPECT_NE(state.body.find(R"("phase":"lost")"), std::string::npos) << state.body;
    EXPECT_NE(state.body.find("waiting for " + link + " to appear"), std::string::npos)
        << state.body;
    const testsupport::PanelAnswer set = testsupport::PostToPanel(
        kovd->PanelPort(), "/api/set", R"({"item":"frequency","value":7074000})");
    EXPECT_EQ(set.status, 503) << set.body;

    // The adapter is plugged in: its device node appears.
    std::filesystem::create_symlink(radio->Device(), link);
    ASSERT_TRUE(notices.AwaitStart("STATUS=serving ")) << notices.All() << kovd->Log();
    EXPECT_EQ(notices.Seen().back(), "STATUS=serving the Yaesu FT-990 on " + link);
    EXPECT_EQ(client.Ask("f"), "14195000\n");
    ExpectServedWithoutTheRadio(client, "once the device is there");
    ExpectCleanEnd(*kovd);
}

} // namespace
} // namespace kovdtest
