/*
 * Plays the operating system for the PTT lines, so that tests can watch their calls and make them
 * fail. A call first becomes a line of text for Enter, which logs it, fails it when a planned
 * failure matches, and counts the use of a descriptor that is not open. A call that passes then
 * reads or changes the kept state, such as open descriptors, modem lines, terminal settings and
 * reports. Failures must be planned before the call they are meant for. Path lookups can fall
 * through to the real system.
 */
#include "tests/kovd/ptt/fake_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kovd::ptt {

namespace {

std::string FlagNames(int flags) {
    // The access mode is a field, not a flag: O_RDONLY is 0, so it can only be told by comparing
    // under O_ACCMODE.
    std::string text = (flags & O_ACCMODE) == O_RDWR     ? "O_RDWR"
                       : (flags & O_ACCMODE) == O_WRONLY ? "O_WRONLY"
                                                         : "O_RDONLY";
    const std::pair<int, const char *> named[] = {
        {O_NOCTTY, "O_NOCTTY"}, {O_NONBLOCK, "O_NONBLOCK"}, {O_CLOEXEC, "O_CLOEXEC"},
        {O_CREAT, "O_CREAT"},   {O_TRUNC, "O_TRUNC"},       {O_APPEND, "O_APPEND"}};
    for (const auto &[flag, name] : named)
        if ((flags & flag) != 0) text += std::string("|") + name;
    return text;
}

std::string LockNames(int operation) {
    std::string text = (operation & LOCK_EX) != 0   ? "LOCK_EX"
                       : (operation & LOCK_SH) != 0 ? "LOCK_SH"
                                                    : "LOCK_UN";
    if ((operation & LOCK_NB) != 0) text += "|LOCK_NB";
    return text;
}

std::string LineNames(int bits) {
    std::string text;
    if ((bits & TIOCM_RTS) != 0) text += "RTS";
    if ((bits & TIOCM_DTR) != 0) text += text.empty() ? "DTR" : "|DTR";
    return text.empty() ? "0" : text;
}

std::string RequestName(unsigned long request) {
    switch (request) {
    case TIOCMGET:
        return "TIOCMGET";
    case TIOCMBIS:
        return "TIOCMBIS";
    case TIOCMBIC:
        return "TIOCMBIC";
    default:
        return "request " + std::to_string(request);
    }
}

std::string Hex(const void *data, size_t size) {
    std::string text;
    const auto *bytes = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%s%02x", i == 0 ? "" : " ", bytes[i]);
        text += pair;
    }
    return text;
}

} // namespace

// A failure matches by the start of the log line, so "stat" leaves fstat alone. With skip 2 the
// first two matching calls pass and the third fails; a persistent one goes on failing.
void FakeSystem::Fail(const std::string &prefix, int error, int skip, bool persistent) {
    failures_.push_back({prefix, error, skip, persistent});
}

void FakeSystem::SetFileIdentity(dev_t device, ino_t inode) {
    identity_.st_dev = device;
    identity_.st_ino = inode;
}

void FakeSystem::SetHangUp(bool on) { settings_.c_cflag = CS8 | CREAD | CLOCAL | (on ? HUPCL : 0); }

bool FakeSystem::Enter(const std::string &line, int fd) {
    if (fd != -1 && openFds_.count(fd) == 0) ++strayCalls_;
    for (Failure &failure : failures_) {
        if (line.rfind(failure.prefix, 0) != 0 || failure.error == 0) continue;
        if (failure.skip > 0) {
            --failure.skip;
            continue;
        }
        const int error = failure.error;
        if (!failure.persistent) failure.error = 0; // spent
        log_.push_back(line + " = " + strerrorname_np(error));
        // Set last, so that building the log line cannot overwrite it.
        errno = error;
        return false;
    }
    log_.push_back(line);
    return true;
}

int FakeSystem::Open(const char *path, int flags) {
    if (!Enter(std::string("open ") + path + " " + FlagNames(flags))) return -1;
    // Opening raises RTS and DTR together, as Linux does when a serial port is opened.
    modemLines_ = TIOCM_RTS | TIOCM_DTR;
    // Numbers only go up and are not used again, so a call on a closed descriptor shows as stray.
    openFds_.insert(nextFd_);
    return nextFd_++;
}

int FakeSystem::Close(int fd) {
    // Linux releases the descriptor even when close reports an error.
    const bool closed = Enter("close", fd);
    openFds_.erase(fd);
    return closed ? 0 : -1;
}

int FakeSystem::Ioctl(int fd, unsigned long request, int *bits) {
    std::string line = "ioctl " + RequestName(request);
    // For TIOCMGET bits is output and may not be set yet, so it is not read.
    if (request != TIOCMGET) line += " " + LineNames(*bits);
    if (!Enter(line, fd)) return -1;
    if (request == TIOCMGET) *bits = modemLines_;
    if (request == TIOCMBIS) modemLines_ |= *bits;
    if (request == TIOCMBIC) modemLines_ &= ~*bits;
    return 0;
}

ssize_t FakeSystem::Write(int fd, const void *data, size_t size) {
    const size_t written = shortWrite_ ? std::min(size, static_cast<size_t>(*shortWrite_)) : size;
    // Good for one write, and used up even if that write then fails: with 3 set, a report of 5
    // bytes is logged and kept as 3, and the next goes through whole.
    shortWrite_.reset();
    if (!Enter("write " + Hex(data, written), fd)) return -1;
    const auto *bytes = static_cast<const uint8_t *>(data);
    reports_.emplace_back(bytes, bytes + written);
    return static_cast<ssize_t>(written);
}

int FakeSystem::Flock(int fd, int operation) {
    return Enter("flock " + LockNames(operation), fd) ? 0 : -1;
}

int FakeSystem::Fstat(int fd, struct stat *status) {
    if (!Enter("fstat", fd)) return -1;
    *status = identity_;
    return 0;
}

int FakeSystem::Stat(const char *path, struct stat *status) {
    if (!Enter(std::string("stat ") + path)) return -1;
    const auto given = stats_.find(path);
    // Paths without a given status are looked up for real, so temporary files and symlinks keep
    // their true identity.
    if (given == stats_.end()) return ::stat(path, status);
    *status = given->second;
    return 0;
}

char *FakeSystem::RealPath(const char *path, char *resolved) {
    if (!Enter(std::string("realpath ") + path)) return nullptr;
    return ::realpath(path, resolved);
}

int FakeSystem::TcGetAttr(int fd, termios *settings) {
    if (!Enter("tcgetattr", fd)) return -1;
    *settings = settings_;
    return 0;
}

int FakeSystem::TcSetAttr(int fd, int when, const termios *settings) {
    const std::string hangUp = (settings->c_cflag & HUPCL) != 0 ? "HUPCL" : "-HUPCL";
    if (!Enter(std::string("tcsetattr ") + (when == TCSANOW ? "TCSANOW " : "? ") + hangUp, fd))
        return -1;
    settings_ = *settings;
    return 0;
}

std::string FakeSystem::ProcLocks() {
    // The result is ignored: a planned failure shows in the log and errno, but the text is still
    // returned.
    Enter("proclocks");
    return procLocks_;
}

} // namespace kovd::ptt
