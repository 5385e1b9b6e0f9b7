/*
 * Connects to a loopback port, sends bytes and hands back replies cut at line ends, at a marker or
 * at the close. The reading methods share pending_: what arrives beyond the part asked for stays
 * there and is the first thing the next read returns. They wait in slices of 50 ms, so the
 * deadline is looked at again even when nothing comes. WaitClosed stands apart, as it throws away
 * what it reads.
 */
#include "tests/support/line_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

LineClient::LineClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd_);
        // Back to -1, so that Connected() is false and the destructor does not close the
        // descriptor a second time.
        fd_ = -1;
        return;
    }
    // Each line goes out as it is sent, as an interactive client's would.
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

LineClient::~LineClient() {
    if (fd_ >= 0) close(fd_);
}

bool LineClient::Send(const std::string &bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take just a part, so the loop goes on from where it stopped. MSG_NOSIGNAL turns
        // a closed peer into an error return; without it SIGPIPE could end the whole test program.
        const ssize_t count = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return false;
        sent += static_cast<size_t>(count);
    }
    return true;
}

std::string LineClient::ReadLines(int lines, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    const auto complete = [&] {
        // Lines left over from an earlier call count too, so the loop may not read at all.
        return std::count(pending_.begin(), pending_.end(), '\n') >= lines;
    };
    while (!complete() && Clock::now() < end) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        char buffer[8192];
        const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        pending_.append(buffer, static_cast<size_t>(count));
    }
    // Hand back exactly the lines asked for; keep the rest.
    size_t at = 0;
    // With "A\nB\nC" pending and two lines wanted, at moves to 2, then 4: "A\nB\n" is returned and
    // "C" stays. With three wanted, the third newline is missing and all five characters go out.
    for (int i = 0; i < lines; ++i) {
        const size_t newline = pending_.find('\n', at);
        if (newline == std::string::npos) {
            at = pending_.size();
            break;
        }
        at = newline + 1;
    }
    std::string text = pending_.substr(0, at);
    pending_.erase(0, at);
    return text;
}

std::string LineClient::ReadUntil(const std::string &end, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    size_t found = pending_.find(end);
    while (found == std::string::npos && Clock::now() < deadline) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        char buffer[8192];
        const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        pending_.append(buffer, static_cast<size_t>(count));
        // The whole buffer is searched again because the marker may be split between two reads.
        found = pending_.find(end);
    }
    if (found == std::string::npos) return std::exchange(pending_, {});
    std::string before = pending_.substr(0, found);
    // The marker is dropped with the text before it: "ab--cd" read until "--" returns "ab" and
    // leaves "cd".
    pending_.erase(0, found + end.size());
    return before;
}

std::string LineClient::ReadToClose(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        char buffer[8192];
        const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        pending_.append(buffer, static_cast<size_t>(count));
    }
    return std::exchange(pending_, {});
}

std::string LineClient::Ask(const std::string &line, int lines) {
    if (!Send(line + "\n")) return "<send failed>";
    // Lines still pending from an earlier reply come back first, so each reply must be read in
    // full before the next question.
    return ReadLines(lines);
}

bool LineClient::WaitClosed(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        char buffer[4096];
        const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
        // A reset counts as closed: the peer may close with our bytes unread, and TCP then resets
        // the connection.
        if (count == 0 || (count < 0 && errno == ECONNRESET)) return true;
    }
    return false;
}

} // namespace testsupport
