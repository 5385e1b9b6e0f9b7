/*
 * Turns the copied serial traffic into log lines. WireWatch owns a pipe: the write end's number
 * goes into the environment, the read end is read on the io_context, and each chunk goes to
 * WireDecoder. The decoder cuts chunks into records, builds CAT frames from the written bytes and
 * collects the read bytes as the reply to the last frame. Stop drains what remains in the pipe
 * itself.
 */
#include "tools/kovd/wire_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kovd {
namespace {

// The platform layer's records: 'W' or 'R', the length low byte first.
constexpr std::uint8_t kWritten = 'W';
constexpr std::uint8_t kRead = 'R';
constexpr std::size_t kHeaderSize = 3;
// A long reply (the FT-990's status) is shown this many bytes a line.
constexpr std::size_t kBytesPerLine = 32;

} // namespace

WireDecoder::WireDecoder(wire::CatRadio radio, Sink sink) : radio_(radio), sink_(std::move(sink)) {}

void WireDecoder::Feed(std::span<const std::uint8_t> bytes) {
    record_.insert(record_.end(), bytes.begin(), bytes.end());
    size_t at = 0;
    while (record_.size() - at >= kHeaderSize) {
        const size_t length = record_[at + 1] | (record_[at + 2] << 8);
        // A record with 5 payload bytes takes 3 + 5 = 8; if only 6 have come, they stay in record_
        // until a later Feed completes it.
        if (record_.size() - at < kHeaderSize + length) break;
        const std::span<const std::uint8_t> payload(record_.data() + at + kHeaderSize, length);
        if (record_[at] == kWritten)
            Written(payload);
        else if (record_[at] == kRead)
            Read(payload);
        at += kHeaderSize + length;
    }
    // Erased after the loop, not inside it, because the payload spans point into record_.
    record_.erase(record_.begin(), record_.begin() + static_cast<std::ptrdiff_t>(at));
}

void WireDecoder::Written(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        wire::CatFrame frame{};
        if (!frames_.FeedByte(byte, frame)) continue;
        // The previous reply is closed first, so its leftovers are logged above the new frame and
        // measured against the old expected_.
        Flush();
        sink_("wire -> " + wire::HexBytes(frame) + "  " + wire::DescribeCatFrame(radio_, frame));
        asked_ = wire::DecodeCatFrame(radio_, frame).command;
        expected_ = wire::CatReplySize(radio_, asked_);
    }
}

void WireDecoder::Read(std::span<const std::uint8_t> bytes) {
    reply_.insert(reply_.end(), bytes.begin(), bytes.end());
    // With expected_ at 0, bytes wait in reply_ until the next frame or Stop flushes them.
    if (expected_ != 0 && reply_.size() >= expected_) {
        LogReply(wire::DescribeCatReply(asked_, reply_));
        expected_ = 0;
        asked_ = wire::CatCommand::Unknown;
    }
}

void WireDecoder::Flush() {
    if (reply_.empty()) return;
    if (expected_ != 0)
        LogReply("short reply: " + std::to_string(reply_.size()) + " of " +
                 std::to_string(expected_) + " bytes");
    else
        LogReply(std::to_string(reply_.size()) + (reply_.size() == 1 ? " byte" : " bytes") +
                 " nobody asked for");
    expected_ = 0;
}

void WireDecoder::LogReply(const std::string &words) {
    if (reply_.size() <= kBytesPerLine) {
        sink_("wire <- " + wire::HexBytes(reply_) + "  " + words);
    } else {
        sink_("wire <- " + words + ":");
        // 70 bytes give rows of 32, 32 and 6.
        for (size_t at = 0; at < reply_.size(); at += kBytesPerLine) {
            const size_t count = std::min(kBytesPerLine, reply_.size() - at);
            sink_("wire <-   " + wire::HexBytes({reply_.data() + at, count}));
        }
    }
    reply_.clear();
}

WireWatch::WireWatch(boost::asio::io_context &io, wire::CatRadio radio, WireDecoder::Sink sink)
    : reader_(io), decoder_(radio, std::move(sink)), chunk_(8192) {}

WireWatch::~WireWatch() { Stop(); }

bool WireWatch::Start(std::string *error) {
    int ends[2];
    // Non-blocking, so a full pipe fails a write instead of holding it up.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = std::string("no pipe for the line's copy: ") + std::strerror(errno);
        return false;
    }
    reader_.assign(ends[0]);
    writer_ = ends[1];
    setenv("KOV_WIRE_TAP_FD", std::to_string(writer_).c_str(), 1);
    ReadMore();
    return true;
}

void WireWatch::ReadMore() {
    // Each completion starts the next read, so a single read at a time fills chunk_. An error,
    // such as the cancel in Stop, ends the chain.
    reader_.async_read_some(boost::asio::buffer(chunk_),
                            [this](boost::system::error_code error, size_t count) {
                                if (error) return;
                                decoder_.Feed({chunk_.data(), count});
                                ReadMore();
                            });
}

void WireWatch::Stop() {
    // writer_ is negative before Start and after a first Stop, so the destructor's call then does
    // nothing.
    if (writer_ < 0) return;
    unsetenv("KOV_WIRE_TAP_FD");
    close(writer_);
    writer_ = -1;
    // What the last calls left in the pipe.
    for (;;) {
        const ssize_t count = read(reader_.native_handle(), chunk_.data(), chunk_.size());
        if (count <= 0) break;
        decoder_.Feed({chunk_.data(), static_cast<size_t>(count)});
    }
    decoder_.Flush();
    boost::system::error_code ignored;
    reader_.cancel(ignored);
    reader_.close(ignored);
}

} // namespace kovd
