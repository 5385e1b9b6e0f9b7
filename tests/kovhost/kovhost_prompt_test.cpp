// kovhost at its prompt, on a pseudo-terminal as a user sees it: completion,
// the history across sessions, and Ctrl-C.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string kPrompt = "kov_ft73> ";

using testsupport::ReadFile;

std::string WithoutReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// kovhost with kov_ft73 on a pseudo-terminal of its own (its controlling
// terminal, so that ^C typed there interrupts it). Limits only keep a broken
// program from hanging the test.
class Prompt {
public:
    // `slowWrites`: kovhost runs under strace, which holds it up for 0.3 s
    // after each write, as a loaded machine may.
    explicit Prompt(const std::string &home, bool slowWrites = false)
        : child_(slowWrites ? "strace" : KOVHOST_PATH, Arguments(slowWrites),
                 Environment(home, slowWrites), OnATerminal()),
          terminal_(child_.Terminal()) {}
    bool Started() const { return child_.Started(); }

    void Type(const std::string &keys) {
        ASSERT_EQ(write(terminal_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Reads until the screen after `from` holds `part`; false after a minute.
    bool WaitFor(const std::string &part, size_t from) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (WithoutReturns(screen_.substr(std::min(from, screen_.size()))).find(part) ==
               std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{terminal_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[512];
            const ssize_t count = read(terminal_, buffer, sizeof buffer);
            if (count <= 0) return false;
            screen_.append(buffer, static_cast<size_t>(count));
        }
        return true;
    }

    size_t Mark() const { return screen_.size(); }
    std::string Since(size_t mark) const { return WithoutReturns(screen_.substr(mark)); }

    std::optional<int> ExitStatus() {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Drain the terminal, so that kovhost never blocks writing to it.
            pollfd p{terminal_, POLLIN, 0};
            char buffer[512];
            if (poll(&p, 1, 10) > 0 && read(terminal_, buffer, sizeof buffer) > 0) continue;
            if (const auto status = child_.WaitForExit(0ms)) return status;
        }
        return std::nullopt;
    }

private:
    static std::vector<std::string> Arguments(bool slowWrites) {
        if (!slowWrites) return {FT73_PATH};
        return {"-o",          "/dev/null", "-e",
                "trace=write", "-e",        "inject=write:delay_exit=300000",
                KOVHOST_PATH,  FT73_PATH};
    }
    static std::vector<std::string> Environment(const std::string &home, bool slowWrites) {
        std::vector<std::string> environment = {"HOME=" + home, "TERM=dumb",
                                                "KOVHOST_HISTORY=" + home + "/history"};
        if (slowWrites) {
            // LeakSanitizer stops a program that runs under ptrace: the
            // sanitize build's kovhost runs without it here.
            const char *asan = std::getenv("ASAN_OPTIONS");
            const bool given = asan != nullptr && *asan != '\0';
            environment.push_back("ASAN_OPTIONS=" + std::string(given ? asan : "") +
                                  (given ? ":" : "") + "detect_leaks=0");
        }
        return environment;
    }
    static testsupport::ChildStreams OnATerminal() {
        testsupport::ChildStreams streams;
        streams.terminal = true;
        return streams;
    }

    testsupport::ChildProcess child_;
    int terminal_;
    std::string screen_;
};

class KovhostPrompt : public ::testing::Test {
protected:
    KovhostPrompt() : folder_("kovhost_prompt"), home_(folder_.Path()) {}

    testsupport::TempFolder folder_;
    std::string home_;
};

TEST_F(KovhostPrompt, CompletesFromContextKeepsHistoryAndCtrlCStartsAFreshLine) {
    {
        Prompt prompt(home_);
        ASSERT_TRUE(prompt.Started());
        ASSERT_TRUE(prompt.WaitFor(kPrompt, 0));

        // Tab completes a command, an item after 'set', a mode name from
        // the module's string tables.
        size_t mark = prompt.Mark();
        prompt.Type("na\t\n");
        ASSERT_TRUE(prompt.WaitFor("Yaesu FT-736R Transceiver\n" + kPrompt, mark))
            << prompt.Since(mark);
        mark = prompt.Mark();
        prompt.Type("set mo\tus\t\n");
        ASSERT_TRUE(prompt.WaitFor("kovhost: set mode USB: no port is open", mark))
            << prompt.Since(mark);

        // Ctrl-C ends a command that would run for ten minutes; the prompt
        // comes back at the start of a line.
        ASSERT_TRUE(prompt.WaitFor(kPrompt, mark));
        mark = prompt.Mark();
        prompt.Type("sleep 600000\n");
        ASSERT_TRUE(prompt.WaitFor("sleep 600000\n", mark));
        std::this_thread::sleep_for(200ms);
        mark = prompt.Mark();
        prompt.Type("\x03");
        ASSERT_TRUE(prompt.WaitFor(kPrompt, mark)) << prompt.Since(mark);
        EXPECT_NE((std::string("\n") + prompt.Since(mark)).find(std::string("\n") + kPrompt),
                  std::string::npos)
            << prompt.Since(mark);

        // Ctrl-C while typing drops the line.
        mark = prompt.Mark();
        prompt.Type("frobnicate\x03");
        ASSERT_TRUE(prompt.WaitFor("\n" + kPrompt, mark)) << prompt.Since(mark);
        prompt.Type("\x04");
        EXPECT_EQ(prompt.ExitStatus(), 0);
        EXPECT_EQ(prompt.Since(0).find("unknown command"), std::string::npos);
    }
    EXPECT_NE(ReadFile(home_ + "/history").find("set\\040mode\\040USB"), std::string::npos)
        << ReadFile(home_ + "/history");

    // The next session starts with the history: two lines back is the set.
    Prompt again(home_);
    ASSERT_TRUE(again.WaitFor(kPrompt, 0));
    const size_t mark = again.Mark();
    again.Type("\x10\x10\n");
    ASSERT_TRUE(again.WaitFor("kovhost: set mode USB: no port is open", mark)) << again.Since(mark);
    again.Type("quit\n");
    EXPECT_EQ(again.ExitStatus(), 0);
}

// A key typed as soon as the prompt shows is acted on, however long the
// program takes between showing the prompt and reading the key.
TEST_F(KovhostPrompt, KeyTypedAsThePromptShowsIsNotLost) {
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here; it holds kovhost up for this test";
    Prompt prompt(home_, true);
    ASSERT_TRUE(prompt.Started());
    ASSERT_TRUE(prompt.WaitFor(kPrompt, 0));
    prompt.Type("\x04");
    EXPECT_EQ(prompt.ExitStatus(), 0);
}

} // namespace
