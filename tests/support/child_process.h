// A program run as a child process for a test or a benchmark: arguments,
// extra environment, its standard streams where the caller wants them
// (captured in files by default), and deadlines on every wait, so that a
// program that hangs fails its test rather than the whole suite.
#ifndef KOV_TESTS_SUPPORT_CHILD_PROCESS_H
#define KOV_TESTS_SUPPORT_CHILD_PROCESS_H

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace testsupport {

// Where a child's standard streams go. By default standard input holds
// `input` and standard output and error are captured (Out(), Err()).
struct ChildStreams {
    std::string input;
    std::string inputPath;     // standard input reads this file instead
    std::string outputPath;    // standard output goes to this file instead
    bool outputPipe = false;   // standard output on a pipe that FirstLine() reads
    bool unreadOutput = false; // standard output on a pipe whose reader has gone
    std::string errorPath;     // standard error goes to this file instead
    bool inheritError = false; // standard error is the caller's own
    // All three on a new pseudo-terminal (Terminal() is its other side),
    // which becomes the child's controlling terminal: ^C typed there
    // interrupts it.
    bool terminal = false;
};

// How a run ended: the exit code, or 128 + the signal that ended it.
struct ChildResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    // Starts program (looked for in PATH when the name has no '/') with
    // args; `environment` ("NAME=value") comes before the inherited
    // environment, so it wins.
    ChildProcess(const std::string &program, const std::vector<std::string> &args,
                 const std::vector<std::string> &environment = {},
                 const ChildStreams &streams = {});
    // Kills a child still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool Started() const { return started_; }
    // Why it could not be started.
    const std::string &StartError() const { return startError_; }
    pid_t Pid() const { return pid_; }

    // What it has written to captured standard output or error so far.
    std::string Out() const;
    std::string Err() const;
    // Waits until captured standard output (error) holds text, or the child
    // ends, or limit passes; whether the text came.
    bool WaitForOutput(const std::string &text,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    bool WaitForError(const std::string &text,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // The next line on the output pipe, without its newline; "" when the
    // pipe closes or limit passes before a whole line came.
    std::string NextLine(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The first line, for a caller that reads no other.
    std::string FirstLine(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return NextLine(limit);
    }
    // The pseudo-terminal's side for the test; -1 without one.
    int Terminal() const { return terminal_; }

    void Signal(int signal) const;
    // Whether it has not ended yet.
    bool Running();
    // Waits at most limit for the end; the exit code (see ChildResult), or
    // nullopt while it still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    // Whether a signal ended it.
    bool EndedBySignal() const { return endedBySignal_; }
    // Sends signal and waits at most limit for the end; kills it after
    // that. The exit code, or nullopt when it had to be killed.
    std::optional<int> Stop(int signal, std::chrono::milliseconds limit);
    // Waits for the end, killing it after limit (a test failure), and reads
    // the captured output.
    ChildResult Finish(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Ends it with SIGKILL and reads the captured output.
    ChildResult Kill();

private:
    void Spawn(const std::string &program, const std::vector<std::string> &args,
               const std::vector<std::string> &environment, const ChildStreams &streams);
    bool ConnectStreams(const ChildStreams &streams, posix_spawn_file_actions_t *files);
    bool WaitForText(const std::string &path, const std::string &text,
                     std::chrono::milliseconds limit) const;
    bool Reap(int options);

    TempFolder folder_{"kov-child"};
    bool started_ = false;
    std::string startError_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
    bool endedBySignal_ = false;
    int outputPipe_ = -1;
    int childEnd_ = -1; // the pipe's other end, closed once the child has it
    int terminal_ = -1;
    std::string terminalPath_;
};

// Runs a program to its end, standard input holding stdinText.
ChildResult RunChild(const std::string &program, const std::vector<std::string> &args,
                     const std::vector<std::string> &environment = {},
                     const std::string &stdinText = "");

} // namespace testsupport

#endif
