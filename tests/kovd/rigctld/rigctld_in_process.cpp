#include "tests/kovd/rigctld/rigctld_in_process.h"

#include <array>

#include <boost/asio/write.hpp>

#include "tools/hostlib/smeter_scale.h"

namespace kovdtest {

namespace asio = boost::asio;
using asio::ip::tcp;

RigctldInProcess::~RigctldInProcess() {
    if (server_) server_->Stop();
    loop_.Stop();
}

::testing::AssertionResult RigctldInProcess::Open(std::unique_ptr<fake::FakeDriver> driver) {
    kovd::ServiceOptions options;
    options.device = kFakeDevice;
    options.readingToDb = [scale = hostlib::SMeterScale()](float reading) {
        return scale.Db(reading);
    };
    if (::testing::AssertionResult opened = loop_.Open(std::move(driver), options); !opened)
        return opened;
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

bool LoopClient::WaitClosed(std::chrono::milliseconds limit) {
    return loop_.RunUntil(
        [&] {
            Read();
            return received_->closed;
        },
        limit);
}

} // namespace kovdtest
