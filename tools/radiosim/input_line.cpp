/*
 * Queues the driver's bytes with their read times and works out when five of them have crossed the
 * line, so that TakeFrame() can hand them over as one frame.
 */
#include "tools/radiosim/input_line.h"

#include "tools/radiosim/line.h"

#include <algorithm>

namespace radiosim {

void InputLine::Push(std::span<const Byte> bytes, Nanos readTime) {
    for (const Byte byte : bytes)
        bytes_.push_back({byte, readTime});
}

std::optional<Nanos> InputLine::NextFrameDue() const {
    if (bytes_.size() < kFrameSize) return std::nullopt;
    Nanos crossed = free_;
    // A byte starts at the later of its read time and the previous byte's crossing.
    for (std::size_t i = 0; i < kFrameSize; ++i)
        crossed = std::max(crossed, bytes_[i].readTime) + WireTime(1);
    return crossed;
}

Frame InputLine::TakeFrame(Nanos now) {
    const std::optional<Nanos> due = NextFrameDue();
    Frame frame{};
    if (!due) return frame; // no whole frame: nothing is taken
    for (Byte &byte : frame) {
        byte = bytes_.front().byte;
        bytes_.pop_front();
    }
    free_ = std::max(now, *due);
    return frame;
}

} // namespace radiosim
