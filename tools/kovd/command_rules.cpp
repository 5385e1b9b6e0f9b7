/*
 * Decides whether a command may go to the radio in its present state. Each check returns nullopt
 * when it has no objection, or a Reply that ends the checking. CheckCommand asks about the VFO
 * first, then the link's phase, then the values; ValueProblem runs the last part alone, bounds
 * before frequency steps. The command is not only read: a frequency that passes is overwritten
 * with the one the radio will hold, so the caller must send the command it passed in.
 */
#include "tools/kovd/command_rules.h"
#include "tools/kovd/overloaded.h"

#include "tools/kovd/frequency_step.h"
#include "tools/kovd/radio_vfo.h"
#include "tools/kovd/tuning_range.h"

namespace kovd {
namespace {

Reply Invalid(std::string message) {
    return Reply::Error(ReplyCode::InvalidArgument, std::move(message));
}

Reply Missing(std::string message) {
    return Reply::Error(ReplyCode::NotAvailable, std::move(message));
}

// "the mode must be 0 to 11, not 12"
std::optional<Reply> Range(const char *what, int64_t value, int64_t low, int64_t high) {
    // Both ends are allowed. Callers pass count - 1 as the high end, so a count of 0 gives -1 and
    // refuses every choice from 0 up.
    if (value >= low && value <= high) return std::nullopt;
    return Invalid(std::string("the ") + what + " must be " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not " + std::to_string(value));
}

std::optional<Reply> ModeProblem(int32_t mode, const RadioBounds &bounds) {
    return Range("mode", mode, 0, bounds.modeCount - 1);
}

std::optional<Reply> FilterProblem(int32_t filter, const RadioBounds &bounds) {
    // Asked before the range, so that a radio without filters answers NotAvailable and not that
    // the value is wrong.
    if (bounds.filterCount == 0) return Missing("this radio has no filter choice");
    return Range("filter", filter, 0, bounds.filterCount - 1);
}

std::optional<Reply> ClarifierProblem(int32_t offset, const RadioBounds &bounds) {
    // The clarifier's low and high mean something only when the radio has one, so this comes
    // first.
    if (!bounds.hasClarifier) return Missing("this radio has no clarifier");
    if (offset >= bounds.clarifierLow && offset <= bounds.clarifierHigh) return std::nullopt;
    return Invalid("the clarifier offset " + std::to_string(offset) + " Hz is outside " +
                   std::to_string(bounds.clarifierLow) + " to " +
                   std::to_string(bounds.clarifierHigh) + " Hz");
}

std::optional<Reply> ChannelProblem(int channel, const RadioBounds &bounds) {
    if (bounds.memoryChannels == 0) return Missing("this radio keeps no memory channels");
    // Channels count from 0: with 90 of them, 89 is the last one accepted and 90 is refused.
    return Range("channel", channel, 0, bounds.memoryChannels - 1);
}

// Whether the link's phase lets the command through at all; an Ok reply
// lets it through unchecked.
std::optional<Reply> PhaseProblem(const Command &command, const RadioState &state) {
    // Stands before the exemptions below, so on a closed link those commands get the not-ready
    // reply too.
    if (state.phase == LinkPhase::Closed) return NotReadyReply(state);
    // The worker decides on keying; a release is never refused.
    if (std::holds_alternative<Refresh>(command) || std::holds_alternative<SetPtt>(command) ||
        std::holds_alternative<ClientGone>(command))
        return Reply{};
    // Every other command needs a radio that is ready; nullopt here sends it on to the value
    // checks.
    return NotReadyReply(state);
}

// A frequency is sent as the radio will hold it, within its bands, or not
// at all.
std::optional<Reply> PutOnSteps(Command &command, const RadioState &state) {
    const RadioBounds &bounds = state.bounds;
    const std::vector<TuningBand> bands =
        TuningBands(state.moduleName, bounds.frequencyLow, bounds.frequencyHigh);
    // Generic because the commands' frequency fields need not share one type. It writes the held
    // frequency back through the reference, and on a refusal leaves the field as it was.
    auto hold = [&](auto &hertz, FrequencyUse use) -> std::optional<Reply> {
        const HeldFrequency held = HoldFrequency(hertz, bands, use);
        if (!held.hertz) return Invalid(held.refusal);
        // decltype of a reference parameter is itself a reference, which has to be stripped before
        // it can name the type to cast to.
        hertz = static_cast<std::remove_reference_t<decltype(hertz)>>(*held.hertz);
        return std::nullopt;
    };
    if (auto *set = std::get_if<SetFrequency>(&command))
        return hold(set->hertz, FrequencyUse::Tune);
    auto *split = std::get_if<SetSplitValues>(&command);
    // A split may come without a frequency, and a memory write without values; both then fall
    // through to nullopt, as do commands that carry no frequency.
    if (split != nullptr && split->hertz) return hold(*split->hertz, FrequencyUse::Tune);
    auto *write = std::get_if<MemoryWrite>(&command);
    if (write != nullptr && write->values)
        return hold(write->values->frequency, FrequencyUse::Store);
    return std::nullopt;
}

// The command's values against the record's bounds.
std::optional<Reply> BoundsProblem(const Command &command, const RadioBounds &bounds) {
    using Problem = std::optional<Reply>;
    // std::visit needs a handler for every kind of command, and all must return the same type.
    // That is why the handlers that return a bare nullopt spell out Problem as their result.
    return std::visit(
        Overloaded{
            [](const SetFrequency &) -> Problem { return std::nullopt; },
            [&](const SetMode &set) -> Problem {
                if (auto problem = ModeProblem(set.mode, bounds)) return problem;
                // The filter is optional and is checked only when sent, so a mode alone passes on
                // a radio without filters.
                if (set.filter) return FilterProblem(*set.filter, bounds);
                return std::nullopt;
            },
            [&](const SetFilter &set) { return FilterProblem(set.filter, bounds); },
            [&](const SetClarifier &set) { return ClarifierProblem(set.offset, bounds); },
            [&](const SelectVfo &select) -> Problem {
                // With one VFO, choice 0 still passes the range of 0 to 0 below; any other choice
                // is answered as not available.
                if (bounds.vfoCount < 2 && select.vfo != 0)
                    return Missing("this radio has one VFO");
                return Range("VFO", select.vfo, 0, bounds.vfoCount - 1);
            },
            [&](const MemoryWrite &write) -> Problem {
                // The channel must exist whether or not values come with it. When they do, mode,
                // filter and clarifier are all checked, and the first problem found is the one
                // reported; the frequency is left to PutOnSteps.
                if (auto problem = ChannelProblem(write.channel, bounds)) return problem;
                if (!write.values) return std::nullopt;
                if (auto problem = ModeProblem(write.values->mode, bounds)) return problem;
                if (auto problem = FilterProblem(write.values->filter, bounds)) return problem;
                return ClarifierProblem(write.values->clarifier, bounds);
            },
            [&](const MemoryRead &read) { return ChannelProblem(read.channel, bounds); },
            [&](const MemoryRecall &recall) { return ChannelProblem(recall.channel, bounds); },
            [](const ReadSMeter &) -> Problem { return std::nullopt; },
            [](const Refresh &) -> Problem { return std::nullopt; },
            [](const SetPtt &) -> Problem { return std::nullopt; },
            [](const ClientGone &) -> Problem { return std::nullopt; },
            [](const SetSplit &) -> Problem { return std::nullopt; },
            // Its frequency is held to the radio's bands with the others.
            [&](const SetSplitValues &split) -> Problem {
                if (split.mode)
                    if (auto problem = ModeProblem(*split.mode, bounds)) return problem;
                // Uses Range directly, so with a filter count of 0 a filter sent here is refused
                // as an invalid argument, not as not available.
                if (split.filter)
                    if (auto problem = Range("filter", *split.filter, 0, bounds.filterCount - 1))
                        return problem;
                return std::nullopt;
            },
        },
        command);
}

} // namespace

// Returns an empty string when the radio is ready. The phase is judged first, because a lost or
// closed link explains more than the state of the record.
std::string NotReady(const RadioState &state) {
    switch (state.phase) {
    case LinkPhase::Lost:
    case LinkPhase::NoAnswer:
    case LinkPhase::Closed:
        return NotReadyText(state.phase);
    default:
        break;
    }
    // A link in one of the other phases is still not ready until a record has been read and its
    // values are current. Without a record this text wins, even if the values are also marked
    // stale.
    if (!state.haveRecord) return "the radio's status is being read for the first time";
    if (state.valuesStale) return "the line to the radio is being opened again";
    return {};
}

std::optional<Reply> NotReadyReply(const RadioState &state) {
    const std::string why = NotReady(state);
    if (why.empty()) return std::nullopt;
    // A closed link is reported as shutting down; every other cause, including a first read still
    // under way, as link down.
    return Reply::Error(state.phase == LinkPhase::Closed ? ReplyCode::ShuttingDown
                                                         : ReplyCode::LinkDown,
                        "the radio is not ready: " + why);
}

// nullopt means that all checks passed. A reply is not always a refusal: the Ok reply from
// PhaseProblem also arrives here and skips ValueProblem, so the caller must look at its code.
std::optional<Reply> CheckCommand(Command &command, const RadioState &state) {
    // Before the phase: a key on split is let through it unchecked.
    if (auto problem = RadioVfoProblem(command, state)) return problem;
    if (auto problem = PhaseProblem(command, state)) return problem;
    return ValueProblem(command, state);
}

std::optional<Reply> ValueProblem(Command &command, const RadioState &state) {
    // Bounds come first because PutOnSteps changes the command: a memory write refused for its
    // mode, say, keeps the frequency it came with.
    if (auto problem = BoundsProblem(command, state.bounds)) return problem;
    return PutOnSteps(command, state);
}

} // namespace kovd
