/*
 * Holds an exclusive flock on a device through a descriptor of its own and, when another program
 * has the lock, looks for its pid in /proc/locks. Acquire opens and locks without waiting, and
 * stores the descriptor only on success, so fd_ at 0 or above means that the lock is held. Covers
 * compares the locked file with what the path names now, and Release gives the lock up.
 */
#include "tools/hostlib/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace hostlib {

namespace {

std::string ReadProcLocks() {
    std::ifstream file("/proc/locks");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

// Lines read "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF": the device's
// major and minor in hex, the inode in decimal. Waiters carry "->" after
// the number and hold nothing.
pid_t FlockHolder(std::string_view procLocks, dev_t device, ino_t inode) {
    // The first matching line wins. For the example above, "00:05:87" reads as major 0, minor 5
    // and inode 87.
    std::istringstream lines{std::string(procLocks)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string number, type, mode, access, where;
        long pid = 0;
        if (!(fields >> number >> type)) continue;
        if (type == "->") continue;
        if (type != "FLOCK" || !(fields >> mode >> access >> pid >> where)) continue;
        unsigned fileMajor = 0, fileMinor = 0;
        unsigned long long node = 0;
        char end = 0;
        // Exactly 3 means the three numbers and nothing after them: a trailing character would
        // fill end and make it 4.
        if (std::sscanf(where.c_str(), "%x:%x:%llu%c", &fileMajor, &fileMinor, &node, &end) != 3)
            continue;
        if (fileMajor == major(device) && fileMinor == minor(device) && node == inode && pid > 0)
            return static_cast<pid_t>(pid);
    }
    return 0;
}

DeviceLock::~DeviceLock() { Release(); }

DeviceLock::Result DeviceLock::Acquire(const std::string &devicePath, std::string *message) {
    // flock belongs to the open file, so a lock still held here on the same device would make the
    // new attempt report Busy. A failed Acquire therefore leaves no lock at all.
    Release();
    // Opened only to hold the lock: no controlling terminal, no wait for
    // carrier, not passed on to programs we start.
    int fd = -1;
    do {
        fd = open(devicePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *message = "cannot open " + devicePath + ": " + std::strerror(errno);
        return Result::Unavailable;
    }
    int locked = -1;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Saved first, because fstat, reading /proc/locks and close may change errno.
        const int error = errno;
        struct stat status {};
        pid_t holder = 0;
        if (error == EWOULDBLOCK && fstat(fd, &status) == 0)
            holder = FlockHolder(ReadProcLocks(), status.st_dev, status.st_ino);
        close(fd);
        if (error != EWOULDBLOCK) {
            *message = "cannot lock " + devicePath + ": " + std::strerror(error);
            return Result::Unavailable;
        }
        *message = devicePath + " is in use by another program";
        // Without a listed holder the result is still Busy, only without a pid.
        if (holder > 0) *message += " (pid " + std::to_string(holder) + ")";
        return Result::Busy;
    }
    fd_ = fd;
    path_ = devicePath;
    return Result::Locked;
}

// fstat asks about the file locked, stat about the one the path leads to now, links followed. If
// the node was made again, the numbers differ and this is false; it is false too when the path is
// gone.
bool DeviceLock::Covers(const std::string &devicePath) const {
    if (fd_ < 0) return false;
    struct stat held {};
    struct stat named {};
    if (fstat(fd_, &held) != 0 || stat(devicePath.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
           held.st_rdev == named.st_rdev;
}

void DeviceLock::Release() {
    if (fd_ >= 0) close(fd_); // closing the last descriptor drops the lock
    fd_ = -1;
    path_.clear();
}

} // namespace hostlib
