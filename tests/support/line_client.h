// A TCP client on loopback that speaks in lines, as rigctld clients do:
// bytes out, whole lines back, every wait bounded.
#ifndef KOV_TESTS_SUPPORT_LINE_CLIENT_H
#define KOV_TESTS_SUPPORT_LINE_CLIENT_H

#include <chrono>
#include <string>

namespace testsupport {

class LineClient {
public:
    // Connects to 127.0.0.1:port; Connected() tells whether it could.
    explicit LineClient(int port);
    ~LineClient();
    LineClient(const LineClient &) = delete;
    LineClient &operator=(const LineClient &) = delete;

    bool Connected() const { return fd_ >= 0; }
    // Sends the bytes as they are; false when the connection refused them.
    bool Send(const std::string &bytes);
    // Reads until `lines` newlines have come (or the server closed, or limit
    // passed); returns exactly those lines, or what came short of them.
    std::string ReadLines(int lines, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Reads until what came ends with `end` (or the limit passed); returns
    // what came before `end`, without it, or what came when the limit
    // passed first.
    std::string ReadUntil(const std::string &end,
                          std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Everything until the server closes the connection (or limit passes).
    std::string ReadToClose(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Sends one line and reads `lines` lines of reply.
    std::string Ask(const std::string &line, int lines = 1);
    // True when the server closes the connection within the limit.
    bool WaitClosed(std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    int fd_ = -1;
    std::string pending_; // read past the lines handed back
};

} // namespace testsupport

#endif
