// kovd run as a child process for one test or benchmark, and Hamlib's
// rigctl as its client.
#ifndef KOV_TESTS_SUPPORT_KOVD_PROCESS_H
#define KOV_TESTS_SUPPORT_KOVD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

class KovdProcess {
public:
    // Starts kovd with `args`, plus --listen 127.0.0.1:0 unless args name
    // --listen and --http none unless they name --http; waits for the
    // address line (the radio is open by then), and for the panel's when
    // args give it one.
    explicit KovdProcess(const std::vector<std::string> &args);
    ~KovdProcess();
    KovdProcess(const KovdProcess &) = delete;
    KovdProcess &operator=(const KovdProcess &) = delete;

    bool Started() const { return port_ != 0; }
    int Port() const { return port_; }
    // The panel's port; 0 without a panel.
    int PanelPort() const { return panelPort_; }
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
    int ExitStatus(std::optional<int> code) const;

    TempFolder folder_{"kov-kovd"};
    std::unique_ptr<ChildProcess> process_;
    pid_t pid_ = -1;
    int port_ = 0;
    int panelPort_ = 0;
};

struct RigctlResult {
    int exitStatus = -1;
    std::vector<std::string> lines; // its standard output
};

// rigctl -m 2 -r 127.0.0.1:<port> <commands...>
RigctlResult RunRigctl(int port, const std::vector<std::string> &commands);

struct PanelAnswer {
    int status = 0; // 0: no answer
    std::string body;
};

// One POST to kovd's panel, as a script sends it (no Origin).
PanelAnswer PostToPanel(int port, const std::string &path, const std::string &body);

// Answers `f` with a frequency, not an error, within the limit.
bool WaitUntilServing(int port, std::chrono::seconds limit);

} // namespace testsupport

#endif
