/*
 * Keeps two VFOs and a bank of memory channels, changes them as CAT frames arrive, and packs them
 * into the binary status reply. Receive() works on the current VFO; a memory write copies that VFO
 * into a channel, and a status request encodes the whole state at that moment. LoadStatement() and
 * WriteStatements() carry the same state as text, so a key added to one has to be added to the
 * other.
 */
#include "tools/radiosim/ft990_radio.h"

#include <fmt/format.h>

#include "tools/wire/cat_frames.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace radiosim {

namespace {

// Takes 0 to 99 and puts the tens in the high nibble: 95 becomes 0x95. A larger value would spill
// out of its digit, so callers reduce it first.
Byte ToBcd(unsigned value) { return static_cast<Byte>(((value / 10) << 4) | (value % 10)); }

// A value past either end of int32_t becomes that end, where a plain cast would wrap 2147483648 to
// -2147483648.
std::int32_t Saturate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Bytes +1..+15 of a status block; the frequency bytes are filled by the caller.
void FillBlockTail(Byte *block, const Ft990Channel &channel) {
    // Switch A is bit 0 and switch B bit 1, so both on gives 0x03.
    block[4] = static_cast<Byte>((channel.switchA ? 0x01 : 0x00) | (channel.switchB ? 0x02 : 0x00));
    // Only the low 16 bits are sent, high byte first, unlike the frequency bytes: -100 is 0xFF9C
    // and goes out as FF 9C.
    const auto offset = static_cast<std::uint16_t>(channel.clarifier); // two's complement
    block[5] = static_cast<Byte>(offset >> 8);
    block[6] = static_cast<Byte>(offset & 0xFF);
    block[7] = channel.mode;
    block[8] = channel.filter;
}

// VFO blocks: six BCD digits of whole kilohertz, lowest pair first.
void FillVfoBlock(Byte *block, const Ft990Channel &channel) {
    // 14195000 Hz is 14195 kHz and is sent as 95 41 01; anything below 1 kHz is dropped. The
    // modulo keeps the top pair within the two digits ToBcd() can hold.
    const std::uint32_t kilohertz = (channel.frequency / 1000) % 1000000;
    block[1] = ToBcd(kilohertz % 100);
    block[2] = ToBcd((kilohertz / 100) % 100);
    block[3] = ToBcd(kilohertz / 10000);
    FillBlockTail(block, channel);
}

// Memory blocks: 24-bit binary count of 10 Hz steps, least significant first.
void FillMemoryBlock(Byte *block, const Ft990Channel &channel) {
    // 14195000 Hz is 1419500 steps, 0x15A8EC, sent as EC A8 15. The mask keeps the count in 24
    // bits, so the last shift leaves a single byte.
    const std::uint32_t steps = (channel.frequency / 10) & 0xFFFFFF;
    block[1] = static_cast<Byte>(steps & 0xFF);
    block[2] = static_cast<Byte>((steps >> 8) & 0xFF);
    block[3] = static_cast<Byte>(steps >> 16);
    FillBlockTail(block, channel);
}

std::string DescribeChannel(const Ft990Channel &channel) {
    return fmt::format("{} mode {} filter {} clarifier {} Hz", FormatMegahertz(channel.frequency),
                       channel.mode, channel.filter, channel.clarifier);
}

} // namespace

