#include "tools/radiosim/ft736r_radio.h"

#include <fmt/format.h>

#include <iterator>
#include <optional>

namespace radiosim {

namespace {

constexpr Byte kOpenFirst = 0x00;
constexpr Byte kSetFrequency = 0x0A;
constexpr Byte kSetMode = 0x0C;
constexpr Byte kClose = 0x80;
constexpr Byte kOpenSecond = 0x88;
constexpr Byte kSMeterRequest = 0xF7;

// P1..P4 hold two-digit groups of the frequency in 10 Hz units as plain
// numbers 0..99, lowest first; from 1000 MHz up the top byte carries the
// 1000, 100 and 10 MHz digits as one number plus 63.
std::optional<std::uint32_t> DecodeFrequency(const Frame &frame) {
    if (frame[P1] > 99 || frame[P2] > 99 || frame[P3] > 99) return std::nullopt;
    unsigned top = frame[P4];
    if (top >= 163 && top <= 192)
        top -= 63;
    else if (top > 99)
        return std::nullopt;
    const std::uint32_t steps = frame[P1] + frame[P2] * 100u + frame[P3] * 10000u + top * 1000000u;
    return steps * 10u;
}

bool Zeros(const Frame &frame, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i <= last; ++i)
        if (frame[i] != 0) return false;
    return true;
}

} // namespace

FrameOutcome Ft736rRadio::Receive(const Frame &frame) {
    switch (frame[Opcode]) {
    case kOpenFirst:
        if (!Zeros(frame, P1, P4)) break;
        return {"opening frame", {}, false};
    case kOpenSecond:
        if (!Zeros(frame, P1, P4)) break;
        return {"opening frame (opcode 88)", {}, false};
    case kClose:
        if (!Zeros(frame, P1, P4)) break;
        return {"closing frame", {}, true};
    case kSetFrequency:
        if (const auto hertz = DecodeFrequency(frame)) {
            state_.frequency = *hertz;
            return {fmt::format("set frequency {}", FormatMegahertz(state_.frequency)), {}, false};
        }
        break;
    case kSetMode:
        if (!Zeros(frame, P2, P4)) break;
        state_.mode = frame[P1];
        return {fmt::format("set mode {}", state_.mode), {}, false};
    case kSMeterRequest:
        if (!Zeros(frame, P1, P4)) break;
        return SMeterRequest();
    default:
        break;
    }
    return {fmt::format("unknown frame {}", HexBytes(frame)), {}, false};
}

std::optional<StateTextError> Ft736rRadio::LoadStatement(const StateLine &line) {
    const std::string &head = line.fields.front().key;
    if (head != "frequency" && head != "mode") return UnknownStatement(line);
    for (const StateField &field : line.fields) {
        std::optional<StateTextError> error;
        if (field.key == "frequency")
            error = ReadStateInteger(line, field, 0, 1299999999, state_.frequency);
        else if (field.key == "mode")
            error = ReadStateInteger(line, field, 0, 255, state_.mode);
        else
            error = UnknownField(line, field, StatementKeys());
        if (error) return error;
    }
    return std::nullopt;
}

void Ft736rRadio::WriteStatements(std::string &out) const {
    fmt::format_to(std::back_inserter(out), "frequency {} mode {}\n", state_.frequency,
                   state_.mode);
}

} // namespace radiosim
