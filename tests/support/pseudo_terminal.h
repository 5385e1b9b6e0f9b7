// A pseudo-terminal standing in for a COM port with a radio on it: the
// driver opens the slave side by path (through KOV_COM<n>), the test plays
// the radio on the master side.
#ifndef KOV_TESTS_SUPPORT_PSEUDO_TERMINAL_H
#define KOV_TESTS_SUPPORT_PSEUDO_TERMINAL_H

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

class PseudoTerminal {
public:
    PseudoTerminal() {
        char name[128] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        path_ = name;
        // Keep a slave side open ourselves, so the line does not hang up
        // when the driver closes its handle before we read what it wrote.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal() {
        CloseMaster();
        if (slave_ >= 0) close(slave_);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool Ok() const { return master_ >= 0 && slave_ >= 0; }
    const std::string &SlavePath() const { return path_; }
    int Slave() const { return slave_; }
    int Master() const { return master_; }

    // Points KOV_COM<port> at the slave side.
    void BindTo(int port) const {
        setenv(("KOV_COM" + std::to_string(port)).c_str(), path_.c_str(), 1);
    }

    bool Send(const std::vector<uint8_t> &bytes) const {
        return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // What the driver wrote: up to `count` bytes, waiting at most `limit`
    // for them (a bound against hanging, not a timing check).
    std::vector<uint8_t> Receive(size_t count,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
        std::vector<uint8_t> bytes;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (bytes.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd entry{master_, POLLIN, 0};
            if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
            uint8_t chunk[256];
            const size_t want =
                count - bytes.size() < sizeof chunk ? count - bytes.size() : sizeof chunk;
            const ssize_t got = read(master_, chunk, want);
            if (got <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }

    // Everything the driver wrote until the line has been quiet for a
    // while (the pseudo-terminal hands bytes over asynchronously).
    std::vector<uint8_t>
    ReceiveUntilQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(200)) const {
        std::vector<uint8_t> bytes;
        for (;;) {
            pollfd entry{master_, POLLIN, 0};
            if (poll(&entry, 1, static_cast<int>(quiet.count())) <= 0) break;
            uint8_t chunk[256];
            const ssize_t got = read(master_, chunk, sizeof chunk);
            if (got <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }

    void CloseMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

#endif
