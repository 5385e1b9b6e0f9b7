// An advisory exclusive lock on a serial device, so that two hosts never
// drive one radio at once.
#ifndef KOV_HOSTLIB_DEVICE_LOCK_H
#define KOV_HOSTLIB_DEVICE_LOCK_H

#include <sys/types.h>

#include <string>
#include <string_view>

namespace hostlib {

class DeviceLock {
public:
    enum class Result {
        Locked,      // the lock is ours until Release or destruction
        Busy,        // another open file holds it
        Unavailable, // the device cannot be opened to lock it
    };

    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

    // flock(LOCK_EX | LOCK_NB) on the device. Unless Locked, *message says
    // why: "/dev/ttyUSB0 is in use by another program (pid 1234)", the pid
    // where /proc/locks shows it. A lock already held is released first.
    Result Acquire(const std::string &devicePath, std::string *message);
    void Release();

    bool Held() const { return fd_ >= 0; }
    // True when the lock is held on the file that devicePath names now: a
    // device node made again (a USB adapter plugged back in) is a new file
    // whose lock is free, though its path is the same.
    bool Covers(const std::string &devicePath) const;
    const std::string &Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// The pid that holds a flock on the file (device number, inode) according
// to a /proc/locks text; 0 when none is listed.
pid_t FlockHolder(std::string_view procLocks, dev_t device, ino_t inode);

} // namespace hostlib

#endif
