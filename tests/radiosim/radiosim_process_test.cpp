// The program around the core: the pseudo-terminal, the command line, the
// files it writes and the ways a session ends. Limits below only keep a
// broken program from hanging the test run; nothing here measures time.
#include "tools/radiosim/ft736r_radio.h"
#include "tools/radiosim/ft990_radio.h"

#include "tests/radiosim/loads_state.h"

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <kov_version.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace radiosim {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
// Each wait gets this limit to itself, so a test with several waits can run for a multiple of it
// before it fails.
constexpr auto kLimit = 20s;

using testsupport::ReadFile;

// radiosim with these arguments, its device line read from standard output
// and its standard error in the file `errors`.
class Process {
public:
    Process(const std::vector<std::string> &args, const fs::path &errors)
        : child_(RADIOSIM_PROGRAM, args, {}, Streams(errors)) {}

    // The first line on standard output, or "" when none comes.
    std::string FirstLine() { return child_.FirstLine(kLimit); }
    // The exit status, or nullopt if the program neither exits nor dies.
    std::optional<int> ExitStatus() { return child_.WaitForExit(kLimit); }
    void Signal(int number) { child_.Signal(number); }

private:
    // Static because it runs while child_ is still being constructed. The pipe is what FirstLine()
    // reads; standard error goes to a file, so it can be read after the program has ended.
    static testsupport::ChildStreams Streams(const fs::path &errors) {
        testsupport::ChildStreams streams;
        streams.outputPipe = true;
        streams.errorPath = errors;
        return streams;
    }

    // Its destructor kills a child still running, so a test that stops early at a failed ASSERT
    // leaves no simulator behind.
    testsupport::ChildProcess child_;
};

// The driver's side of the pseudo-terminal, opened by the path the simulator printed. It owns the
// descriptor, so the end of its scope is what the simulator sees as the port closing.
class Port {
public:
    // O_NOCTTY keeps the device from becoming the test's own controlling terminal. A failed open
    // leaves -1, which IsOpen() reports.
    explicit Port(const std::string &device) : fd_(open(device.c_str(), O_RDWR | O_NOCTTY)) {}
    ~Port() {
        if (fd_ >= 0) close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }
    // A short or failed write is a test failure, but ASSERT_EQ returns only from Send; the calling
    // test carries on.
    void Send(const Frame &frame) { ASSERT_EQ(write(fd_, frame.data(), frame.size()), 5); }
    // Up to count bytes, fewer if the line stays quiet or hangs up.
    std::vector<Byte> Receive(std::size_t count) {
        std::vector<Byte> bytes;
        const auto end = std::chrono::steady_clock::now() + kLimit;
        while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            // A quiet 100 ms, or a poll that failed, only goes round again; the deadline above is
            // what ends the wait.
            if (poll(&p, 1, 100) <= 0) continue;
            Byte buffer[2048];
            // Asks for no more than is still missing, so bytes beyond count stay in the terminal
            // for a later Receive.
            const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
            // Once the other end has gone, read gives end of file or an error. Stopping here
            // returns at once what has come instead of waiting out the limit.
            if (n <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }
    // Whether the other end has gone: poll reports a hang-up.
    bool HungUp() {
        const auto end = std::chrono::steady_clock::now() + kLimit;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            // POLLHUP is reported whether asked for or not. Input waiting to be read also makes
            // poll return above 0, so the flag itself has to be tested.
            if (poll(&p, 1, 100) > 0 && (p.revents & POLLHUP)) return true;
        }
        return false;
    }

private:
    int fd_;
};

class RadiosimProcessTest : public ::testing::Test {
protected:
    // The folder carries the running test's name, which tells the tests' folders apart.
    RadiosimProcessTest()
        : folder("radiosim-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())),
          dir(folder.Path()) {}
    fs::path File(const std::string &name, const std::string &text) {
        return folder.Write(name, text);
    }
    // Reads the file named "stderr" only; a test that runs several simulators at once gives the
    // others files of their own and reads those directly.
    std::string Errors() { return ReadFile(dir / "stderr"); }

    // Must stay declared before dir, which is initialised from its path.
    testsupport::TempFolder folder;
    fs::path dir;
};

// Bytes that a terminal left cooked would translate or swallow: CR, LF,
// XON, XOFF, ^C, ^D, ^Z, DEL and 0xFF.
constexpr const char *kAwkwardSeed = "memory 10 frequency 12495490 mode 26 filter 4 clarifier -1\n"
                                     "memory 11 frequency 83238500 mode 17 filter 19\n"
                                     "vfo a frequency 14195000 mode 1 clarifier 3338\n"
                                     "smeter 13 step 1\n";

// Runs the same seed and frames through the program and through the core in this process, then
// compares the reply bytes and the final state text. Any byte the terminal altered on its way in
// or out would make the two differ.
TEST_F(RadiosimProcessTest, Ft990SessionPassesEveryByteUnchangedAndKeepsItsFilesCurrent) {
    const fs::path seed = File("seed", kAwkwardSeed);
    const fs::path state = dir / "state";
    const fs::path link = dir / "com1";
    Process sim({"--radio", "FT-990", "--seed", seed, "--state-out", state, "--link", link,
                 "--pace-step-ms", "0", "--exit-after-close", "1", "--trace", dir / "trace"},
                dir / "stderr");
    const std::string device = sim.FirstLine();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device << Errors();
    EXPECT_EQ(fs::read_symlink(link), device);

    // The same frames through the core give the bytes to expect.
    Ft990Radio expected(0ms);
    ASSERT_TRUE(LoadsState(expected, kAwkwardSeed));
    // The last byte of a frame selects the command. In 00 95 41 01 0A, 0A sets the frequency and
    // the four bytes before it are decimal digits, lowest pair first: 01 41 95 00 is 1419500 steps
    // of 10 Hz, or 14.195000 MHz, as the trace is expected to say.
    const std::vector<Frame> frames = {
        {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x01, 0x0E},
        {0x00, 0x00, 0x00, 0x01, 0x04}, {0x00, 0x95, 0x41, 0x01, 0x0A},
        {0x00, 0x00, 0x00, 0x03, 0x03}, {0x00, 0x00, 0x00, 0x00, 0x10},
        {0x00, 0x00, 0x00, 0x00, 0xF7}};
    // A frame without a reply adds nothing, so this is the unbroken stream the port should
    // deliver.
    std::vector<Byte> replies;
    for (const Frame &f : frames)
        if (const auto reply = expected.Receive(f).reply)
            replies.insert(replies.end(), reply->bytes.begin(), reply->bytes.end());
    // 1493 bytes for the status request and 5 for the S-meter. Checked first, because an empty
    // expectation would let the comparison below pass without a byte received.
    ASSERT_EQ(replies.size(), 1493u + 5u);

    {
        Port port(device);
        ASSERT_TRUE(port.IsOpen());
        for (const Frame &f : frames)
            port.Send(f);
        EXPECT_EQ(port.Receive(replies.size()), replies);
    }
    // Closed and opened again, as a driver does between sessions.
    Port again(device);
    // Sent in the second session and given to the core below as well, so the state files agree
    // only if the simulator kept serving after the first close.
    again.Send({0x00, 0x00, 0x00, 0x00, 0x80});
    // Waiting for the exit before reading the state and trace files means that nothing is still
    // being written to them.
    EXPECT_EQ(sim.ExitStatus(), 0) << Errors();
    // symlink_status looks at the link itself. Following it would report a link left pointing at a
    // vanished terminal as absent too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

    expected.Receive({0x00, 0x00, 0x00, 0x00, 0x80});
    EXPECT_EQ(ReadFile(state), expected.StateText());
    const std::string trace = ReadFile(dir / "trace");
    EXPECT_NE(trace.find("FT-990 <- 00 95 41 01 0A  set frequency 14.195000 MHz"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("FT-990 -> status request, 1493 bytes sent"), std::string::npos);
    EXPECT_NE(trace.find("FT-990 -> S-meter request, 5 bytes sent"), std::string::npos);
}

TEST_F(RadiosimProcessTest, HangUpAfterTheNthFrameLeavesItUnanswered) {
    Process sim({"--radio", "ft736r", "--hangup-after-frames", "2", "--quiet"}, dir / "stderr");
    const std::string device = sim.FirstLine();
    Port port(device);
    ASSERT_TRUE(port.IsOpen()) << device << Errors();
    port.Send({0x00, 0x00, 0x00, 0x00, 0x00});
    // The second frame, at which the simulator is to hang up instead of answering.
    port.Send({0x00, 0x00, 0x00, 0x00, 0xF7});
    EXPECT_TRUE(port.HungUp());
    EXPECT_TRUE(port.Receive(5).empty());
    EXPECT_EQ(sim.ExitStatus(), 0) << Errors();
}

// An exit status of 0 shows that the signal was handled: a program killed by it would give 128
// plus its number, 143 for SIGTERM or 130 for SIGINT.
TEST_F(RadiosimProcessTest, StopSignalEndsCleanlyAndRemovesTheLink) {
    for (int signal : {SIGTERM, SIGINT}) {
        const fs::path link = dir / "com2";
        Process sim({"--radio", "ft990", "--link", link, "--quiet"}, dir / "stderr");
        // The device line shows that the simulator is up, and the link is expected to exist by
        // then, so the signal does not hit a program still starting.
        ASSERT_FALSE(sim.FirstLine().empty()) << Errors();
        ASSERT_TRUE(fs::is_symlink(link));
        sim.Signal(signal);
        EXPECT_EQ(sim.ExitStatus(), 0) << strsignal(signal) << Errors();
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << strsignal(signal);
    }
}

TEST_F(RadiosimProcessTest, ALinkAnotherRunningSimulatorServesIsKept) {
    const fs::path link = dir / "com3";
    Process first({"--radio", "ft990", "--link", link, "--quiet"}, dir / "stderr");
    const std::string device = first.FirstLine();
    ASSERT_EQ(fs::read_symlink(link), device) << Errors();

    // Its errors go to a separate file because the first simulator still has "stderr" in use.
    Process second({"--radio", "ft736r", "--link", link, "--quiet"}, dir / "second");
    EXPECT_EQ(second.ExitStatus(), 1);
    const std::string refusal = ReadFile(dir / "second");
    EXPECT_NE(refusal.find("--link " + link.string() + ": another radiosim (pid "),
              std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find(") serves " + device + " through it"), std::string::npos) << refusal;
    EXPECT_EQ(fs::read_symlink(link), device);

    // Killed, the first leaves its link behind: the next simulator takes it,
    // even when a simulator without a link got the same pseudo-terminal
    // (the system hands out the lowest free number again).
    first.Signal(SIGKILL);
    // The old process must be gone before the next one starts, or its pseudo-terminal would still
    // be taken and the link still served.
    ASSERT_TRUE(first.ExitStatus().has_value());
    ASSERT_TRUE(fs::is_symlink(link));
    // Stays alive while the third starts. If it was given the old terminal, the stale link points
    // at a device in use by a radiosim that does not serve the link, and the link must still be
    // replaced.
    Process squatter({"--radio", "ft990", "--quiet"}, dir / "squatter");
    EXPECT_FALSE(squatter.FirstLine().empty()) << ReadFile(dir / "squatter");
    Process third({"--radio", "ft736r", "--link", link, "--quiet"}, dir / "third");
    const std::string replacement = third.FirstLine();
    ASSERT_FALSE(replacement.empty()) << ReadFile(dir / "third");
    EXPECT_EQ(fs::read_symlink(link), replacement);
}

// Status 3 sets a timeout apart from the 0 of a normal end, the 1 of a refused link and the 2 of a
// usage error.
TEST_F(RadiosimProcessTest, TimeoutEndsWithStatus3) {
    Process sim({"--radio", "ft990", "--timeout", "0.2", "--quiet"}, dir / "stderr");
    ASSERT_FALSE(sim.FirstLine().empty());
    EXPECT_EQ(sim.ExitStatus(), 3);
    EXPECT_NE(Errors().find("--timeout"), std::string::npos) << Errors();
}

TEST_F(RadiosimProcessTest, VersionNeedsNoRadioAndExits0) {
    Process sim({"--version"}, dir / "stderr");
    EXPECT_EQ(sim.FirstLine(), "radiosim " KOV_VERSION);
    EXPECT_EQ(sim.ExitStatus(), 0);
    EXPECT_EQ(Errors(), "");
}

TEST_F(RadiosimProcessTest, UsageAndSeedErrorsExitWith2AndSayWhy) {
    // The first line is valid and the second is not, so the message has to count lines correctly
    // as well as name the range.
    const fs::path badSeed = File("bad", "vfo a mode 1\nmemory 95 mode 1\n");
    const fs::path otherRadio = File("other", "radio ft736r\n");
    const fs::path blocker = File("blocker", "a regular file\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Rows with status 2 are mistakes in the arguments or the seed. The last row gives 1: its
    // command line is well formed, but the link's path is occupied by a regular file.
    const Case cases[] = {
        {{"--radio", "ft990", "--seed", badSeed},
         2,
         "seed file " + badSeed.string() + ", line 2: memory 95 is out of range 0..89"},
        {{"--radio", "ft990", "--seed", otherRadio}, 2, "line 1: this state is for radio"},
        {{"--radio", "ft990", "--seed", dir / "missing"}, 2, "cannot read the seed file"},
        {{"--radio", "ft990", "--seed", dir}, 2, "is a directory"},
        {{}, 2, "--radio is required"},
        {{"--radio", "ic7300"}, 2, "unknown radio 'ic7300'"},
        {{"--radio", "ft990", "--smeter", "256"}, 2, "--smeter"},
        {{"--radio", "ft990", "--drop-chance", "2"}, 2, "--drop-chance"},
        {{"--radio", "ft990", "--late-reply", "3"}, 2, "'3' is not N:MS"},
        {{"--radio", "ft990", "--short-reply", "2:1.5"}, 2, "'2:1.5' is not N:COUNT"},
        {{"--radio", "ft990", "--noise-burst", "x:4"}, 2, "'x:4' is not N:COUNT"},
        {{"--radio", "ft990", "--lose-reply", "0"}, 2, "--lose-reply"},
        {{"--radio", "ft990", "--quiet", "--trace", dir / "t"}, 2, "excludes"},
        {{"--radio", "ft990", "--quiet", "--trace-microseconds"}, 2, "excludes"},
        {{"--radio", "ft990", "--link", blocker}, 1, "is not a symbolic link"},
    };
    for (const Case &c : cases) {
        Process sim(c.args, dir / "stderr");
        // The exit comes first, so that Errors() reads a finished message.
        EXPECT_EQ(sim.ExitStatus(), c.status) << c.message;
        EXPECT_NE(Errors().find(c.message), std::string::npos) << Errors();
    }
    // Refusing the link must also leave the file in its place untouched.
    EXPECT_EQ(ReadFile(blocker), "a regular file\n");
}

} // namespace
} // namespace radiosim
