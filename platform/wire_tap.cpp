// A copy of the serial line's traffic for whoever watches it (kovd -vvv):
// the descriptor in KOV_WIRE_TAP_FD, read at every call so that a host may
// name it at any time. The line never waits for the watcher: the descriptor
// is made non-blocking and a record that does not fit is dropped.
// No heap, no C++ runtime: this file is linked into the driver modules.
#include "platform/linux_port.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The descriptor the environment names; -1 for none or a malformed one.
int TapDescriptor() {
    const char *text = getenv("KOV_WIRE_TAP_FD");
    if (text == nullptr || *text == '\0') return -1;
    int fd = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || fd > 100000) return -1;
        fd = fd * 10 + (*p - '0');
    }
    return fd;
}

} // namespace

namespace linux_port {

void TapCopy(uint8_t direction, const unsigned char *bytes, uint32_t count) {
    if (count == 0) return;
    const int fd = TapDescriptor();
    if (fd < 0) return;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return;
    if ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
    unsigned char record[kTapRecordMax];
    const int savedErrno = errno;
    while (count > 0) {
        const uint32_t part =
            count < kTapRecordMax - kTapHeaderSize ? count : kTapRecordMax - kTapHeaderSize;
        record[0] = direction;
        record[1] = static_cast<unsigned char>(part & 0xFF);
        record[2] = static_cast<unsigned char>(part >> 8);
        memcpy(record + kTapHeaderSize, bytes, part);
        // All of it or nothing: a pipe takes up to PIPE_BUF bytes at once;
        // a record that does not fit is dropped, never waited for.
        if (write(fd, record, part + kTapHeaderSize) < 0) {
            // dropped
        }
        bytes += part;
        count -= part;
    }
    errno = savedErrno;
}

} // namespace linux_port
