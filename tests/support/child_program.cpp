/*
 * Runs a program with its standard streams on files in a fresh temporary directory. The
 * constructor writes the input, builds the arguments and environment and starts the child.
 * WaitForOutput can then watch the output file while the child runs, and Finish or Kill collects
 * the exit status and reads both output files. The destructor ends a child that is still
 * uncollected and removes the directory.
 */
#include "tests/support/child_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

extern char **environ;

namespace testsupport {

namespace {

// A file that cannot be opened reads as an empty string, so polling before the output exists does
// no harm.
std::string ReadFile(const std::string &path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

ChildProgram::ChildProgram(const std::string &program, const std::vector<std::string> &args,
                           const std::vector<std::string> &environment,
                           const std::string &stdinText) {
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/child_program.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        ADD_FAILURE() << "cannot make a directory for the child's files";
        return;
    }
    directory_ = pattern;
    // The temporary stream closes at the end of this statement, so the whole input is on disk
    // before the child opens it.
    std::ofstream(directory_ + "/in") << stdinText;

    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // These pointers lead into argvText, which must stay unchanged until the spawn.
    for (std::string &arg : argvText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText(environment);
    for (char **entry = environ; *entry != nullptr; ++entry)
        envText.emplace_back(*entry);
    std::vector<char *> envp;
    for (std::string &entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string in = directory_ + "/in", out = directory_ + "/out", err = directory_ + "/err";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Unlike posix_spawnp, this does not search PATH, so program must be a path that can be opened
    // as it stands.
    const int spawned = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        // The reset keeps Finish and the destructor from waiting for or killing a process that was
        // never started.
        pid_ = -1;
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
    }
}

ChildProgram::~ChildProgram() {
    // The child is ended first, so it no longer writes to the directory while it is being removed.
    if (pid_ > 0) Kill();
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
}

std::string ChildProgram::OutSoFar() const { return ReadFile(directory_ + "/out"); }

bool ChildProgram::WaitForOutput(const std::string &text, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (OutSoFar().find(text) != std::string::npos) return true;
        // Ended (and not yet reaped): nothing more will come.
        siginfo_t info{};
        // The child is only looked at, not collected, so that Finish can still get its status.
        if (pid_ <= 0 ||
            (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid != 0))
            return OutSoFar().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

ChildResult ChildProgram::Finish(std::chrono::milliseconds limit) {
    ChildResult result;
    if (pid_ <= 0) return result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // waitpid returns 0 as long as the child runs; otherwise it has filled status_, which is
    // decoded below.
    while (waitpid(pid_, &status_, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            // After SIGKILL this wait has no time limit, and it replaces the status so that the
            // exit code becomes 128 + 9 = 137.
            waitpid(pid_, &status_, 0);
            ADD_FAILURE() << "the child did not finish";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A second Finish therefore returns the default result and does not read the files again.
    pid_ = -1;
    result.exitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    result.out = ReadFile(directory_ + "/out");
    result.err = ReadFile(directory_ + "/err");
    return result;
}

ChildResult ChildProgram::Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    return Finish();
}

ChildResult RunChild(const std::string &program, const std::vector<std::string> &args,
                     const std::vector<std::string> &environment, const std::string &stdinText) {
    ChildProgram child(program, args, environment, stdinText);
    // If the start failed, the constructor has already recorded the test failure, and this returns
    // the default result.
    return child.Finish();
}

} // namespace testsupport
