// kovd run as a child process for one test, Hamlib's rigctl as the client,
// and a raw TCP client for what rigctl would never send.
#ifndef KOV_TESTS_KOVD_KOVD_PROCESS_H
#define KOV_TESTS_KOVD_KOVD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace kovdtest {

class KovdProcess {
public:
    // Starts kovd with `args` and --listen 127.0.0.1:0 unless args name
    // --listen; waits for the address line (the radio is open by then).
    explicit KovdProcess(const std::vector<std::string> &args);
    ~KovdProcess();
    KovdProcess(const KovdProcess &) = delete;
    KovdProcess &operator=(const KovdProcess &) = delete;

    bool Started() const { return port_ != 0; }
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    // Standard error so far.
    std::string Log() const;

    // Sends the signal and waits for the exit; returns the exit status, or
    // -1 when kovd did not end within the limit (it is then killed).
    int Stop(int signal);
    // Waits for kovd to end by itself; -1 if it did not within the limit.
    int WaitForExit(std::chrono::seconds limit);
    bool Running();

private:
    std::string directory_;
    std::string logPath_;
    pid_t pid_ = -1;
    int port_ = 0;
    int exitStatus_ = -1;
};

// radiosim left running across closes (the shared fixture's radio ends at
// the first closing frame), with its trace in a file.
class LingeringRadio {
public:
    LingeringRadio(const std::string &radio, const std::vector<std::string> &options,
                   const std::string &seed);
    ~LingeringRadio();
    LingeringRadio(const LingeringRadio &) = delete;
    LingeringRadio &operator=(const LingeringRadio &) = delete;

    const std::string &Device() const { return device_; }
    std::string Trace() const;

private:
    std::string directory_;
    std::string device_;
    pid_t pid_ = -1;
};

struct RigctlResult {
    int exitStatus = -1;
    std::vector<std::string> lines; // its standard output
};

// rigctl -m 2 -r 127.0.0.1:<port> <commands...>
RigctlResult RunRigctl(int port, const std::vector<std::string> &commands);

class RawClient {
public:
    explicit RawClient(int port);
    ~RawClient();
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string &bytes);
    // Reads until `lines` newlines have come (or the limit passed);
    // returns what came.
    std::string ReadLines(int lines, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Reads until what came ends with `end` (or the limit passed); returns
    // what came before `end`, without it, or what came when the limit
    // passed first.
    std::string ReadUntil(const std::string &end,
                          std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Sends one line and reads `lines` lines of reply.
    std::string Ask(const std::string &line, int lines = 1);
    // True when the server closes the connection within the limit.
    bool WaitClosed(std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    int fd_ = -1;
    std::string pending_;
};

// Answers `f` with a frequency, not an error, within the limit.
bool WaitUntilServing(int port, std::chrono::seconds limit);

} // namespace kovdtest

#endif
