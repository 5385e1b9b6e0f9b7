/*
 * Runs kovd's rigctld server inside the test process over a fake driver, with clients that talk to
 * it through real loopback sockets. Server and clients share one io context, so a client waits for
 * a reply by running the loop, not by a blocking read. Reads gather in a buffer from which
 * ReadUntil and ReadLines cut what was asked for, leaving the rest for the next call. Open must
 * have succeeded before a LoopClient is made, since its constructor connects to the server's
 * endpoint.
 */
#include "tests/kovd/rigctld/rigctld_in_process.h"

#include <algorithm>
#include <array>

#include <boost/asio/write.hpp>

#include "tools/hostlib/smeter_scale.h"

namespace kovdtest {

namespace asio = boost::asio;
using asio::ip::tcp;

// server_ is null when Open was not called or failed. The server stops first, while the loop it
// runs on is still there.
RigctldInProcess::~RigctldInProcess() {
    if (server_) server_->Stop();
    loop_.Stop();
}

kovd::ServiceOptions RigctldInProcess::Options() {
    kovd::ServiceOptions options;
    options.device = kFakeDevice;
    options.readingToDb = [scale = hostlib::SMeterScale()](float reading) {
        return scale.Db(reading);
    };
    return options;
}

::testing::AssertionResult RigctldInProcess::Open(std::unique_ptr<fake::FakeDriver> driver,
                                                  kovd::ServiceOptions options) {
    if (::testing::AssertionResult opened = loop_.Open(std::move(driver), options); !opened)
        return opened;
    // Port 0 lets the system pick a free port, so tests running side by side do not collide;
    // clients learn it from Endpoint().
    server_ = std::make_unique<kovd::rigctld::Server>(
        loop_.Io(), loop_.Service(), tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    server_->Start();
    return ::testing::AssertionSuccess();
}

LoopClient::LoopClient(RigctldInProcess &door) : loop_(door.Loop()), socket_(loop_.Io()) {
    boost::system::error_code error;
    // The listening socket takes the connection before the door accepts it.
    socket_.connect(door.Endpoint(), error);
    connected_ = !error;
}

bool LoopClient::Send(const std::string &bytes) {
    boost::system::error_code error;
    asio::write(socket_, asio::buffer(bytes), error);
    return !error;
}

// Starts at most one read at a time, so the waiting loops may call it at every turn. The handler
// shares ownership of the chunk, which must outlive this call, and does not touch the client
// itself. Any error, end of file included, counts as closed.
void LoopClient::Read() {
    if (received_->reading || received_->closed) return;
    received_->reading = true;
    auto chunk = std::make_shared<std::array<char, 8192>>();
    socket_.async_read_some(
        asio::buffer(*chunk),
        [chunk, received = received_](boost::system::error_code error, size_t count) {
            received->reading = false;
            received->pending.append(chunk->data(), count);
            if (error) received->closed = true;
        });
}

// Returns the text before `end` and drops `end` itself. If the limit passes or the connection
// closes first, all that has come is returned and the buffer emptied.
std::string LoopClient::ReadUntil(const std::string &end, std::chrono::milliseconds limit) {
    std::string &pending = received_->pending;
    loop_.RunUntil(
        [&] {
            if (pending.find(end) != std::string::npos || received_->closed) return true;
            Read();
            return false;
        },
        limit);
    const size_t found = pending.find(end);
    if (found == std::string::npos) return std::exchange(pending, {});
    std::string before = pending.substr(0, found);
    pending.erase(0, found + end.size());
    return before;
}

std::string LoopClient::ReadLines(int lines, std::chrono::milliseconds limit) {
    std::string &pending = received_->pending;
    // Where the lines asked for end; npos while they have not all come.
    auto end = [&] {
        // For two lines of "USB\n2400\nRPRT" `at` goes from 0 to 4 to 9: nine characters are
        // returned, newlines included, and "RPRT" stays pending.
        size_t at = 0;
        for (int i = 0; i < lines; ++i) {
            const size_t newline = pending.find('\n', at);
            if (newline == std::string::npos) return std::string::npos;
            at = newline + 1;
        }
        return at;
    };
    loop_.RunUntil(
        [&] {
            if (end() != std::string::npos || received_->closed) return true;
            Read();
            return false;
        },
        limit);
    const size_t at = std::min(end(), pending.size());
    std::string text = pending.substr(0, at);
    pending.erase(0, at);
    return text;
}

// `lines` must fit the command's reply: a line not asked for stays pending and would head the next
// answer.
std::string LoopClient::Ask(const std::string &line, int lines) {
    if (!Send(line + "\n")) return "<send failed>";
    return ReadLines(lines);
}

bool LoopClient::WaitClosed(std::chrono::milliseconds limit) {
    return loop_.RunUntil(
        [&] {
            // A close shows only as the error of a read, so one is kept going; text that arrives
            // meanwhile stays pending.
            Read();
            return received_->closed;
        },
        limit);
}

} // namespace kovdtest
