/*
 * Turns the five-byte frames sent to either radio into a command with a value, and frames and
 * replies into words for people. An assembler cuts the byte stream into frames, carrying an
 * unfinished one over between calls. Decoding looks up radio and opcode in one table, whose row
 * names the command and the function that checks and reads the parameter bytes. The descriptions
 * are built on that decoding, so a frame is worded as a command only if its parameters passed the
 * check.
 */
#include "tools/wire/cat_frames.h"

#include <fmt/format.h>

namespace wire {
namespace {

using Byte = std::uint8_t;
enum FrameByte : std::size_t { P1 = 0, P2 = 1, P3 = 2, P4 = 3, Opcode = 4 };

// Both ends are included: P1 to P3 checks three bytes.
bool Zeros(const CatFrame &frame, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i <= last; ++i)
        if (frame[i] != 0) return false;
    return true;
}

// Must hold before FromBcd is used: 0x1A would otherwise give 1 * 10 + 10 = 20, the same as 0x20.
bool IsBcd(Byte b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }
int FromBcd(Byte b) { return (b >> 4) * 10 + (b & 0x0F); }

// Each reads the parameter bytes of one kind of frame: false when the
// radio would not take them.
using Reader = bool (*)(const CatFrame &, std::int64_t *);

bool NoParameters(const CatFrame &frame, std::int64_t *) { return Zeros(frame, P1, P4); }

// P4 alone carries the value.
bool ValueInP4(const CatFrame &frame, std::int64_t *value) {
    *value = frame[P4];
    // The value is stored even when this check fails; DecodeCatFrame drops it then.
    return Zeros(frame, P1, P3);
}

// The FT-990's P4 = 1 after three zeros.
bool OpeningThird(const CatFrame &frame, std::int64_t *) {
    return Zeros(frame, P1, P3) && frame[P4] == 0x01;
}

// FT-990: eight BCD digits of 10 Hz steps, lowest pair first.
bool Ft990Frequency(const CatFrame &frame, std::int64_t *hertz) {
    // For example 00 95 41 01 gives 0 + 9500 + 410000 + 1000000 = 1419500 steps, which is 14195000
    // Hz.
    for (std::size_t i = P1; i <= P4; ++i)
        if (!IsBcd(frame[i])) return false;
    *hertz = (FromBcd(frame[P1]) + FromBcd(frame[P2]) * 100 + FromBcd(frame[P3]) * 10000 +
              std::int64_t{FromBcd(frame[P4])} * 1000000) *
             10;
    return true;
}

// FT-990: the old minus the new offset, as a magnitude (P1 units and
// hundreds in P2) and a sign (P3 0xFF: up), subcommand 0x81 in P4.
bool Ft990Clarifier(const CatFrame &frame, std::int64_t *change) {
    // P1 stops at 99 because the hundreds belong in P2, so a magnitude has just one encoding.
    if (frame[P4] != 0x81 || frame[P1] > 99) return false;
    if (frame[P3] != 0x00 && frame[P3] != 0xFF) return false;
    // P2 = 1 and P1 = 50 make 150: +150 Hz with P3 0xFF, -150 Hz with P3 0x00.
    const std::int64_t magnitude = frame[P2] * 100 + frame[P1];
    *change = frame[P3] == 0xFF ? magnitude : -magnitude;
    return true;
}

// FT-736R: two-digit groups of 10 Hz steps as plain numbers 0..99, lowest
// first; from 1000 MHz up the top byte carries the 1000, 100 and 10 MHz
// digits as one number plus 63.
bool Ft736rFrequency(const CatFrame &frame, std::int64_t *hertz) {
    if (frame[P1] > 99 || frame[P2] > 99 || frame[P3] > 99) return false;
    // 163 to 192 become 100 to 129, so a top byte of 192 stands for 1290 MHz, and P3 = 61 adds 6.1
    // MHz. Values from 100 to 162 and above 192 are refused, while up to 99 the byte is used as it
    // is.
    unsigned top = frame[P4];
    if (top >= 163 && top <= 192)
        top -= 63;
    else if (top > 99)
        return false;
    *hertz = (frame[P1] + frame[P2] * 100 + frame[P3] * 10000 + std::int64_t{top} * 1000000) * 10;
    return true;
}

// FT-736R: the mode in P1.
bool ValueInP1(const CatFrame &frame, std::int64_t *value) {
    *value = frame[P1];
    return Zeros(frame, P2, P4);
}

// The radio is part of the key because the two share opcodes but not layouts: for 0x0C the mode is
// in P4 on one and in P1 on the other.
struct FrameRow {
    CatRadio radio;
    Byte opcode;
    CatCommand command;
    Reader read;
};

// Keep each pair of radio and opcode to a single row: the lookup ends at the first match, even if
// its reader refuses the frame, so a second row would not be tried.
constexpr FrameRow kFrames[] = {
    {CatRadio::Ft990, 0x00, CatCommand::Opening, NoParameters},
    {CatRadio::Ft990, 0x04, CatCommand::OpeningSecond, OpeningThird},
    {CatRadio::Ft990, 0x0E, CatCommand::Pacing, ValueInP4},
    {CatRadio::Ft990, 0x80, CatCommand::Closing, NoParameters},
    {CatRadio::Ft990, 0x0A, CatCommand::SetFrequency, Ft990Frequency},
    {CatRadio::Ft990, 0x0C, CatCommand::SetMode, ValueInP4},
    {CatRadio::Ft990, 0x8C, CatCommand::SetFilter, ValueInP4},
    {CatRadio::Ft990, 0x09, CatCommand::ClarifierChange, Ft990Clarifier},
    {CatRadio::Ft990, 0x03, CatCommand::MemoryWrite, ValueInP4},
    {CatRadio::Ft990, 0x10, CatCommand::StatusRequest, NoParameters},
    {CatRadio::Ft990, 0xF7, CatCommand::SMeterRequest, NoParameters},
    {CatRadio::Ft736r, 0x00, CatCommand::Opening, NoParameters},
    {CatRadio::Ft736r, 0x88, CatCommand::OpeningSecond, NoParameters},
    {CatRadio::Ft736r, 0x80, CatCommand::Closing, NoParameters},
    {CatRadio::Ft736r, 0x0A, CatCommand::SetFrequency, Ft736rFrequency},
    {CatRadio::Ft736r, 0x0C, CatCommand::SetMode, ValueInP1},
    {CatRadio::Ft736r, 0xF7, CatCommand::SMeterRequest, NoParameters},
};

} // namespace