// The frame as the wire's table reads it; each case is what the radio does
// with it.
FrameOutcome Ft990Radio::Receive(const Frame &frame) {
    // A reference, so the setting frames below change the stored VFO itself; the other VFO is
    // untouched.
    Ft990Channel &vfo = state_.Current();
    const wire::CatRequest request = wire::DecodeCatFrame(wire::CatRadio::Ft990, frame);
    const std::string words = wire::DescribeCatFrame(wire::CatRadio::Ft990, frame);
    switch (request.command) {
    case wire::CatCommand::Pacing: {
        state_.pacingSteps = static_cast<std::uint8_t>(request.value);
        const auto pause =
            std::chrono::duration_cast<std::chrono::microseconds>(paceStep_ * state_.pacingSteps);
        // The fraction is added only when there is one, padded to three digits: 1050 microseconds
        // reads "1.050", 15000 reads "15".
        std::string milliseconds = fmt::format("{}", pause.count() / 1000);
        if (pause.count() % 1000 != 0)
            fmt::format_to(std::back_inserter(milliseconds), ".{:03}", pause.count() % 1000);
        return {fmt::format("{} ({} ms between status bytes)", words, milliseconds), {}, false};
    }
    case wire::CatCommand::Closing:
        return {words, {}, true};
    case wire::CatCommand::SetFrequency:
        vfo.frequency = static_cast<std::uint32_t>(request.value);
        return {words, {}, false};
    case wire::CatCommand::SetMode:
        vfo.mode = static_cast<std::uint8_t>(request.value);
        return {words, {}, false};
    case wire::CatCommand::SetFilter:
        vfo.filter = static_cast<std::uint8_t>(request.value);
        return {words, {}, false};
    case wire::CatCommand::ClarifierChange:
        // The frame carries a change, not a new offset: +50 on an offset of -20 gives 30.
        vfo.clarifier = Saturate(vfo.clarifier + request.value);
        return {fmt::format("{} -> offset {} Hz", words, vfo.clarifier), {}, false};
    case wire::CatCommand::MemoryWrite:
        return WriteMemory(static_cast<unsigned>(request.value), words);
    case wire::CatCommand::StatusRequest:
        // The bytes are built now, so frames received later do not alter a reply already made. The
        // pause is the step times the last pacing value: 3 steps of the default 5 ms give 15 ms.
        return {words, Reply{StatusReply(), paceStep_ * state_.pacingSteps, "status request"},
                false};
    case wire::CatCommand::SMeterRequest:
        return SMeterRequest();
    case wire::CatCommand::Opening:
    case wire::CatCommand::OpeningSecond:
    case wire::CatCommand::Unknown:
        break;
    }
    return {words, {}, false};
}

FrameOutcome Ft990Radio::WriteMemory(unsigned channel, const std::string &words) {
    // The caller's cast to unsigned turns a negative number into a huge one, so this one test
    // guards both ends of the array index.
    if (channel >= Ft990State::kChannels)
        return {fmt::format("{} ignored (channels are 0..{})", words, Ft990State::kChannels - 1),
                {},
                false};
    // A copy: tuning the VFO afterwards leaves the channel as stored.
    state_.memory[channel] = state_.Current();
    return {fmt::format("{} <- {}", words, DescribeChannel(state_.Current())), {}, false};
}

std::vector<Byte> Ft990Radio::StatusReply() const {
    std::vector<Byte> reply(kStatusReplySize, 0); // reply bytes and block 0 stay zero
    // Block n starts at reply byte 5 + 16n. VFO A is at 21, VFO B at 37 and memory 0 at 53; memory
    // 89 starts at 1477 and ends with the reply's 1493 bytes. The fill functions write offsets 1
    // to 8 only, so the rest of each block stays zero.
    Byte *blocks = reply.data() + 5;
    FillVfoBlock(blocks + 1 * kBlockSize, state_.vfoA);
    FillVfoBlock(blocks + 2 * kBlockSize, state_.vfoB);
    for (std::size_t n = 0; n < Ft990State::kChannels; ++n)
        FillMemoryBlock(blocks + (3 + n) * kBlockSize, state_.memory[n]);
    return reply;
}

