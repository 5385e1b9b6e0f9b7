// Tells the service manager how kovd stands ("READY=1", "STATUS=...",
// "STOPPING=1") by
// the datagram protocol sd_notify(3) documents: one datagram to the AF_UNIX
// socket that NOTIFY_SOCKET names, a leading '@' naming an abstract one.
#ifndef KOVD_SERVICE_NOTIFY_H
#define KOVD_SERVICE_NOTIFY_H

#include <string>

namespace kovd {

// Sends `state`, without waiting; "" when sent or when no manager listens
// (NOTIFY_SOCKET unset), else why it could not be sent (a manager whose
// queue is full among them: the message is then dropped).
std::string NotifyServiceManager(const std::string &state);

} // namespace kovd

#endif
