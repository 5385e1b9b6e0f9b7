// A datagram socket standing in for the service manager's NOTIFY_SOCKET:
// a child told its name sends its state there ("READY=1", "STOPPING=1").
#ifndef KOV_TESTS_SUPPORT_NOTIFY_SOCKET_H
#define KOV_TESTS_SUPPORT_NOTIFY_SOCKET_H

#include <chrono>
#include <string>

namespace testsupport {

class NotifySocket {
public:
    // Binds an abstract name of its own.
    NotifySocket();
    ~NotifySocket();
    NotifySocket(const NotifySocket &) = delete;
    NotifySocket &operator=(const NotifySocket &) = delete;

    bool Made() const { return fd_ >= 0; }
    // "NOTIFY_SOCKET=@<name>", for a child's environment.
    std::string Environment() const { return "NOTIFY_SOCKET=" + name_; }
    // The next message; "" when none comes within limit.
    std::string Next(std::chrono::milliseconds limit);

private:
    int fd_ = -1;
    std::string name_;
};

} // namespace testsupport

#endif
