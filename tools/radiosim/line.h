// The serial line between driver and radio: how fast bytes travel, and what
// a realistic or a hostile line does to the radio's replies.
#ifndef RADIOSIM_LINE_H
#define RADIOSIM_LINE_H

#include "tools/radiosim/radio.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace radiosim {

// 4800 bit/s, one start bit, eight data bits, two stop bits.
constexpr std::int64_t kBitsPerSecond = 4800;
constexpr std::int64_t kBitsPerByte = 11;

// Time that this many bytes take on the wire, exact to the nanosecond.
constexpr Nanos WireTime(std::size_t bytes) {
    return Nanos(static_cast<std::int64_t>(bytes) * kBitsPerByte * 1'000'000'000 / kBitsPerSecond);
}

struct LineOptions {
    bool paced = false;                  // the radio's bytes travel at the wire speed
    bool pacedInput = false;             // so do the driver's bytes towards the radio
    Nanos replyDelay{0};                 // from a request's arrival to the start of its reply
    unsigned dropFirst = 0;              // the first N requests get no reply
    unsigned dropEvery = 0;              // every Nth request gets no reply (0 = none)
    double dropChance = 0.0;             // each request's reply is lost with this probability
    std::optional<std::size_t> cutReply; // only the first N bytes of a reply go out
    bool silent = false;                 // no reply at all
    unsigned noiseBytes = 0;             // random bytes before every reply
    std::uint64_t randomSeed = 1;
    // Faults aimed at one reply, keyed by its number: the Nth request that
    // the radio answers, counted from 1 as the requests come.
    std::map<unsigned, Nanos> lateReplies;        // it starts this much later
    std::map<unsigned, std::size_t> shortReplies; // only its first bytes go out
    std::set<unsigned> lostReplies;               // it is not sent at all
    // Random bytes sent unasked right after that reply; under 0, when the
    // first frame arrives (a radio that babbles as the port opens).
    std::map<unsigned, unsigned> noiseBursts;
};

// What goes on the wire for one reply.
struct Transmission {
    std::vector<Byte> bytes; // noise first, then the reply bytes, then stray bytes
    std::size_t noiseBytes = 0;
    std::size_t strayBytes = 0; // unasked bytes after the reply
    Nanos extraDelay{0};        // this reply alone starts this much later
    Nanos pauseBetweenReplyBytes{0};
    // Trace words for when the last byte is out: "status request, 1493 bytes sent".
    std::string summary;
};

// Applies the drop, cut, silence and noise options to replies, in request order.
class LineShaper {
public:
    explicit LineShaper(const LineOptions &options)
        : options_(options), random_(options.randomSeed) {}
    Transmission Shape(const Reply &reply);
    // The bytes a radio sends as the first frame arrives; empty for none.
    Transmission AtFirstFrame();

private:
    std::optional<std::string> DropReason();
    std::vector<Byte> RandomBytes(unsigned count);

    LineOptions options_;
    std::mt19937_64 random_;
    unsigned requests_ = 0;
};

// Due times of the radio's bytes, in time since start. Unpaced, a byte is
// due as soon as the radio has it; paced, the line carries one byte at a
// time, and a byte is due when its last stop bit has gone out. A reply starts
// once its request has taken effect (InputLine times the driver's bytes on a
// paced input line), so requests queued behind a burst of frames are
// answered later than the driver's read time-out may allow.
class LineTimer {
public:
    explicit LineTimer(const LineOptions &options)
        : paced_(options.paced), replyDelay_(options.replyDelay) {}

    // Due times of the bytes of a transmission answering a request that
    // took effect at requestTaken; replies follow each other on the line.
    std::vector<Nanos> Schedule(Nanos requestTaken, const Transmission &transmission);

private:
    bool paced_;
    Nanos replyDelay_;
    Nanos outputFree_{0};
};

} // namespace radiosim

#endif
