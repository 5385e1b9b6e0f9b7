// Linux implementation of the OS/2 services in os2_services.h: open, read,
// write, close, sleep and beep here; the device controls in port_control.cpp.
//
// A COM port is a file descriptor; the handle is the descriptor itself. The
// settings that OS/2 keeps in the device driver and termios cannot hold (the
// two time-outs and the DCB flag bytes) live in a small per-handle table,
// with the line's speed and character size and the moment the bytes written
// so far will have left the wire.
// No heap, no C++ runtime: this file is linked into the driver modules.
#include "platform/os2_services.h"

#include "platform/linux_port.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using linux_port::ClaimSettings;
using linux_port::IsOpenDescriptor;
using linux_port::kDefaultTimeout;
using linux_port::kNsPerMs;
using linux_port::PortSettings;
using linux_port::SettingsFor;

namespace {

APIRET MapOpenError(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return ERROR_OPEN_FAILED;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// "COM<n>" -> KOV_COM<n> when set, else /dev/ttyS<n-1>; COM0 has no default.
bool ResolveDevicePath(const char *name, char *path, size_t pathSize) {
    if (name == nullptr || strncmp(name, "COM", 3) != 0) return false;
    const char *digits = name + 3;
    if (*digits == '\0' || strlen(digits) > 3) return false;
    unsigned number = 0;
    for (const char *p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        number = number * 10 + static_cast<unsigned>(*p - '0');
    }
    char variable[16];
    snprintf(variable, sizeof variable, "KOV_COM%u", number);
    const char *configured = getenv(variable);
    if (configured != nullptr && *configured != '\0') {
        if (strlen(configured) >= pathSize) return false;
        strcpy(path, configured);
        return true;
    }
    if (number == 0) return false;
    snprintf(path, pathSize, "/dev/ttyS%u", number - 1);
    return true;
}

} // namespace

APIRET DosOpen(const char *fileName, HFILE *handle, uint32_t *action, uint32_t /*initialSize*/,
               uint32_t /*attribute*/, uint32_t openFlag, uint32_t /*openMode*/,
               void * /*extendedAttributes*/) {
    if (handle == nullptr) return ERROR_INVALID_PARAMETER;
    // Devices are only ever opened, never created.
    if ((openFlag & OPEN_ACTION_OPEN_IF_EXISTS) == 0) return ERROR_OPEN_FAILED;
    char path[PATH_MAX];
    if (!ResolveDevicePath(fileName, path, sizeof path)) return ERROR_OPEN_FAILED;
    int fd = -1;
    do {
        // Shared (no TIOCEXCL), not our controlling terminal, no wait for carrier.
        fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return MapOpenError(errno);
    // A COM port has no line discipline: strip all terminal processing once,
    // here. Devices that are not terminals simply keep their behaviour.
    termios settings{};
    if (tcgetattr(fd, &settings) == 0) {
        cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        (void)tcsetattr(fd, TCSANOW, &settings);
    }
    if (ClaimSettings(static_cast<HFILE>(fd)) == nullptr) {
        close(fd);
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    *handle = static_cast<HFILE>(fd);
    if (action != nullptr) *action = 1; // FILE_EXISTED
    return NO_ERROR;
}

APIRET DosWrite(HFILE handle, const void *buffer, uint32_t length, uint32_t *written) {
    if (written != nullptr) *written = 0;
    if (!IsOpenDescriptor(handle)) return ERROR_INVALID_HANDLE;
    if (length > 0 && buffer == nullptr) return ERROR_INVALID_PARAMETER;
    const int fd = static_cast<int>(handle);
    PortSettings *port = SettingsFor(handle);
    const int64_t timeoutNs =
        int64_t{port != nullptr ? port->WriteTimeout : kDefaultTimeout} * 10 * kNsPerMs;
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    uint32_t done = 0;
    const int64_t deadline = linux_port::NowNs() + timeoutNs;
    while (done < length) {
        const ssize_t count = write(fd, bytes + done, length - done);
        if (count > 0) {
            done += static_cast<uint32_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno != EAGAIN) {
            const APIRET result = errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_WRITE_FAULT;
            linux_port::QueueOnWire(port, done);
            linux_port::TapCopy(linux_port::kTapWritten, bytes, done);
            if (written != nullptr) *written = done;
            return result;
        }
        // Output buffer full: wait for room, but never past the write time-out.
        const int ready = linux_port::WaitReady(fd, POLLOUT, deadline);
        if (ready == 0) break;
        if (ready < 0 || (ready & (POLLERR | POLLNVAL))) {
            linux_port::QueueOnWire(port, done);
            linux_port::TapCopy(linux_port::kTapWritten, bytes, done);
            if (written != nullptr) *written = done;
            return ERROR_WRITE_FAULT;
        }
    }
    linux_port::QueueOnWire(port, done);
    linux_port::TapCopy(linux_port::kTapWritten, bytes, done);
    if (written != nullptr) *written = done;
    return NO_ERROR;
}

APIRET DosRead(HFILE handle, void *buffer, uint32_t length, uint32_t *bytesRead) {
    if (bytesRead != nullptr) *bytesRead = 0;
    if (!IsOpenDescriptor(handle)) return ERROR_INVALID_HANDLE;
    if (length > 0 && buffer == nullptr) return ERROR_INVALID_PARAMETER;
    const int fd = static_cast<int>(handle);
    const PortSettings *port = SettingsFor(handle);
    const int64_t timeoutNs =
        int64_t{port != nullptr ? port->ReadTimeout : kDefaultTimeout} * 10 * kNsPerMs;
    auto *bytes = static_cast<unsigned char *>(buffer);
    uint32_t done = 0;
    // OS/2's normal read time-out: the clock starts again with every byte.
    // For the first byte it starts once the frames written before have left
    // the wire, as a reply cannot come sooner; writes return on queueing.
    int64_t deadline = linux_port::OutputDrained(fd, port, linux_port::NowNs()) + timeoutNs;
    APIRET result = NO_ERROR;
    while (done < length) {
        const int ready = linux_port::WaitReady(fd, POLLIN, deadline);
        if (ready == 0) break; // time-out: not an error, fewer bytes
        if (ready < 0) {
            result = ERROR_READ_FAULT;
            break;
        }
        const ssize_t count = read(fd, bytes + done, length - done);
        if (count > 0) {
            done += static_cast<uint32_t>(count);
            deadline = linux_port::NowNs() + timeoutNs;
            continue;
        }
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (ready & (POLLHUP | POLLERR)) {
                result = ERROR_READ_FAULT;
                break;
            }
            continue;
        }
        // End of file or I/O error: the line has gone (a hang-up).
        result = (count < 0 && errno == EBADF) ? ERROR_INVALID_HANDLE : ERROR_READ_FAULT;
        break;
    }
    linux_port::TapCopy(linux_port::kTapRead, bytes, done);
    if (bytesRead != nullptr) *bytesRead = done;
    return result;
}

APIRET DosSleep(uint32_t milliseconds) {
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
    return NO_ERROR;
}

APIRET DosBeep(uint32_t frequencyHz, uint32_t durationMs) {
    if (frequencyHz < 37 || frequencyHz > 32767) return ERROR_INVALID_PARAMETER;
    // The PC speaker where the process may drive it; otherwise silence of the
    // same length, so the caller's timing does not depend on the machine.
    constexpr unsigned long kTimerHz = 1193180UL;
    int console = open("/dev/console", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const bool sounding = console >= 0 && ioctl(console, KIOCSOUND, kTimerHz / frequencyHz) == 0;
    DosSleep(durationMs);
    if (sounding) (void)ioctl(console, KIOCSOUND, 0);
    if (console >= 0) close(console);
    return NO_ERROR;
}

APIRET DosClose(HFILE handle) {
    if (!IsOpenDescriptor(handle)) return ERROR_INVALID_HANDLE;
    const int fd = static_cast<int>(handle);
    PortSettings *port = SettingsFor(handle);
    if (port != nullptr) port->InUse = false;
    // Linux releases the descriptor even when close reports EINTR.
    if (close(fd) != 0 && errno != EINTR) return ERROR_GEN_FAILURE;
    return NO_ERROR;
}
