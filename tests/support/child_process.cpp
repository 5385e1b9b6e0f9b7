/*
 * Starts a program with posix_spawnp and follows it to its end under deadlines. The constructor
 * calls Spawn, which has ConnectStreams turn the chosen streams into file actions before the child
 * starts. From then on pid_ is the shared state: it is positive while there is a child to collect
 * and -1 otherwise. Reap collects the exit status and resets pid_, and the waiting and stopping
 * methods go through it. Captured output goes to files, so a child cannot block on a full pipe
 * while nobody reads, and the text can be searched while it runs.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Builds the null-terminated array that argv and envp need. The pointers lead into the strings'
// own buffers, so texts must outlive the result and must not change while it is in use.
std::vector<char *> Pointers(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string ErrnoText(int error) { return std::strerror(error); }

} // namespace

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &args,
                           const std::vector<std::string> &environment,
                           const ChildStreams &streams) {
    Spawn(program, args, environment, streams);
    // If this process kept its copy of the write end, NextLine would never see the pipe close when
    // the child ends.
    if (childEnd_ >= 0) close(childEnd_);
    childEnd_ = -1;
}

ChildProcess::~ChildProcess() {
    // The check matters: kill with a pid of -1 would signal every process the caller may signal.
    // The waitpid after it keeps the killed child from staying a zombie.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outputPipe_ >= 0) close(outputPipe_);
    if (terminal_ >= 0) close(terminal_);
}

void ChildProcess::Spawn(const std::string &program, const std::vector<std::string> &args,
                         const std::vector<std::string> &environment, const ChildStreams &streams) {
    if (!folder_.Made()) {
        startError_ = "cannot make a folder for the child's files: " + ErrnoText(errno);
        return;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own, so that the terminal it opens becomes its
    // controlling terminal.
    if (streams.terminal) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    if (ConnectStreams(streams, &files)) {
        std::vector<std::string> argvText{program};
        argvText.insert(argvText.end(), args.begin(), args.end());
        // The caller's entries go first because getenv returns the first match; an inherited entry
        // of the same name stays behind it.
        std::vector<std::string> envText(environment);
        for (char **entry = environ; *entry != nullptr; ++entry)
            envText.emplace_back(*entry);
        // Pointers are taken only once both vectors are complete, since growing a vector can move
        // its strings.
        std::vector<char *> argv = Pointers(argvText);
        std::vector<char *> envp = Pointers(envText);
        const int failed =
            posix_spawnp(&pid_, program.c_str(), &files, &attributes, argv.data(), envp.data());
        // posix_spawnp returns the error number itself, so the message uses failed and not errno.
        if (failed == 0)
            started_ = true;
        else
            startError_ = "cannot start " + program + ": " + ErrnoText(failed);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    // A failed spawn leaves the pid unspecified, and the other methods take any positive value for
    // a live child.
    if (!started_) pid_ = -1;
}

// Sets up the file actions that give the child its standard streams; false
// (with StartError) when a pipe or the terminal could not be made.
bool ChildProcess::ConnectStreams(const ChildStreams &streams, posix_spawn_file_actions_t *files) {
    // The terminal serves all three streams, so this branch returns early and the other stream
    // settings have no effect.
    if (streams.terminal) {
        // O_NOCTTY keeps the terminal from becoming this process's controlling terminal, and
        // O_CLOEXEC keeps this side out of the child.
        terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0 ||
            ptsname_r(terminal_, name, sizeof name) != 0) {
            startError_ = "cannot make a pseudo-terminal: " + ErrnoText(errno);
            return false;
        }
        terminalPath_ = name;
        posix_spawn_file_actions_addopen(files, 0, terminalPath_.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(files, 0, 1);
        posix_spawn_file_actions_adddup2(files, 0, 2);
        return true;
    }
    if (streams.inputPath.empty()) folder_.Write("in", streams.input);
    const std::string input = streams.inputPath.empty() ? folder_.PathOf("in") : streams.inputPath;
    // The file actions keep their own copy of the path, so the local string may go before the
    // spawn.
    posix_spawn_file_actions_addopen(files, 0, input.c_str(), O_RDONLY, 0);

    if (streams.outputPipe || streams.unreadOutput) {
        int ends[2];
        // Both ends close on exec; the child keeps only the copy that dup2 puts on descriptor 1,
        // because dup2 does not pass the flag on.
        if (pipe2(ends, O_CLOEXEC) != 0) {
            startError_ = "pipe: " + ErrnoText(errno);
            return false;
        }
        childEnd_ = ends[1];
        posix_spawn_file_actions_adddup2(files, ends[1], 1);
        // This setting wins when outputPipe is set too; outputPipe_ then stays -1 and NextLine
        // returns "" at once.
        if (streams.unreadOutput)
            close(ends[0]); // its writes fail with EPIPE
        else
            outputPipe_ = ends[0];
    } else {
        const std::string output =
            streams.outputPath.empty() ? folder_.PathOf("out") : streams.outputPath;
        posix_spawn_file_actions_addopen(files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    // With no action for descriptor 2, the child simply inherits the caller's.
    if (!streams.inheritError) {
        const std::string error =
            streams.errorPath.empty() ? folder_.PathOf("err") : streams.errorPath;
        posix_spawn_file_actions_addopen(files, 2, error.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    return true;
}

std::string ChildProcess::Out() const { return folder_.Read("out"); }

std::string ChildProcess::Err() const { return folder_.Read("err"); }

bool ChildProcess::WaitForOutput(const std::string &text, std::chrono::milliseconds limit) const {
    return WaitForText(folder_.PathOf("out"), text, limit);
}

bool ChildProcess::WaitForError(const std::string &text, std::chrono::milliseconds limit) const {
    return WaitForText(folder_.PathOf("err"), text, limit);
}

bool ChildProcess::WaitForText(const std::string &path, const std::string &text,
                               std::chrono::milliseconds limit) const {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (ReadFile(path).find(text) != std::string::npos) return true;
        // Ended (and not yet reaped): nothing more will come.
        siginfo_t info{};
        // WNOWAIT leaves the child to be collected later, so its exit code is not lost here. With
        // WNOHANG, waitid also returns 0 while the child runs, and only a nonzero si_pid tells
        // that it ended. The file is read once more because the text may have come between the
        // last read and the end.
        if (pid_ <= 0 ||
            (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid != 0))
            return ReadFile(path).find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string ChildProcess::NextLine(std::chrono::milliseconds limit) {
    std::string line;
    const auto deadline = Clock::now() + limit;
    while (outputPipe_ >= 0 && Clock::now() < deadline) {
        pollfd ready{outputPipe_, POLLIN, 0};
        // Short polls let the loop check the deadline while the child is silent. A closed pipe
        // also wakes poll, and read then returns 0 and ends the loop.
        if (poll(&ready, 1, 100) <= 0) continue;
        char c = 0;
        // Reading one byte at a time leaves everything after the newline in the pipe for the next
        // call.
        if (read(outputPipe_, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return {};
}

void ChildProcess::Signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
}

// Collects the child's end with waitpid(options); whether it has ended.
bool ChildProcess::Reap(int options) {
    if (pid_ <= 0) return true;
    int status = 0;
    pid_t done = -1;
    do {
        done = waitpid(pid_, &status, options);
    } while (done < 0 && errno == EINTR);
    // waitpid returns 0 only under WNOHANG, while the child still runs.
    if (done == 0) return false;
    if (done == pid_) {
        endedBySignal_ = !WIFEXITED(status);
        // A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Once collected, the pid may be reused by the system, so it must not be signalled again.
    pid_ = -1;
    return true;
}

bool ChildProcess::Running() { return !Reap(WNOHANG); }

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    // The child is checked before the clock, so a limit of zero still notices one that has ended.
    // Later calls return the stored code.
    while (!Reap(WNOHANG)) {
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return exitCode_;
}

std::optional<int> ChildProcess::Stop(int signal, std::chrono::milliseconds limit) {
    Signal(signal);
    // A child that dies from the signal in time still yields a code, for example 143 for SIGTERM,
    // signal 15.
    if (const auto code = WaitForExit(limit)) return code;
    Signal(SIGKILL);
    Reap(0);
    return std::nullopt;
}

ChildResult ChildProcess::Finish(std::chrono::milliseconds limit) {
    ChildResult result;
    // Without a child the result keeps its defaults: exit code -1 and empty texts.
    if (!started_) return result;
    if (!WaitForExit(limit)) {
        Signal(SIGKILL);
        Reap(0);
        ADD_FAILURE() << "the child did not finish";
    }
    result.exitCode = exitCode_;
    result.out = Out();
    result.err = Err();
    return result;
}

ChildResult ChildProcess::Kill() {
    // A child that had already ended keeps its own exit code, because the signal no longer affects
    // it.
    Signal(SIGKILL);
    return Finish();
}

ChildResult RunChild(const std::string &program, const std::vector<std::string> &args,
                     const std::vector<std::string> &environment, const std::string &stdinText) {
    ChildStreams streams;
    streams.input = stdinText;
    ChildProcess child(program, args, environment, streams);
    if (!child.Started()) ADD_FAILURE() << child.StartError();
    return child.Finish();
}

} // namespace testsupport
