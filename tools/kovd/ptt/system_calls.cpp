/*
 * Passes the device calls straight to libc and keeps no state, so the single object from Linux()
 * can serve several lines at once; errno stays as libc left it, for the caller to read.
 */
#include "tools/kovd/ptt/system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kovd::ptt {

SystemCalls &SystemCalls::Linux() {
    static SystemCalls calls;
    return calls;
}

int SystemCalls::Open(const char *path, int flags) { return ::open(path, flags); }

int SystemCalls::Close(int fd) { return ::close(fd); }

int SystemCalls::Ioctl(int fd, unsigned long request, int *bits) {
    return ::ioctl(fd, request, bits);
}

ssize_t SystemCalls::Write(int fd, const void *data, size_t size) {
    return ::write(fd, data, size);
}

int SystemCalls::Flock(int fd, int operation) { return ::flock(fd, operation); }

int SystemCalls::Fstat(int fd, struct stat *status) { return ::fstat(fd, status); }

int SystemCalls::Stat(const char *path, struct stat *status) { return ::stat(path, status); }

char *SystemCalls::RealPath(const char *path, char *resolved) { return ::realpath(path, resolved); }

int SystemCalls::TcGetAttr(int fd, termios *settings) { return ::tcgetattr(fd, settings); }

int SystemCalls::TcSetAttr(int fd, int when, const termios *settings) {
    return ::tcsetattr(fd, when, settings);
}

std::string SystemCalls::ProcLocks() {
    // A /proc file reports size 0, so the stream is copied to its end instead of being sized
    // first. When it cannot be opened the result is an empty string, with no error raised.
    std::ifstream file("/proc/locks");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace kovd::ptt
