// The FT-990's memory channels: the channel `E` chooses for `G`, a
// channel's values (`h`), storing the current VFO (`H`, `G FROM_VFO`) and
// recalling a channel into it (`G TO_VFO`).
#include <algorithm>
#include <cstdint>

#include "tools/kovd/rigctld/handlers.h"

namespace kovd::rigctld {
namespace {

std::string Text(int64_t value) { return std::to_string(value); }

const RadioBounds &Bounds(const Exchange &x) { return x.State().bounds; }

} // namespace

void GetMem(Exchange &x) {
    if (Bounds(x).memoryChannels == 0) return x.Fail(kNotAvailable);
    x.Value("Memory#", Text(x.MemoryChannel())).Finish(kOk);
}

void SetMem(Exchange &x) {
    const int channels = Bounds(x).memoryChannels;
    if (channels == 0) return x.Fail(kNotAvailable);
    const auto channel = ParseInteger(x.Words()[0]);
    if (!channel || *channel < 0 || *channel >= channels) return x.Fail(kInvalidParameter);
    x.MemoryChannel() = static_cast<int>(*channel);
    x.Finish(kOk);
}

// `h CHANNEL [READONLY]`: the channel's values. The radio never moves to
// the channel, whatever READONLY says.
void GetChannel(Exchange &x) {
    const auto channel = ParseInteger(x.Words()[0]);
    if (!channel) return x.Fail(kInvalidParameter);
    if (x.Words().size() > 1 && !ParseInteger(x.Words()[1])) return x.Fail(kInvalidParameter);
    const int number = static_cast<int>(*channel);
    x.Submit(MemoryRead{number}, [number](const Reply &reply, Exchange &answer) {
        const Channel &values = *reply.channel;
        answer.Value("Channel", Text(number))
            .Value("Freq", Text(values.frequency))
            .Value("Mode", TokenOf(answer.Modes(), values.mode))
            .Value("Width", Text(answer.Modes().PassbandOf(values)))
            .Value("RIT", Text(values.clarifier));
    });
}

// `H CHANNEL`: the current VFO into the channel. `H CHANNEL FREQ MODE
// PASSBAND [RIT]`, the values `h` reads: those into the channel, the VFO
// untouched; its clarifier switches stay as they are.
void SetChannel(Exchange &x) {
    const std::vector<std::string> &words = x.Words();
    const auto channel = ParseInteger(words[0]);
    if (!channel) return x.Fail(kInvalidParameter);
    const int number = static_cast<int>(*channel);
    if (words.size() == 1) return x.Submit(MemoryWrite{number, std::nullopt});
    if (words.size() < 4)
        return x.Fail(kInvalidParameter, "H takes a channel and nothing else, "
                                         "or a channel, frequency, mode, "
                                         "passband and RIT");
    const std::vector<Channel> &memories = x.State().memories;
    if (number < 0 || static_cast<size_t>(number) >= memories.size())
        return x.Fail(Bounds(x).memoryChannels == 0 ? kNotAvailable : kInvalidParameter);
    Channel values = memories[static_cast<size_t>(number)];
    const auto hertz = ParseFrequency(words[1]);
    const auto passband = ParseInteger(words[3]);
    const auto offset = words.size() > 4 ? ParseInteger(words[4]) : std::optional<int64_t>(0);
    if (!hertz || !passband || !offset || !HamlibModes::KnownPassband(*passband))
        return x.Fail(kInvalidParameter);
    const auto resolved = x.Modes().Resolve(words[2], *passband, values);
    if (!resolved)
        return x.Fail(HamlibModes::TokenBit(words[2]) != 0 ? kNotAvailable : kInvalidParameter);
    values.frequency = static_cast<int32_t>(
        std::clamp<int64_t>(*hertz, INT32_MIN, INT32_MAX)); // the core checks the range
    values.mode = resolved->mode;
    values.filter = resolved->filter.value_or(values.filter);
    values.clarifier = static_cast<int32_t>(*offset);
    x.Submit(MemoryWrite{number, values});
}

void VfoOp(Exchange &x) {
    if (Bounds(x).memoryChannels == 0) return x.Fail(kNotAvailable);
    const std::string &operation = x.Words()[0];
    if (operation == "FROM_VFO") return x.Submit(MemoryWrite{x.MemoryChannel(), std::nullopt});
    if (operation == "TO_VFO") return x.Submit(MemoryRecall{x.MemoryChannel()});
    x.Fail(kNotAvailable);
}

std::string ListVfoOps(const Exchange &x) {
    return Bounds(x).memoryChannels > 0 ? "FROM_VFO TO_VFO " : "";
}

} // namespace kovd::rigctld
