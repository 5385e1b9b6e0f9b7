/*
 * Opens, checks and drives the device behind a PTT line: RTS or DTR of a serial port by modem
 * ioctls, or a CM108 GPIO by a hidraw report. No state is kept here; the descriptor from
 * OpenAndLock is handed to the other steps and stays the caller's to close. The checks for modem
 * lines and hang-up pass a CM108 untouched. System calls go through SystemCalls, and failures come
 * back with a reason in *why.
 */
#include "tools/kovd/ptt/line_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "tools/hostlib/device_lock.h"

namespace kovd::ptt {

namespace {

// Runs a call again while a signal interrupts it.
template <typename Call> auto Uninterrupted(Call call) {
    // Works only for calls that report failure as -1 with errno set. Close is not run through it:
    // on Linux the descriptor is released even when close is interrupted, and a second try could
    // hit a number already reused.
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

std::string Resolved(SystemCalls &calls, const std::string &path) {
    char resolved[PATH_MAX];
    return calls.RealPath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool SameFile(const struct stat &one, const struct stat &other) {
    if (one.st_dev == other.st_dev && one.st_ino == other.st_ino) return true;
    // Two nodes with different inodes can lead to one device, which the device number shows. The
    // number has meaning only for device nodes, hence the check of the type.
    return S_ISCHR(one.st_mode) && S_ISCHR(other.st_mode) && one.st_rdev == other.st_rdev;
}

bool IsSerial(const LineSetting &setting) { return setting.kind != LineKind::Cm108; }

int ModemBit(const LineSetting &setting) {
    // Meant for serial kinds only: a Cm108 setting would come out as RTS, so SetLine asks IsSerial
    // first.
    return setting.kind == LineKind::Dtr ? TIOCM_DTR : TIOCM_RTS;
}

std::string BusyMessage(SystemCalls &calls, int fd, const std::string &path) {
    std::string message = path + " is in use by another program";
    struct stat status {};
    if (calls.Fstat(fd, &status) != 0) return message;
    const pid_t holder = hostlib::FlockHolder(calls.ProcLocks(), status.st_dev, status.st_ino);
    if (holder > 0) message += " (pid " + std::to_string(holder) + ")";
    return message;
}

bool SetHangUpOnClose(SystemCalls &calls, int fd, bool on) {
    termios settings{};
    // The current settings are read first so that only HUPCL changes and speed and framing stay as
    // they were.
    if (Uninterrupted([&] { return calls.TcGetAttr(fd, &settings); }) != 0) return false;
    if (on)
        settings.c_cflag |= HUPCL;
    else
        settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    return Uninterrupted([&] { return calls.TcSetAttr(fd, TCSANOW, &settings); }) == 0;
}

} // namespace

bool IsSameDevice(SystemCalls &calls, const std::string &device, const std::string &catDevice) {
    if (catDevice.empty()) return false;
    if (device == catDevice || Resolved(calls, device) == Resolved(calls, catDevice)) return true;
    struct stat one {};
    struct stat other {};
    return calls.Stat(device.c_str(), &one) == 0 && calls.Stat(catDevice.c_str(), &other) == 0 &&
           SameFile(one, other);
}

int OpenAndLock(SystemCalls &calls, const LineSetting &setting, std::string *why) {
    // No controlling terminal, no wait for carrier, and never handed to a
    // program kovd starts: a child holding the descriptor would keep a
    // serial line from dropping when kovd dies.
    const int access = IsSerial(setting) ? O_RDWR : O_WRONLY;
    const int flags = access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    const int fd = Uninterrupted([&] { return calls.Open(setting.device.c_str(), flags); });
    if (fd < 0) {
        *why = "cannot open " + setting.device + ": " + std::strerror(errno);
        return -1;
    }
    if (Uninterrupted([&] { return calls.Flock(fd, LOCK_EX | LOCK_NB); }) == 0) return fd;
    // Kept at once, because the calls inside BusyMessage can overwrite errno.
    const int error = errno;
    *why = error == EWOULDBLOCK ? BusyMessage(calls, fd, setting.device)
                                : "cannot lock " + setting.device + ": " + std::strerror(error);
    calls.Close(fd);
    return -1;
}

bool HasLine(SystemCalls &calls, int fd, const LineSetting &setting, std::string *why) {
    if (!IsSerial(setting)) return true;
    int bits = 0;
    // Only the success of the call counts; the bits read are not used.
    if (Uninterrupted([&] { return calls.Ioctl(fd, TIOCMGET, &bits); }) == 0) return true;
    *why = setting.device + " has no modem lines (" + Describe(setting) +
           " needs a serial port): " + std::strerror(errno);
    return false;
}

bool ArrangeHangUp(SystemCalls &calls, int fd, const LineSetting &setting, std::string *why) {
    // Also clears HUPCL for an inverted line, where it may have been left set: the drop on close
    // would key the transmitter.
    if (!IsSerial(setting) || SetHangUpOnClose(calls, fd, !setting.invert)) return true;
    *why = "cannot set " + setting.device + "'s hang-up on close: " + std::strerror(errno);
    return false;
}

bool SetLine(SystemCalls &calls, int fd, const LineSetting &setting, bool keyed, std::string *why) {
    // Keyed is high on a normal line and low on an inverted one; releasing an inverted line
    // therefore raises it.
    const bool high = keyed != setting.invert;
    if (IsSerial(setting)) {
        int bits = ModemBit(setting);
        // These requests set or clear only the bits named, so keying RTS leaves DTR alone.
        const unsigned long request = high ? TIOCMBIS : TIOCMBIC;
        if (Uninterrupted([&] { return calls.Ioctl(fd, request, &bits); }) == 0) return true;
        *why = std::strerror(errno);
        return false;
    }
    const Cm108Report report = MakeCm108Report(setting.gpio, high);
    const ssize_t written =
        Uninterrupted([&] { return calls.Write(fd, report.data(), report.size()); });
    // A short write counts as a failure, since the device would not have had the whole report.
    if (written == static_cast<ssize_t>(report.size())) return true;
    *why = written < 0 ? std::strerror(errno)
                       : "wrote " + std::to_string(written) + " of " +
                             std::to_string(report.size()) + " bytes";
    return false;
}

// The CM108 takes a 4-byte HID output report: a first byte of 0 (a GPIO
// write), the GPIO data bits, the GPIO direction bits (1: output), and a
// last byte of 0. GPIO n is bit n-1 of both. hidraw wants the report number
// before it, 0 for a device without numbered reports: 5 bytes in all.
Cm108Report MakeCm108Report(int gpio, bool high) {
    // GPIO 3 gives 1 << 2 = 0x04: high is 00 00 04 04 00, low is 00 00 00 04 00. The direction bit
    // stays set for low, so the pin is driven down and not left floating. `gpio` must be 1 to 8 to
    // fit the byte.
    const auto bit = static_cast<uint8_t>(1U << (gpio - 1));
    return {0x00, 0x00, high ? bit : uint8_t{0}, bit, 0x00};
}

} // namespace kovd::ptt
