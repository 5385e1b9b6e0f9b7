// The one door through which the transmit line reaches the system: every
// call it makes goes through here, so that a test can record the modem-line
// ioctls and the HID reports (a pseudo-terminal has no modem lines) and fail
// any call with any errno.
#ifndef KOVD_PTT_SYSTEM_CALLS_H
#define KOVD_PTT_SYSTEM_CALLS_H

#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <string>

namespace kovd::ptt {

// Each method behaves as the libc call of the same name: -1 (nullptr for
// RealPath) and errno on failure.
class SystemCalls {
public:
    virtual ~SystemCalls() = default;

    // The real calls, shared by every line that is not given others.
    static SystemCalls &Linux();

    virtual int Open(const char *path, int flags);
    virtual int Close(int fd);
    // TIOCMGET, TIOCMBIS, TIOCMBIC: the modem lines in *bits.
    virtual int Ioctl(int fd, unsigned long request, int *bits);
    virtual ssize_t Write(int fd, const void *data, size_t size);
    virtual int Flock(int fd, int operation);
    virtual int Fstat(int fd, struct stat *status);
    virtual int Stat(const char *path, struct stat *status);
    // `resolved` holds PATH_MAX bytes.
    virtual char *RealPath(const char *path, char *resolved);
    virtual int TcGetAttr(int fd, termios *settings);
    virtual int TcSetAttr(int fd, int when, const termios *settings);
    // The text of /proc/locks, read to name the holder of a busy device.
    virtual std::string ProcLocks();
};

} // namespace kovd::ptt

#endif