CatRequest DecodeCatFrame(CatRadio radio, const CatFrame &frame) {
    for (const FrameRow &row : kFrames) {
        if (row.radio != radio || row.opcode != frame[Opcode]) continue;
        std::int64_t value = 0;
        // A known opcode with refused parameters ends up like an unknown opcode, with the default
        // request below.
        if (!row.read(frame, &value)) break;
        return {row.command, value};
    }
    return {};
}

std::string DescribeCatFrame(CatRadio radio, const CatFrame &frame) {
    const CatRequest request = DecodeCatFrame(radio, frame);
    switch (request.command) {
    case CatCommand::Opening:
        return "opening frame";
    case CatCommand::OpeningSecond:
        return fmt::format("opening frame (opcode {:02X})", frame[Opcode]);
    case CatCommand::Pacing:
        return fmt::format("pacing {} {}", request.value, request.value == 1 ? "step" : "steps");
    case CatCommand::Closing:
        return "closing frame";
    case CatCommand::SetFrequency:
        return "set frequency " + FormatMegahertz(request.value);
    case CatCommand::SetMode:
        return fmt::format("set mode {}", request.value);
    case CatCommand::SetFilter:
        return fmt::format("set filter {}", request.value);
    case CatCommand::ClarifierChange:
        // The plus sign is printed too, so that the direction shows: "+150 Hz".
        return fmt::format("clarifier change {:+} Hz", request.value);
    case CatCommand::MemoryWrite:
        return fmt::format("memory write channel {}", request.value);
    case CatCommand::StatusRequest:
        return "status request";
    case CatCommand::SMeterRequest:
        return "S-meter request";
    case CatCommand::Unknown:
        break;
    }
    // Also reached for a known opcode whose parameters were refused; the bytes in hex show why.
    return "unknown frame " + HexBytes(frame);
}

// 0 means that no reply is expected, as for a status request to the FT-736R.
std::size_t CatReplySize(CatRadio radio, CatCommand request) {
    if (request == CatCommand::SMeterRequest) return kSMeterReplySize;
    if (radio == CatRadio::Ft990 && request == CatCommand::StatusRequest)
        return kFt990StatusReplySize;
    return 0;
}

std::string DescribeCatReply(CatCommand request, std::span<const std::uint8_t> reply) {
    // The size is checked before the fourth byte is read; an S-meter reply of another length falls
    // through to the last line.
    if (request == CatCommand::SMeterRequest && reply.size() == kSMeterReplySize)
        return fmt::format("S-meter reading {}", reply[3]);
    if (request == CatCommand::StatusRequest) return fmt::format("status, {} bytes", reply.size());
    return fmt::format("{} {} nobody asked for", reply.size(),
                       reply.size() == 1 ? "byte" : "bytes");
}

// Frames are told apart by count alone, without a look at the content. completed is written only
// when the result is true, and filled_ goes back to 0 then, which keeps the next write inside
// partial_.
bool CatFrameAssembler::FeedByte(std::uint8_t byte, CatFrame &completed) {
    partial_[filled_++] = byte;
    if (filled_ < kCatFrameSize) return false;
    completed = partial_;
    filled_ = 0;
    return true;
}

// The result may be empty. Seven bytes fed to an empty assembler give one frame, and the other two
// wait for the next call.
std::vector<CatFrame> CatFrameAssembler::Feed(std::span<const std::uint8_t> bytes) {
    std::vector<CatFrame> frames;
    CatFrame frame{};
    for (std::uint8_t b : bytes)
        if (FeedByte(b, frame)) frames.push_back(frame);
    return frames;
}

std::string FormatMegahertz(std::int64_t hertz) {
    // The padding to six digits keeps the place value: 7050000 gives "7.050000 MHz", not "7.50000
    // MHz".
    return fmt::format("{}.{:06} MHz", hertz / 1000000, hertz % 1000000);
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Two digits and a blank for each byte; the first byte has no blank before it, so one
    // character stays spare.
    text.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

} // namespace wire
