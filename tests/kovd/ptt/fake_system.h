// A stand-in for the system under a transmit line: one serial port with
// modem lines, or one hidraw node, behind any path. Every call is written
// to a log as a line of text ("ioctl TIOCMBIC RTS", "write 00 00 04 04
// 00"), a failed one with its errno after it ("... = EIO"), and any call
// can be made to fail with a chosen errno, once or from then on.
#ifndef KOV_TESTS_KOVD_PTT_FAKE_SYSTEM_H
#define KOV_TESTS_KOVD_PTT_FAKE_SYSTEM_H

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/kovd/ptt/system_calls.h"

namespace kovd::ptt {

class FakeSystem : public SystemCalls {
public:
    static constexpr int kFirstFd = 1000;

    // Calls whose log line starts with `prefix` ("open", "ioctl TIOCMBIC")
    // fail with `error`: the first one after `skip` matching calls, or, when
    // `persistent`, that one and every one after it.
    void Fail(const std::string &prefix, int error, int skip = 0, bool persistent = false);
    // The next write writes only `count` bytes.
    void ShortWrite(ssize_t count) { shortWrite_ = count; }
    // What stat says about a path; paths not given here are asked of the
    // real system, as are the paths given to realpath.
    void StatAs(const std::string &path, const struct stat &status) { stats_[path] = status; }
    void SetProcLocks(std::string text) { procLocks_ = std::move(text); }
    void SetFileIdentity(dev_t device, ino_t inode);
    void SetHangUp(bool on);

    const std::vector<std::string> &Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    // The modem lines' levels (TIOCM_RTS, TIOCM_DTR): both raised at open,
    // as the kernel raises them.
    int ModemLines() const { return modemLines_; }
    tcflag_t ControlFlags() const { return settings_.c_cflag; }
    const std::vector<std::vector<uint8_t>> &Reports() const { return reports_; }
    // Descriptors open now, and calls made on a descriptor never opened.
    const std::set<int> &OpenFds() const { return openFds_; }
    int StrayCalls() const { return strayCalls_; }

    int Open(const char *path, int flags) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, int *bits) override;
    ssize_t Write(int fd, const void *data, size_t size) override;
    int Flock(int fd, int operation) override;
    int Fstat(int fd, struct stat *status) override;
    int Stat(const char *path, struct stat *status) override;
    char *RealPath(const char *path, char *resolved) override;
    int TcGetAttr(int fd, termios *settings) override;
    int TcSetAttr(int fd, int when, const termios *settings) override;
    std::string ProcLocks() override;

private:
    struct Failure {
        std::string prefix;
        int error;
        int skip;
        bool persistent;
    };

    // Logs the call; false (errno set, " = ERR" logged) when it is to fail.
    bool Enter(const std::string &line, int fd = -1);

    std::vector<std::string> log_;
    std::vector<Failure> failures_;
    std::optional<ssize_t> shortWrite_;
    std::map<std::string, struct stat> stats_;
    std::string procLocks_;
    struct stat identity_ {};
    int nextFd_ = kFirstFd;
    std::set<int> openFds_;
    int strayCalls_ = 0;
    int modemLines_ = TIOCM_RTS | TIOCM_DTR;
    termios settings_{};
    std::vector<std::vector<uint8_t>> reports_;
};

} // namespace kovd::ptt

#endif
