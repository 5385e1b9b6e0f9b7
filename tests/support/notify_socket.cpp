/*
 * Binds a datagram socket to an abstract name and hands out one message per call of Next. fd_ is
 * set only once bind has succeeded, so Made() means a child can reach the name.
 */
#include "tests/support/notify_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace testsupport {

namespace {

std::atomic<int> made{0};

} // namespace

NotifySocket::NotifySocket() {
    // The process id keeps test programs apart, the counter the sockets within one.
    name_ = "@kov-notify-" + std::to_string(getpid()) + "-" + std::to_string(made++);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name_.data(), name_.size());
    address.sun_path[0] = '\0'; // abstract
    // An abstract name is as long as the length says, so trailing zero bytes of sun_path would
    // become part of it.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name_.size());
    if (bind(fd, static_cast<sockaddr *>(static_cast<void *>(&address)), length) != 0) {
        close(fd);
        return;
    }
    fd_ = fd;
}

NotifySocket::~NotifySocket() {
    if (fd_ >= 0) close(fd_);
}

std::string NotifySocket::Next(std::chrono::milliseconds limit) {
    if (fd_ < 0) return {};
    pollfd waiting{fd_, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&waiting, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return {};
    char message[4096];
    const ssize_t count = recv(fd_, message, sizeof message, 0);
    if (count <= 0) return {};
    return std::string(message, static_cast<size_t>(count));
}

} // namespace testsupport
