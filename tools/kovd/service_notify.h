// Tells the service manager how kovd stands ("READY=1", "STOPPING=1") by
// the datagram protocol sd_notify(3) documents: one datagram to the AF_UNIX
// socket that NOTIFY_SOCKET names, a leading '@' naming an abstract one.
#ifndef KOVD_SERVICE_NOTIFY_H
#define KOVD_SERVICE_NOTIFY_H

#include <string>

namespace kovd {

// Sends `state`; "" when sent or when no manager listens (NOTIFY_SOCKET
// unset), else why it could not be sent.
std::string NotifyServiceManager(const std::string &state);

} // namespace kovd

#endif
