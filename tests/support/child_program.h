// A program run as a child process for a test: arguments, extra
// environment, standard input from a string, standard output and error
// captured in files. A run that hangs is killed, so that a hang fails the
// test rather than the whole suite.
#ifndef KOV_TESTS_SUPPORT_CHILD_PROGRAM_H
#define KOV_TESTS_SUPPORT_CHILD_PROGRAM_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct ChildResult {
    int exitCode = -1; // 128 + signal when a signal ended it
    std::string out;
    std::string err;
};

class ChildProgram {
public:
    // Starts `program` with `args`; `environment` ("NAME=value") comes
    // before the inherited environment, so it wins.
    ChildProgram(const std::string &program, const std::vector<std::string> &args,
                 const std::vector<std::string> &environment = {},
                 const std::string &stdinText = "");
    ~ChildProgram();
    ChildProgram(const ChildProgram &) = delete;
    ChildProgram &operator=(const ChildProgram &) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // What it has written to standard output so far.
    std::string OutSoFar() const;
    // Waits until its standard output holds `text`, or it ends, or `limit`
    // passes (a bound against hanging, not a timing check).
    bool WaitForOutput(const std::string &text,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

    // Waits for it to end (killing it after `limit`) and reads its output.
    ChildResult Finish(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Ends it with SIGKILL and reads its output.
    ChildResult Kill();

private:
    std::string directory_;
    pid_t pid_ = -1;
    int status_ = 0;
};

// Runs a program to its end.
ChildResult RunChild(const std::string &program, const std::vector<std::string> &args,
                     const std::vector<std::string> &environment = {},
                     const std::string &stdinText = "");

} // namespace testsupport

#endif
