// kovhost --script FILE on a FIFO that the test writes: each line runs as it
// arrives, quit and a failure end the session while the writer still holds
// the FIFO open, and endless input without a newline is refused after a
// bounded read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::ChildProcess;
using testsupport::ChildResult;

// A FIFO in a folder of its own, under $TMPDIR.
class Fifo {
public:
    Fifo() : folder_("kovhost_script") {
        if (folder_.Made() && mkfifo(folder_.PathOf("script").c_str(), 0600) == 0)
            path_ = folder_.PathOf("script");
    }
    ~Fifo() {
        if (writer_ >= 0) close(writer_);
    }
    const std::string &Path() const { return path_; }

    // Opens the writing end once kovhost has opened the reading end; false
    // when it has not within the limit (a bound against hanging).
    bool OpenWriter(const ChildProcess &reader) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            writer_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer_ >= 0) {
                // Blocking from here: a full FIFO holds the writer up.
                fcntl(writer_, F_SETFL, 0);
                return true;
            }
            if (errno != ENXIO || !reader.Started()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool Write(const std::string &text) const {
        return write(writer_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    int Writer() const { return writer_; }

private:
    testsupport::TempFolder folder_;
    std::string path_;
    int writer_ = -1;
};

TEST(KovhostScript, EachLineRunsAsItArrivesAndTheSessionEndsWithoutTheFileEnding) {
    struct Case {
        const char *name;
        const char *lastLine;
        int exitCode;
        const char *err; // after "kovhost: FIFO:2: "
    };
    const Case cases[] = {
        {"quit", "quit\n", 0, nullptr},
        {"a failed command", "sleep x\n", 1, "'x' is not a time in ms (0 to 3600000)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fifo fifo;
        ASSERT_FALSE(fifo.Path().empty());
        ChildProcess kovhost(KOVHOST_PATH, {FT73_PATH, "--script", fifo.Path()});
        ASSERT_TRUE(kovhost.Started()) << kovhost.StartError();
        ASSERT_TRUE(fifo.OpenWriter(kovhost));
        ASSERT_TRUE(fifo.Write("name\n"));
        // The first line is answered while the rest is not yet written.
        ASSERT_TRUE(kovhost.WaitForOutput("Transceiver\n")) << kovhost.Out();
        ASSERT_TRUE(fifo.Write(c.lastLine));
        // The writer still holds the FIFO open: kovhost ends on its own.
        const ChildResult run = kovhost.Finish();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, "Yaesu FT-736R Transceiver\n");
        EXPECT_EQ(run.err,
                  c.err == nullptr ? std::string() : "kovhost: " + fifo.Path() + ":2: " + c.err);
    }
}

TEST(KovhostScript, EndlessInputWithoutANewlineIsRefusedAfterABoundedRead) {
    std::signal(SIGPIPE, SIG_IGN);
    Fifo fifo;
    ASSERT_FALSE(fifo.Path().empty());
    ChildProcess kovhost(KOVHOST_PATH, {FT73_PATH, "--script", fifo.Path()});
    ASSERT_TRUE(kovhost.Started()) << kovhost.StartError();
    ASSERT_TRUE(fifo.OpenWriter(kovhost));
    // The writer goes on until kovhost has let go of the FIFO, or gives up
    // after 64 MiB; what it got through is what kovhost read, plus the
    // FIFO's own buffer.
    constexpr size_t kGiveUpBytes = size_t{64} << 20;
    size_t written = 0;
    int writeError = 0;
    const std::string block(64 * 1024, 'x');
    while (written < kGiveUpBytes) {
        const ssize_t count = write(fifo.Writer(), block.data(), block.size());
        if (count < 0) {
            writeError = errno;
            break;
        }
        written += static_cast<size_t>(count);
    }
    const ChildResult run = kovhost.Finish();
    EXPECT_EQ(writeError, EPIPE) << "kovhost read all " << written << " bytes";
    EXPECT_LT(written, size_t{1} << 20);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "kovhost: cannot read " + fifo.Path() + ": line 1 is longer than 65536 bytes\n");
    EXPECT_EQ(run.out, "");
}

} // namespace
