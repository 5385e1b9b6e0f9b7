// CAT frames as they come off the line: five bytes P1 P2 P3 P4 Opcode, no
// framing bytes, so the only way to find a frame is to count bytes.
#ifndef RADIOSIM_FRAME_H
#define RADIOSIM_FRAME_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace radiosim {

using Byte = std::uint8_t;
constexpr std::size_t kFrameSize = 5;
using Frame = std::array<Byte, kFrameSize>;

// Indexes into a Frame, in wire order.
enum FrameByte : std::size_t { P1 = 0, P2 = 1, P3 = 2, P4 = 3, Opcode = 4 };

// "00 95 41 01 0A"
std::string HexBytes(std::span<const Byte> bytes);

// Collects bytes into frames across arbitrary read boundaries.
class FrameAssembler {
public:
    // Returns the frames that these bytes complete, in order; a trailing
    // partial frame waits for the next call.
    std::vector<Frame> Feed(std::span<const Byte> bytes);
    // Returns the frame that this byte completes, if any.
    bool FeedByte(Byte byte, Frame &completed);
    std::size_t PendingBytes() const { return filled_; }

private:
    Frame partial_{};
    std::size_t filled_ = 0;
};

} // namespace radiosim

#endif
