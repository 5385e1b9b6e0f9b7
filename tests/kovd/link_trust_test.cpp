// kovd's line as a process meets it, over real sockets and radiosim: a
// radio that no longer answers after the line came back, and the device's
// lock when the device is made again.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "tests/kovd/kovd_test.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tools/hostlib/device_lock.h"

namespace kovdtest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testsupport::RadioSimProcess;

// radiosim on `link`, serving closes and reopens until it is stopped.
std::unique_ptr<RadioSimProcess> RadioOn(const std::string &link, std::vector<std::string> options,
                                         const std::string &seed) {
    options.insert(options.end(), {"--pace-step-ms", "0", "--link", link});
    testsupport::RadioSimRun run;
    run.seed = seed;
    run.untilStopped = true;
    run.timeoutSeconds = 180;
    auto radio = std::make_unique<RadioSimProcess>("ft990", options, run);
    EXPECT_TRUE(radio->Started()) << radio->StartError();
    return radio;
}

int Count(const std::string &text, const std::string &part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// After the radio went away: true once kovd has noticed (within a second;
// the bound is generous, the machine is loaded).
bool NoticedTheLoss(LineClient &client) {
    for (int i = 0; i < 300; ++i) {
        if (client.Ask("f") == "RPRT -6\n") return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Asks `f` every 100 ms until `until` holds of kovd's log (or the bound
// against hanging passes); returns every distinct reply seen.
std::set<std::string> AskWhile(LineClient &client, KovdProcess &kovd,
                               const std::function<bool(const std::string &)> &until,
                               std::chrono::seconds limit = 120s) {
    std::set<std::string> replies;
    const auto end = Clock::now() + limit;
    while (!until(kovd.Log()) && Clock::now() < end) {
        replies.insert(client.Ask("f"));
        std::this_thread::sleep_for(100ms);
    }
    replies.insert(client.Ask("f"));
    return replies;
}

// The line drops, the device comes back, and the radio on it answers
// nothing: kovd never serves what the driver kept from before. Radio
// commands get RPRT -6 until a radio answers again.
TEST(LinkTrustTest, ARadioSilentAfterTheLineCameBackIsNotServed) {
    const testsupport::TempFolder folder("kovd-silent");
    ASSERT_TRUE(folder.Made());
    const std::string link = folder.PathOf("radio");
    auto radio = RadioOn(link, {}, "vfo a frequency 14195000 mode 1\n");
    KovdProcess kovd({"--module", "kov_ft99", "--device", link});
    ASSERT_TRUE(kovd.Started()) << kovd.Log();
    LineClient client(kovd.Port());
    EXPECT_EQ(client.Ask("F 3456780"), "RPRT 0\n");
    EXPECT_EQ(client.Ask("f"), "3456780\n");

    radio.reset(); // the line hangs up and the device goes away
    ASSERT_TRUE(NoticedTheLoss(client)) << kovd.Log();
    auto silent = RadioOn(link, {"--silent"}, "vfo a frequency 18100000 mode 0\n");
    const std::set<std::string> replies = AskWhile(client, kovd, [](const std::string &log) {
        return log.find("no answer from the radio on") != std::string::npos;
    });
    const std::string log = kovd.Log();
    EXPECT_NE(log.find("no answer from the radio on " + link +
                       ": VFO A reads 0 Hz: the radio did not answer; trying again in 2 s"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("radio link back"), std::string::npos) << log;
    EXPECT_EQ(replies, (std::set<std::string>{"RPRT -6\n"})) << "never the old frequency";
    EXPECT_EQ(client.Ask("F 7074000"), "RPRT -6\n");
    EXPECT_EQ(client.Ask("\\chk_vfo"), "0\n") << "the protocol is still served";
    EXPECT_EQ(Count(silent->TraceText(), "status request, no reply (silent radio)"), 2)
        << silent->TraceText();

    // A radio that answers, on a device made again, is tried at once.
    silent.reset();
    auto back = RadioOn(link, {}, "vfo a frequency 18100000 mode 0\n");
    EXPECT_TRUE(WaitUntilServing(kovd.Port(), 60s)) << kovd.Log();
    EXPECT_EQ(client.Ask("f"), "18100000\n");
    EXPECT_NE(kovd.Log().find("radio link back on " + link), std::string::npos) << kovd.Log();
    EXPECT_EQ(kovd.Stop(SIGTERM), 0);
}

std::string InUseBy(const std::string &device, pid_t pid) {
    return device + " is in use by another program (pid " + std::to_string(pid) + ")";
}

// Once the device node is made again, the lock is taken on the new one:
// another host cannot open the radio kovd drives.
TEST(LinkTrustTest, TheLockIsTakenAgainOnTheDeviceMadeAgain) {
    const testsupport::TempFolder folder("kovd-relock");
    ASSERT_TRUE(folder.Made());
    const std::string link = folder.PathOf("radio");
    auto radio = RadioOn(link, {}, "vfo a frequency 14195000 mode 1\n");
    KovdProcess kovd({"--module", "kov_ft99", "--device", link});
    ASSERT_TRUE(kovd.Started()) << kovd.Log();
    LineClient client(kovd.Port());
    EXPECT_EQ(client.Ask("f"), "14195000\n");

    radio.reset();
    ASSERT_TRUE(NoticedTheLoss(client)) << kovd.Log();
    auto back = RadioOn(link, {}, "vfo a frequency 18100000 mode 0\n");
    ASSERT_TRUE(WaitUntilServing(kovd.Port(), 60s)) << kovd.Log();

    const testsupport::ChildResult other =
        testsupport::RunChild(KOVHOST_PROGRAM, {"--device", link, "ft990", "open 1"});
    EXPECT_NE(other.exitCode, 0) << other.out;
    EXPECT_NE(other.err.find(InUseBy(link, kovd.Pid())), std::string::npos) << other.err;
    EXPECT_EQ(client.Ask("f"), "18100000\n");
    EXPECT_EQ(kovd.Stop(SIGTERM), 0);
}

// The device comes back held by another program: kovd opens nothing,
// names the holder, and goes on once the lock is free.
TEST(LinkTrustTest, ADeviceHeldByAnotherProgramIsWaitedFor) {
    const testsupport::TempFolder folder("kovd-waitlock");
    ASSERT_TRUE(folder.Made());
    const std::string link = folder.PathOf("radio");
    auto radio = RadioOn(link, {}, "vfo a frequency 14195000 mode 1\n");
    KovdProcess kovd({"--module", "kov_ft99", "--device", link});
    ASSERT_TRUE(kovd.Started()) << kovd.Log();
    LineClient client(kovd.Port());
    EXPECT_EQ(client.Ask("f"), "14195000\n");
    radio.reset();
    ASSERT_TRUE(NoticedTheLoss(client)) << kovd.Log();

    // The new radio's device, locked by this test before kovd can see it.
    auto back = RadioOn(folder.PathOf("elsewhere"), {}, "vfo a frequency 18100000 mode 0\n");
    hostlib::DeviceLock held;
    std::string why;
    ASSERT_EQ(held.Acquire(back->Device(), &why), hostlib::DeviceLock::Result::Locked) << why;
    const std::string staged = folder.PathOf("staged");
    std::filesystem::create_symlink(back->Device(), staged);
    std::filesystem::rename(staged, link);

    const std::string waiting = "waiting: " + InUseBy(link, getpid());
    const std::set<std::string> replies = AskWhile(client, kovd, [&](const std::string &log) {
        return log.find(waiting) != std::string::npos;
    });
    EXPECT_NE(kovd.Log().find(waiting), std::string::npos) << kovd.Log();
    EXPECT_EQ(replies, (std::set<std::string>{"RPRT -6\n"}));
    std::this_thread::sleep_for(1500ms); // a try or two more while it is held
    EXPECT_EQ(Count(back->TraceText(), "<-"), 0) << "nothing opened: " << back->TraceText();
    EXPECT_EQ(Count(kovd.Log(), waiting), 1) << "said once:\n" << kovd.Log();

    held.Release();
    EXPECT_TRUE(WaitUntilServing(kovd.Port(), 60s)) << kovd.Log();
    EXPECT_EQ(client.Ask("f"), "18100000\n");
    EXPECT_NE(kovd.Log().find(link + " is free again; going on"), std::string::npos) << kovd.Log();
    EXPECT_EQ(kovd.Stop(SIGTERM), 0);
    std::filesystem::remove(link);
}

} // namespace
} // namespace kovdtest
