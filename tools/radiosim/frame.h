// CAT frames as they come off the line: five bytes P1 P2 P3 P4 Opcode, no
// framing bytes, so the only way to find a frame is to count bytes. The
// frames themselves are the wire's (tools/wire/cat_frames.h), shared with kovd.
#ifndef RADIOSIM_FRAME_H
#define RADIOSIM_FRAME_H

#include <cstddef>
#include <cstdint>

#include "tools/wire/cat_frames.h"

namespace radiosim {

using Byte = std::uint8_t;
constexpr std::size_t kFrameSize = wire::kCatFrameSize;
using Frame = wire::CatFrame;

// Indexes into a Frame, in wire order.
enum FrameByte : std::size_t { P1 = 0, P2 = 1, P3 = 2, P4 = 3, Opcode = 4 };

// "00 95 41 01 0A"
using wire::HexBytes;

// Collects bytes into frames across arbitrary read boundaries.
using FrameAssembler = wire::CatFrameAssembler;

} // namespace radiosim

#endif
