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
#include "tests/support/notify_socket.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

// How kovd is started beyond its arguments.
struct KovdLaunch {
    // A program kovd runs under ("ip netns exec NAME"); none when empty.
    std::vector<std::string> under;
    std::vector<std::string> environment; // "NAME=value"
};

class KovdProcess {
public:
    // How far the start goes before the constructor returns.
    enum class Until {
        Listening, // the address lines
        Serving,   // also READY=1 and STATUS=serving ... on its notify socket: the radio
                   // is open and its download believed
    };

    // Starts kovd with `args`, plus --listen 127.0.0.1:0 unless args name
    // --listen and --http none unless they name --http, and NOTIFY_SOCKET
    // naming a socket of its own; waits for the address line, for the
    // panel's when args give it one, and for the flrig door's when they
    // name --flrig. Until::Serving also waits for READY=1;
    // when kovd ends first, it has not started.
    explicit KovdProcess(const std::vector<std::string> &args, Until until = Until::Serving,
                         const KovdLaunch &launch = {});
    ~KovdProcess();
    KovdProcess(const KovdProcess &) = delete;
    KovdProcess &operator=(const KovdProcess &) = delete;

    bool Started() const { return port_ != 0; }
    int Port() const { return port_; }
    // The panel's port; 0 without a panel.
    int PanelPort() const { return panelPort_; }
    // The flrig door's port; 0 without one.
    int FlrigPort() const { return flrigPort_; }
    // The panel's address as kovd printed it ("http://...:port/?token=...").
    const std::string &PanelAddress() const { return panelAddress_; }
    pid_t Pid() const { return pid_; }
    // Standard error so far.
    std::string Log() const;
    // The next message kovd sent its service manager; "" when none came
    // within limit.
    std::string NextNotice(std::chrono::milliseconds limit) { return notify_.Next(limit); }

    // Sends the signal and waits for the exit; returns the exit status, or
    // -1 when kovd did not end within the limit (it is then killed).
    int Stop(int signal);
    // Waits for kovd to end by itself; -1 if it did not within the limit.
    int WaitForExit(std::chrono::seconds limit);
    bool Running();

private:
    int ExitStatus(std::optional<int> code) const;

    bool AwaitReady();

    TempFolder folder_{"kov-kovd"};
    NotifySocket notify_;
    std::unique_ptr<ChildProcess> process_;
    pid_t pid_ = -1;
    int port_ = 0;
    int panelPort_ = 0;
    int flrigPort_ = 0;
    std::string panelAddress_;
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

// One GET from kovd's panel, as a script sends it.
PanelAnswer GetFromPanel(int port, const std::string &path);

// Answers `f` with a frequency, not an error, within the limit.
bool WaitUntilServing(int port, std::chrono::seconds limit);

} // namespace testsupport

#endif
