// kovd's watch of the serial line (-vvv): the platform layer copies every
// read and write of the port to a pipe named in KOV_WIRE_TAP_FD; kovd reads
// it on its loop and logs each frame to the radio and each reply from it,
// in hex and in words (the CAT frame table of tools/wire). The line never waits for
// the log: what the pipe cannot take at once is dropped.
#ifndef KOVD_WIRE_WATCH_H
#define KOVD_WIRE_WATCH_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include "tools/wire/cat_frames.h"

namespace kovd {

// The tap's records (direction, length, bytes) to log lines.
class WireDecoder {
public:
    using Sink = std::function<void(const std::string &)>;
    WireDecoder(wire::CatRadio radio, Sink sink);

    // Bytes as they come from the pipe, cut anywhere.
    void Feed(std::span<const std::uint8_t> bytes);
    // Says what is left of a reply that did not come whole.
    void Flush();

private:
    void Written(std::span<const std::uint8_t> bytes);
    void Read(std::span<const std::uint8_t> bytes);
    void LogReply(const std::string &words);

    wire::CatRadio radio_;
    Sink sink_;
    std::vector<std::uint8_t> record_; // a record not yet whole
    wire::CatFrameAssembler frames_;
    wire::CatCommand asked_ = wire::CatCommand::Unknown;
    std::size_t expected_ = 0; // bytes of the reply to `asked_`
    std::vector<std::uint8_t> reply_;
};

class WireWatch {
public:
    WireWatch(boost::asio::io_context &io, wire::CatRadio radio, WireDecoder::Sink sink);
    ~WireWatch();
    WireWatch(const WireWatch &) = delete;
    WireWatch &operator=(const WireWatch &) = delete;

    // Makes the pipe and names it to the platform layer; false (with the
    // reason) when it cannot.
    bool Start(std::string *error);
    // Once nothing calls the driver any more: logs what is left in the pipe,
    // then takes the name back and closes it.
    void Stop();

private:
    void ReadMore();

    boost::asio::posix::stream_descriptor reader_;
    int writer_ = -1;
    WireDecoder decoder_;
    std::vector<std::uint8_t> chunk_;
};

} // namespace kovd

#endif
