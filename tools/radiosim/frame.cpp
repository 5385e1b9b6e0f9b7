/*
 * Writes bytes as hex text and cuts a byte stream into frames by counting. A partial frame stays
 * in the assembler between calls, so one split over two reads still comes out whole.
 */
#include "tools/radiosim/frame.h"

namespace radiosim {

std::string HexBytes(std::span<const Byte> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (Byte b : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

bool FrameAssembler::FeedByte(Byte byte, Frame &completed) {
    // filled_ stays below kFrameSize between calls, which keeps this index in range.
    partial_[filled_++] = byte;
    if (filled_ < kFrameSize) return false;
    completed = partial_;
    filled_ = 0;
    return true;
}

std::vector<Frame> FrameAssembler::Feed(std::span<const Byte> bytes) {
    std::vector<Frame> frames;
    Frame frame{};
    for (Byte b : bytes)
        if (FeedByte(b, frame)) frames.push_back(frame);
    return frames;
}

} // namespace radiosim
