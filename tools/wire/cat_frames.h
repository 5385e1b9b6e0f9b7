// The CAT frames of the two radios, one table for every reader of the
// line: for each radio and opcode, what the frame asks and how its four
// parameter bytes read; and what the radio sends back. radiosim reads the
// frames with it as the radio does; kovd reads the line's copy with it
// (-vvv). Nothing here comes from the drivers: it is the radios' side of
// the wire, so that the drivers' mistakes show against it.
#ifndef KOV_WIRE_CAT_FRAMES_H
#define KOV_WIRE_CAT_FRAMES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace wire {

// Five bytes P1 P2 P3 P4 Opcode, no framing bytes.
constexpr std::size_t kCatFrameSize = 5;
using CatFrame = std::array<std::uint8_t, kCatFrameSize>;

enum class CatRadio { Ft990, Ft736r };

enum class CatCommand {
    Opening,       // the first opening frame
    OpeningSecond, // FT-990 opcode 04, FT-736R opcode 88
    Pacing,        // FT-990: steps of pause between status bytes
    Closing,
    SetFrequency,    // value: Hz
    SetMode,         // value: the radio's mode number
    SetFilter,       // value: the FT-990's filter number
    ClarifierChange, // value: the change in Hz
    MemoryWrite,     // value: the channel
    StatusRequest,
    SMeterRequest,
    Unknown,
};

struct CatRequest {
    CatCommand command = CatCommand::Unknown;
    std::int64_t value = 0;
};

// The frame as the radio takes it; Unknown for one it does not.
CatRequest DecodeCatFrame(CatRadio radio, const CatFrame &frame);

// The frame in words, from its bytes alone: "set frequency 7.074000 MHz",
// "clarifier change -50 Hz", "unknown frame 01 02 03 04 05".
std::string DescribeCatFrame(CatRadio radio, const CatFrame &frame);

// How many bytes the radio answers the request with; 0 for none.
std::size_t CatReplySize(CatRadio radio, CatCommand request);
// A whole reply in words: "S-meter reading 100", "status, 1493 bytes".
std::string DescribeCatReply(CatCommand request, std::span<const std::uint8_t> reply);

// The FT-990's status reply: five bytes, then 93 blocks of 16.
constexpr std::size_t kFt990StatusReplySize = 5 + 93 * 16;
// The S-meter reply of both radios; the reading is its fourth byte.
constexpr std::size_t kSMeterReplySize = 5;

// Collects bytes into frames across arbitrary read boundaries.
class CatFrameAssembler {
public:
    // The frames these bytes complete, in order; a trailing partial frame
    // waits for the next call.
    std::vector<CatFrame> Feed(std::span<const std::uint8_t> bytes);
    // True when this byte completes a frame, which is then in `completed`.
    bool FeedByte(std::uint8_t byte, CatFrame &completed);
    std::size_t PendingBytes() const { return filled_; }

private:
    CatFrame partial_{};
    std::size_t filled_ = 0;
};

// "14.195000 MHz"
std::string FormatMegahertz(std::int64_t hertz);
// "00 95 41 01 0A"
std::string HexBytes(std::span<const std::uint8_t> bytes);

} // namespace wire

#endif
