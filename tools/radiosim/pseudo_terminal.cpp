#include "tools/radiosim/pseudo_terminal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace radiosim {

namespace {

std::string ErrnoText() { return std::strerror(errno); }

std::string FirstLineOf(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The --link a running process was started with, absolute from its own
// working directory; empty when it has none.
std::filesystem::path LinkOf(const std::filesystem::path &process) {
    std::ifstream in(process / "cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');)
        args.push_back(arg);
    std::string link;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--link" && i + 1 < args.size()) link = args[i + 1];
        if (args[i].rfind("--link=", 0) == 0) link = args[i].substr(7);
    }
    if (link.empty()) return {};
    std::error_code error;
    const std::filesystem::path path(link);
    if (path.is_absolute()) return path.lexically_normal();
    return (std::filesystem::read_symlink(process / "cwd", error) / path).lexically_normal();
}

// The running radiosim that serves device through link, or 0: the owner of
// the link. A simulator that merely holds a device of the same name (the
// system reuses pseudo-terminal numbers) does not own a link it never made.
pid_t SimulatorHolding(const std::string &device, const std::string &link) {
    namespace fs = std::filesystem;
    const std::string ownName = FirstLineOf("/proc/self/comm");
    const fs::path ownLink = fs::absolute(link).lexically_normal();
    std::error_code error;
    for (const fs::directory_entry &process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == getpid() || FirstLineOf(process.path() / "comm") != ownName) continue;
        if (LinkOf(process.path()) != ownLink) continue;
        std::error_code fdError;
        for (const fs::directory_entry &fd : fs::directory_iterator(process.path() / "fd", fdError))
            if (fs::read_symlink(fd.path(), fdError) == device) return pid;
    }
    return 0;
}

} // namespace

PseudoTerminal::~PseudoTerminal() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

std::string PseudoTerminal::Open() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return "cannot create a pseudo-terminal: " + ErrnoText();
    if (grantpt(master_) != 0 || unlockpt(master_) != 0)
        return "cannot unlock the pseudo-terminal: " + ErrnoText();
    char path[256];
    if (ptsname_r(master_, path, sizeof path) != 0)
        return "cannot name the pseudo-terminal: " + ErrnoText();
    devicePath_ = path;
    slave_ = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return "cannot open " + devicePath_ + ": " + ErrnoText();
    termios settings{};
    if (tcgetattr(slave_, &settings) != 0)
        return "cannot read the terminal settings: " + ErrnoText();
    // Raw: no echo, no line editing, no byte translation in either direction.
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&settings, B4800);
    cfsetospeed(&settings, B4800);
    if (tcsetattr(slave_, TCSANOW, &settings) != 0)
        return "cannot set the terminal to raw mode: " + ErrnoText();
    const int flags = fcntl(master_, F_GETFL);
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0)
        return "cannot make the pseudo-terminal non-blocking: " + ErrnoText();
    return {};
}

void PseudoTerminal::HangUp() {
    close(master_);
    master_ = -1;
}

DeviceLink::~DeviceLink() {
    if (path_.empty()) return;
    // Only our own link: another simulator may have taken the name since.
    char target[PATH_MAX];
    const ssize_t length = readlink(path_.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == device_)
        unlink(path_.c_str());
}

std::string DeviceLink::Create(const std::string &path, const std::string &device) {
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode))
        return "--link " + path + ": a file that is not a symbolic link is in the way";
    // A link left by a simulator that has gone is replaced; one in use is not.
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(path, error);
    if (const pid_t owner = error ? 0 : SimulatorHolding(target, path); owner != 0)
        return "--link " + path + ": another radiosim (pid " + std::to_string(owner) + ") serves " +
               target + " through it";
    // A new link under a temporary name, renamed over any old one.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    std::remove(temporary.c_str());
    if (symlink(device.c_str(), temporary.c_str()) != 0)
        return "--link " + path + ": cannot create a symbolic link: " + ErrnoText();
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = ErrnoText();
        std::remove(temporary.c_str());
        return "--link " + path + ": cannot create a symbolic link: " + reason;
    }
    path_ = path;
    device_ = device;
    return {};
}

} // namespace radiosim
