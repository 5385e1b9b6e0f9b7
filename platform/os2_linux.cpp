// Linux implementation of the OS/2 services in os2_services.h.
//
// A COM port is a file descriptor; the handle is the descriptor itself. The
// settings that OS/2 keeps in the device driver and termios cannot hold (the
// two time-outs and the DCB flag bytes) live in a small per-handle table,
// with the line's speed and character size and the moment the bytes written
// so far will have left the wire.
// No heap, no C++ runtime: this file is linked into the driver modules.
#include "platform/os2_services.h"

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

namespace {

// Ports open at once; a slot is keyed by its handle, so any descriptor
// number works.
constexpr int kMaxOpenPorts = 64;
constexpr uint16_t kDefaultTimeout = 6000; // OS/2's 60 s until the DCB is set
constexpr uint8_t kFlags3NormalReadTimeout = 0x02;

struct PortSettings {
    uint16_t WriteTimeout;
    uint16_t ReadTimeout;
    uint8_t Flags1;
    uint8_t Flags2;
    uint8_t Flags3;
    bool InUse;
    HFILE Handle;
    uint32_t BitsPerSecond;  // 0 when the device's speed is not known
    uint8_t HalfBitsPerChar; // start, data, parity and stop bits, in half bits
    int64_t OutputDoneNs;    // when the bytes written so far have left the wire
};

PortSettings g_ports[kMaxOpenPorts];

struct Rate {
    uint32_t Bits;
    speed_t Speed;
};
constexpr Rate kRates[] = {{110, B110},      {150, B150},     {300, B300},     {600, B600},
                           {1200, B1200},    {1800, B1800},   {2400, B2400},   {4800, B4800},
                           {9600, B9600},    {19200, B19200}, {38400, B38400}, {57600, B57600},
                           {115200, B115200}};

uint32_t BitsPerSecondOf(speed_t speed) {
    for (const Rate &rate : kRates)
        if (rate.Speed == speed) return rate.Bits;
    return 0;
}

uint8_t HalfBitsPerCharOf(tcflag_t cflag) {
    int dataBits = 8;
    switch (cflag & CSIZE) {
    case CS5:
        dataBits = 5;
        break;
    case CS6:
        dataBits = 6;
        break;
    case CS7:
        dataBits = 7;
        break;
    default:
        break;
    }
    // Two stop bits are one and a half with five data bits.
    const int stopHalves = (cflag & CSTOPB) != 0 ? (dataBits == 5 ? 3 : 4) : 2;
    return static_cast<uint8_t>(2 * (1 + dataBits + ((cflag & PARENB) != 0 ? 1 : 0)) + stopHalves);
}

PortSettings DefaultSettings(HFILE handle) {
    PortSettings port{};
    port.WriteTimeout = kDefaultTimeout;
    port.ReadTimeout = kDefaultTimeout;
    port.Flags1 = 0x01;
    port.Flags2 = 0x40;
    port.Flags3 = kFlags3NormalReadTimeout;
    port.InUse = true;
    port.Handle = handle;
    port.HalfBitsPerChar = 20; // 8N1 until the device says otherwise
    termios settings{};
    if (tcgetattr(static_cast<int>(handle), &settings) == 0) {
        port.BitsPerSecond = BitsPerSecondOf(cfgetospeed(&settings));
        port.HalfBitsPerChar = HalfBitsPerCharOf(settings.c_cflag);
    }
    return port;
}

// How long one character takes on the wire; 0 when the speed is unknown.
int64_t CharacterNs(const PortSettings &port) {
    if (port.BitsPerSecond == 0) return 0;
    return static_cast<int64_t>(port.HalfBitsPerChar) * 1'000'000'000 /
           (2 * static_cast<int64_t>(port.BitsPerSecond));
}

bool IsOpenDescriptor(HFILE handle) {
    return handle <= static_cast<HFILE>(INT_MAX) && fcntl(static_cast<int>(handle), F_GETFD) != -1;
}

PortSettings *SettingsFor(HFILE handle) {
    for (PortSettings &port : g_ports)
        if (port.InUse && port.Handle == handle) return &port;
    return nullptr;
}

// A slot with default settings for a handle just opened (or first seen).
// Slots of descriptors closed behind our back are taken over.
PortSettings *ClaimSettings(HFILE handle) {
    PortSettings *slot = SettingsFor(handle);
    for (PortSettings &port : g_ports) {
        if (slot != nullptr) break;
        if (!port.InUse || !IsOpenDescriptor(port.Handle)) slot = &port;
    }
    if (slot != nullptr) *slot = DefaultSettings(handle);
    return slot;
}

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

APIRET MapControlError(int error) {
    switch (error) {
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOTTY:
        return ERROR_INVALID_CATEGORY;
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

constexpr int64_t kNsPerMs = 1'000'000;

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Waits until fd is ready for `events` or the deadline passes. Returns the
// poll revents, 0 on time-out, -1 on error (errno set). A caller that comes
// in past its deadline (pre-empted, or a deadline already spent) still gets
// one look without waiting, so bytes that are there are never left behind.
int WaitReady(int fd, short events, int64_t deadlineNs) {
    for (;;) {
        const int64_t remaining = deadlineNs - NowNs();
        int64_t waitMs = remaining <= 0 ? 0 : (remaining + kNsPerMs - 1) / kNsPerMs;
        if (waitMs > INT_MAX) waitMs = INT_MAX;
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, static_cast<int>(waitMs));
        if (ready > 0) return entry.revents;
        if (ready == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

// The moment a read starts to count its time-out for the first byte: when
// everything written before it has left the wire, since the reply to the
// last frame cannot begin earlier. The port's own count of bytes still to
// send is believed where it is later than the model.
int64_t OutputDrained(int fd, const PortSettings *port, int64_t now) {
    if (port == nullptr) return now;
    int64_t drained = now > port->OutputDoneNs ? now : port->OutputDoneNs;
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        const int64_t device = now + queued * CharacterNs(*port);
        if (device > drained) drained = device;
    }
    return drained;
}

speed_t SpeedFor(uint16_t bitsPerSecond, bool *known) {
    for (const Rate &rate : kRates) {
        if (rate.Bits == bitsPerSecond) {
            *known = true;
            return rate.Speed;
        }
    }
    *known = false;
    return B0;
}

APIRET ApplyTermios(int fd, const termios &settings) {
    for (;;) {
        if (tcsetattr(fd, TCSANOW, &settings) == 0) return NO_ERROR;
        if (errno != EINTR) return MapControlError(errno);
    }
}

// tcsetattr succeeds when any part of a change took; a device that cannot
// do a rate or a character format leaves its own instead. Read the settings
// back and count that as a refusal.
APIRET ApplyTermiosChecked(int fd, const termios &settings, tcflag_t cflagBits) {
    const APIRET result = ApplyTermios(fd, settings);
    if (result != NO_ERROR) return result;
    termios applied{};
    if (tcgetattr(fd, &applied) != 0) return MapControlError(errno);
    if ((applied.c_cflag & cflagBits) != (settings.c_cflag & cflagBits) ||
        cfgetospeed(&applied) != cfgetospeed(&settings) ||
        cfgetispeed(&applied) != cfgetispeed(&settings))
        return ERROR_INVALID_PARAMETER;
    return NO_ERROR;
}

APIRET QueryDcb(int fd, const PortSettings &port, DcbPacket *packet) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return MapControlError(errno);
    DcbPacket result{};
    result.WriteTimeout = port.WriteTimeout;
    result.ReadTimeout = port.ReadTimeout;
    result.Flags1 = port.Flags1;
    result.Flags2 = port.Flags2;
    if (settings.c_cflag & CRTSCTS) {
        result.Flags1 |= 0x08; // CTS output handshaking
        result.Flags2 = static_cast<uint8_t>((result.Flags2 & 0x3F) | 0x80); // RTS handshaking
    }
    if (settings.c_iflag & IXON) result.Flags2 |= 0x01;
    if (settings.c_iflag & IXOFF) result.Flags2 |= 0x02;
    result.Flags3 = port.Flags3;
    result.XonChar = settings.c_cc[VSTART];
    result.XoffChar = settings.c_cc[VSTOP];
    *packet = result;
    return NO_ERROR;
}

APIRET SetDcb(int fd, PortSettings *port, const DcbPacket &packet) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return MapControlError(errno);
    // Handshaking on the inputs only: the radio never holds us off, so no
    // CTS/DSR/DCD output handshaking and no software flow control.
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (packet.Flags2 & 0x01) settings.c_iflag |= IXON;
    if (packet.Flags2 & 0x02) settings.c_iflag |= IXOFF;
    const APIRET result = ApplyTermios(fd, settings);
    if (result != NO_ERROR) return result;
    // Assert DTR and RTS where the device has modem-control lines; a
    // pseudo-terminal has none, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIS, &lines);
    port->WriteTimeout = packet.WriteTimeout;
    port->ReadTimeout = packet.ReadTimeout;
    port->Flags1 = packet.Flags1;
    port->Flags2 = packet.Flags2;
    port->Flags3 = packet.Flags3;
    return NO_ERROR;
}

APIRET SetBitRate(int fd, PortSettings *port, uint16_t bitsPerSecond) {
    bool known = false;
    const speed_t speed = SpeedFor(bitsPerSecond, &known);
    if (!known) return ERROR_INVALID_PARAMETER;
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return MapControlError(errno);
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    const APIRET result = ApplyTermiosChecked(fd, settings, 0);
    if (result == NO_ERROR) port->BitsPerSecond = bitsPerSecond;
    return result;
}

APIRET SetLineControl(int fd, PortSettings *port, const LineControlPacket &line) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return MapControlError(errno);
    tcflag_t size = 0;
    switch (line.DataBits) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        size = CS8;
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    settings.c_cflag |= size;
    switch (line.Parity) {
    case 0:
        break;
    case 1:
        settings.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        settings.c_cflag |= PARENB;
        break;
    case 3:
        settings.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 4:
        settings.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    switch (line.StopBits) {
    case 0:
        break;
    case 1: // one and a half stop bits exist only with 5 data bits
        if (line.DataBits != 5) return ERROR_INVALID_PARAMETER;
        settings.c_cflag |= CSTOPB;
        break;
    case 2:
        if (line.DataBits == 5) return ERROR_INVALID_PARAMETER;
        settings.c_cflag |= CSTOPB;
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    const APIRET result =
        ApplyTermiosChecked(fd, settings, CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    if (result != NO_ERROR) return result;
    port->HalfBitsPerChar = HalfBitsPerCharOf(settings.c_cflag);
    if (line.TransmitBreak != 0)
        (void)ioctl(fd, TIOCSBRK);
    else
        (void)ioctl(fd, TIOCCBRK);
    return NO_ERROR;
}

// Written bytes go out one after the other, after those queued before them.
void QueueOnWire(PortSettings *port, uint32_t bytes) {
    if (port == nullptr || bytes == 0) return;
    const int64_t now = NowNs();
    const int64_t start = now > port->OutputDoneNs ? now : port->OutputDoneNs;
    port->OutputDoneNs = start + static_cast<int64_t>(bytes) * CharacterNs(*port);
}

APIRET FlushInput(int fd) {
    for (;;) {
        if (tcflush(fd, TCIFLUSH) == 0) return NO_ERROR;
        if (errno != EINTR) return MapControlError(errno);
    }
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

APIRET DosDevIOCtl(HFILE handle, uint32_t category, uint32_t function, void *parameters,
                   uint32_t parameterLength, uint32_t * /*parameterLengthInOut*/, void *data,
                   uint32_t dataLength, uint32_t * /*dataLengthInOut*/) {
    if (!IsOpenDescriptor(handle)) return ERROR_INVALID_HANDLE;
    const int fd = static_cast<int>(handle);
    if (category == IOCTL_GENERAL) {
        if (function == DEV_FLUSHINPUT) return FlushInput(fd);
        return ERROR_INVALID_PARAMETER;
    }
    if (category != IOCTL_ASYNC) return ERROR_INVALID_CATEGORY;
    // A handle that did not come from DosOpen gets a slot on first use.
    PortSettings *port = SettingsFor(handle);
    if (port == nullptr) port = ClaimSettings(handle);
    if (port == nullptr) return ERROR_TOO_MANY_OPEN_FILES;
    switch (function) {
    case ASYNC_GETDCBINFO: {
        if (data == nullptr || dataLength < sizeof(DcbPacket)) return ERROR_INVALID_PARAMETER;
        DcbPacket packet{};
        const APIRET result = QueryDcb(fd, *port, &packet);
        if (result == NO_ERROR) memcpy(data, &packet, sizeof packet);
        return result;
    }
    case ASYNC_SETDCBINFO: {
        if (parameters == nullptr || parameterLength < sizeof(DcbPacket))
            return ERROR_INVALID_PARAMETER;
        DcbPacket packet{};
        memcpy(&packet, parameters, sizeof packet);
        return SetDcb(fd, port, packet);
    }
    case ASYNC_SETBAUDRATE: {
        if (parameters == nullptr || parameterLength < 2) return ERROR_INVALID_PARAMETER;
        uint16_t bitsPerSecond = 0;
        memcpy(&bitsPerSecond, parameters, sizeof bitsPerSecond);
        return SetBitRate(fd, port, bitsPerSecond);
    }
    case ASYNC_SETLINECTRL: {
        if (parameters == nullptr || parameterLength < sizeof(LineControlPacket))
            return ERROR_INVALID_PARAMETER;
        LineControlPacket line{};
        memcpy(&line, parameters, sizeof line);
        return SetLineControl(fd, port, line);
    }
    default:
        return ERROR_INVALID_PARAMETER;
    }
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
    const int64_t deadline = NowNs() + timeoutNs;
    while (done < length) {
        const ssize_t count = write(fd, bytes + done, length - done);
        if (count > 0) {
            done += static_cast<uint32_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno != EAGAIN) {
            const APIRET result = errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_WRITE_FAULT;
            QueueOnWire(port, done);
            if (written != nullptr) *written = done;
            return result;
        }
        // Output buffer full: wait for room, but never past the write time-out.
        const int ready = WaitReady(fd, POLLOUT, deadline);
        if (ready == 0) break;
        if (ready < 0 || (ready & (POLLERR | POLLNVAL))) {
            QueueOnWire(port, done);
            if (written != nullptr) *written = done;
            return ERROR_WRITE_FAULT;
        }
    }
    QueueOnWire(port, done);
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
    int64_t deadline = OutputDrained(fd, port, NowNs()) + timeoutNs;
    APIRET result = NO_ERROR;
    while (done < length) {
        const int ready = WaitReady(fd, POLLIN, deadline);
        if (ready == 0) break; // time-out: not an error, fewer bytes
        if (ready < 0) {
            result = ERROR_READ_FAULT;
            break;
        }
        const ssize_t count = read(fd, bytes + done, length - done);
        if (count > 0) {
            done += static_cast<uint32_t>(count);
            deadline = NowNs() + timeoutNs;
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