namespace {

// Passed to UnknownField() as the known keys; keep it in step with the tests in
// LoadChannelField().
constexpr std::string_view kChannelFields =
    "frequency, mode, filter, clarifier, switch-a, switch-b";

std::optional<StateTextError> LoadChannelField(const StateLine &line, const StateField &field,
                                               Ft990Channel &channel) {
    // The upper bound is the highest frequency a VFO block can show without wrapping: 999999 kHz
    // fills its six digits.
    if (field.key == "frequency")
        return ReadStateInteger(line, field, 0, 999999999, channel.frequency);
    if (field.key == "mode") return ReadStateInteger(line, field, 0, 255, channel.mode);
    if (field.key == "filter") return ReadStateInteger(line, field, 0, 255, channel.filter);
    if (field.key == "clarifier")
        return ReadStateInteger(line, field, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max(), channel.clarifier);
    if (field.key == "switch-a") return ReadStateInteger(line, field, 0, 1, channel.switchA);
    if (field.key == "switch-b") return ReadStateInteger(line, field, 0, 1, channel.switchB);
    return UnknownField(line, field, kChannelFields);
}

std::optional<StateTextError> LoadChannelFields(const StateLine &line, Ft990Channel &channel) {
    // Field 0 is the head, such as "memory 12", which the caller has read. Fields not named keep
    // their value, a repeated one takes its last value, and those before a failing field stay
    // changed.
    for (std::size_t k = 1; k < line.fields.size(); ++k)
        if (auto error = LoadChannelField(line, line.fields[k], channel)) return error;
    return std::nullopt;
}

// "a" or "b" into index 0 or 1.
std::optional<StateTextError> ReadVfo(const StateLine &line, const StateField &field, int &index) {
    if (field.value == "a" || field.value == "A") {
        index = 0;
    } else if (field.value == "b" || field.value == "B") {
        index = 1;
    } else {
        // The index is left as it was.
        return StateLineError(line,
                              fmt::format("{} '{}' is neither a nor b", field.key, field.value));
    }
    return std::nullopt;
}

std::optional<StateTextError> OnlyHead(const StateLine &line) {
    // Reports the first extra field, with the head's own key as the only one known.
    if (line.fields.size() > 1) return UnknownField(line, line.fields[1], line.fields[0].key);
    return std::nullopt;
}

void WriteChannel(std::string &out, std::string_view head, const Ft990Channel &channel) {
    // {:d} prints the switches as 0 or 1, the form LoadChannelField() reads; a bare {} would print
    // true or false.
    fmt::format_to(std::back_inserter(out),
                   "{} frequency {} mode {} filter {} clarifier {} switch-a {:d} switch-b {:d}\n",
                   head, channel.frequency, channel.mode, channel.filter, channel.clarifier,
                   channel.switchA, channel.switchB);
}

} // namespace

std::optional<StateTextError> Ft990Radio::LoadStatement(const StateLine &line) {
    const StateField &head = line.fields.front();
    if (head.key == "vfo") {
        // A local index, so loading "vfo b" fills VFO B without making it current.
        int vfo = 0;
        if (auto error = ReadVfo(line, head, vfo)) return error;
        return LoadChannelFields(line, vfo == 0 ? state_.vfoA : state_.vfoB);
    }
    if (head.key == "memory") {
        std::size_t channel = 0;
        // The upper limit is 89, the last valid index, so the access below stays within the array.
        if (auto error = ReadStateInteger(
                line, head, 0, static_cast<std::int64_t>(Ft990State::kChannels) - 1, channel))
            return error;
        return LoadChannelFields(line, state_.memory[channel]);
    }
    // The value is taken before the rest of the line is checked.
    if (head.key == "current-vfo") {
        if (auto error = ReadVfo(line, head, state_.currentVfo)) return error;
        return OnlyHead(line);
    }
    if (head.key == "pacing") {
        if (auto error = ReadStateInteger(line, head, 0, 255, state_.pacingSteps)) return error;
        return OnlyHead(line);
    }
    return UnknownStatement(line);
}

void Ft990Radio::WriteStatements(std::string &out) const {
    fmt::format_to(std::back_inserter(out), "current-vfo {}\npacing {}\n",
                   state_.currentVfo == 0 ? "a" : "b", state_.pacingSteps);
    WriteChannel(out, "vfo a", state_.vfoA);
    WriteChannel(out, "vfo b", state_.vfoB);
    // Every channel is written, even one still at its defaults, so loading the text also resets
    // channels that had been changed.
    for (std::size_t n = 0; n < Ft990State::kChannels; ++n)
        WriteChannel(out, fmt::format("memory {}", n), state_.memory[n]);
}

} // namespace radiosim
