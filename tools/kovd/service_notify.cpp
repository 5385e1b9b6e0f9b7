// The notification datagram: a few lines instead of a library, so that
// kovd needs nothing of systemd to build or to run without it.
#include "tools/kovd/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace kovd {

namespace {

// The socket's address, or false when the name cannot be one.
bool AddressOf(const std::string &name, sockaddr_un *address, socklen_t *length) {
    if (name.empty() || (name[0] != '/' && name[0] != '@')) return false;
    if (name.size() >= sizeof address->sun_path) return false;
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, name.data(), name.size());
    // An abstract name starts with a zero byte and has no terminator.
    const bool abstract = name[0] == '@';
    if (abstract) address->sun_path[0] = '\0';
    *length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
    return true;
}

} // namespace

std::string NotifyServiceManager(const std::string &state) {
    const char *variable = std::getenv("NOTIFY_SOCKET");
    if (variable == nullptr || *variable == '\0') return {};
    const std::string name(variable);
    sockaddr_un address{};
    socklen_t length = 0;
    if (!AddressOf(name, &address, &length))
        return "NOTIFY_SOCKET=" + name + " is not a socket kovd can reach";
    const int socketFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0) return std::string("cannot make a socket: ") + std::strerror(errno);
    sockaddr *target = static_cast<sockaddr *>(static_cast<void *>(&address));
    // Never waits: a manager that reads nothing must not hold up kovd's loop.
    const ssize_t sent =
        sendto(socketFd, state.data(), state.size(), MSG_NOSIGNAL | MSG_DONTWAIT, target, length);
    const int sendError = errno;
    close(socketFd);
    if (sent < 0)
        return "cannot tell the service manager " + state + ": " + std::strerror(sendError);
    return {};
}

} // namespace kovd
