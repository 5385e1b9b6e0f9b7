/*
 * Turns phases, reply codes and commands into words, converts channels to and from the driver's
 * fields, and works out what a command will leave behind without calling the driver. Anticipate
 * ties the last part together: it finds the current VFO, passes it through ApplySet and
 * ApplySplit, and handles a VFO choice, a store and a recall itself. The functions keep no state
 * and take no lock; they change just the object handed in by pointer, so the caller must own it
 * for the call. Values are stored as given, while VFO and channel numbers are checked against the
 * vectors.
 */
#include "tools/kovd/radio_state.h"

namespace kovd {

const char *LinkPhaseName(LinkPhase phase) {
    switch (phase) {
    case LinkPhase::Opening:
        return "opening";
    case LinkPhase::Downloading:
        return "downloading";
    case LinkPhase::Ready:
        return "ready";
    case LinkPhase::Lost:
        return "lost";
    case LinkPhase::Reopening:
        return "reopening";
    case LinkPhase::NoAnswer:
        return "no-answer";
    case LinkPhase::Closed:
        return "closed";
    }
    // Reached only by a value outside the enumerators; a phase added without a case would also end
    // here.
    return "?";
}

std::string NotReadyText(LinkPhase phase) {
    switch (phase) {
    case LinkPhase::Ready:
        return {};
    case LinkPhase::Opening:
    case LinkPhase::Downloading:
        return "the radio's status is being read";
    case LinkPhase::Reopening:
        return "the line to the radio is being opened again";
    case LinkPhase::Lost:
        return "the line to the radio is lost";
    case LinkPhase::NoAnswer:
        return "no answer from the radio";
    case LinkPhase::Closed:
        return "the link to the radio is closed";
    }
    // Not empty, so that an unknown phase is never mistaken for Ready, whose text is the empty
    // one.
    return "?";
}

const char *ReplyCodeName(ReplyCode code) {
    switch (code) {
    case ReplyCode::Ok:
        return "ok";
    case ReplyCode::InvalidArgument:
        return "invalid argument";
    case ReplyCode::NotAvailable:
        return "not available";
    case ReplyCode::LinkDown:
        return "link down";
    case ReplyCode::ShuttingDown:
        return "shutting down";
    }
    return "?";
}

CommandKind KindOf(const Command &command) {
    // `one` is a reference to const, and kKind cannot be named through a reference type, so
    // decay_t strips it first. The kind belongs to the type and not the value: SetPtt on and off
    // give the same one.
    return std::visit([](const auto &one) { return std::decay_t<decltype(one)>::kKind; }, command);
}

std::string DescribeCommand(const Command &command) {
    // One overload for each alternative and no catch-all, so a command added to the variant
    // without a text here does not compile.
    struct Describe {
        std::string operator()(const SetFrequency &c) const {
            return "set frequency " + std::to_string(c.hertz);
        }
        std::string operator()(const SetMode &c) const {
            // The parentheses matter, since + binds tighter than ?:. Mode 2 with filter 1 gives
            // "set mode 2 filter 1"; without a filter, "set mode 2".
            return "set mode " + std::to_string(c.mode) +
                   (c.filter ? " filter " + std::to_string(*c.filter) : "");
        }
        std::string operator()(const SetFilter &c) const {
            return "set filter " + std::to_string(c.filter);
        }
        std::string operator()(const SetClarifier &c) const {
            return "set clarifier " + std::to_string(c.offset);
        }
        std::string operator()(const SelectVfo &c) const {
            return "select VFO " + std::to_string(c.vfo);
        }
        std::string operator()(const MemoryWrite &c) const {
            return "memory write " + std::to_string(c.channel);
        }
        std::string operator()(const MemoryRead &c) const {
            return "memory read " + std::to_string(c.channel);
        }
        std::string operator()(const MemoryRecall &c) const {
            return "memory recall " + std::to_string(c.channel);
        }
        std::string operator()(const ReadSMeter &) const { return "read S-meter"; }
        std::string operator()(const Refresh &) const { return "refresh"; }
        std::string operator()(const SetPtt &c) const {
            return std::string(c.on ? "key" : "unkey") + " for client " + std::to_string(c.client);
        }
        std::string operator()(const ClientGone &c) const {
            return "client " + std::to_string(c.client) + " gone";
        }
        std::string operator()(const SetSplit &c) const {
            return std::string("split ") + (c.on ? "on" : "off");
        }
        std::string operator()(const SetSplitValues &c) const {
            return "set split" + (c.hertz ? " frequency " + std::to_string(*c.hertz) : "") +
                   (c.mode ? " mode " + std::to_string(*c.mode) : "") +
                   (c.filter ? " filter " + std::to_string(*c.filter) : "");
        }
    };
    return std::visit(Describe{}, command);
}

Channel ChannelFrom(const hostlib::ChannelFields &fields) {
    // Filled by position, so this order must follow the members of Channel; its first four share
    // one type, and a swap among them could go unnoticed.
    return {fields.frequency, fields.mode,         fields.filter,
            fields.clarifier, fields.switchA != 0, fields.switchB != 0};
}

hostlib::ChannelFields FieldsOf(const Channel &channel) {
    hostlib::ChannelFields fields;
    fields.frequency = channel.frequency;
    fields.mode = channel.mode;
    fields.filter = channel.filter;
    fields.clarifier = channel.clarifier;
    // A switch comes back as 1 or 0 whatever nonzero value ChannelFrom read: a 2 returns as 1.
    fields.switchA = channel.clarifierSwitchA ? 1 : 0;
    fields.switchB = channel.clarifierSwitchB ? 1 : 0;
    return fields;
}

void ApplySet(const Command &command, Channel *vfo) {
    if (const auto *set = std::get_if<SetFrequency>(&command)) {
        // The command carries 64 bits and the channel 32, so the frequency must already be within
        // int32_t's range, at most 2,147,483,647.
        vfo->frequency = static_cast<int32_t>(set->hertz);
    } else if (const auto *mode = std::get_if<SetMode>(&command)) {
        vfo->mode = mode->mode;
        // A mode given without a filter leaves the VFO's filter as it was.
        if (mode->filter) vfo->filter = *mode->filter;
    } else if (const auto *filter = std::get_if<SetFilter>(&command)) {
        vfo->filter = filter->filter;
    } else if (const auto *clarifier = std::get_if<SetClarifier>(&command)) {
        vfo->clarifier = clarifier->offset;
    }
}

void ApplySplit(const Command &command, int32_t receiveFrequency, TransmitState *transmit) {
    if (const auto *split = std::get_if<SetSplit>(&command)) {
        // Only a 0 is filled in. With 14195000 Hz received and nothing stored, split on stores
        // 14195000; turning split off keeps it, so the next split on starts from that value and
        // not from the receive frequency.
        if (split->on && transmit->txFrequency == 0) transmit->txFrequency = receiveFrequency;
        transmit->split = split->on;
    } else if (const auto *values = std::get_if<SetSplitValues>(&command)) {
        // A transmit frequency or mode turns split on (Hamlib 4.6's rule): a
        // tracker sets its uplink with I and never sends S 1.
        if (!transmit->split && (values->hertz || values->mode)) {
            transmit->split = true;
            // Counts when a mode alone turned split on; a frequency in the command overwrites it
            // just below.
            if (transmit->txFrequency == 0) transmit->txFrequency = receiveFrequency;
        }
        if (values->hertz) transmit->txFrequency = *values->hertz;
        if (values->mode) {
            transmit->txMode = values->mode;
            // Assigned even when absent: a new mode without a filter clears the earlier transmit
            // filter. A filter without a mode changes nothing.
            transmit->txFilter = values->filter;
        }
    }
}

void Anticipate(const Command &command, RadioState *state) {
    const auto current = static_cast<size_t>(state->currentVfo);
    // A negative number becomes a huge size_t, so this one test covers it, a number too high and
    // an empty list of VFOs. Nothing is applied then, not even a split change.
    if (current >= state->vfos.size()) return;
    Channel &vfo = state->vfos[current];
    ApplySet(command, &vfo);
    // Each of the two calls ignores the other's commands, so at most one changes anything.
    ApplySplit(command, vfo.frequency, &state->transmit);
    if (const auto *select = std::get_if<SelectVfo>(&command)) {
        if (static_cast<size_t>(select->vfo) < state->vfos.size()) state->currentVfo = select->vfo;
    } else if (const auto *write = std::get_if<MemoryWrite>(&command)) {
        const auto channel = static_cast<size_t>(write->channel);
        if (channel >= state->memories.size()) return;
        Channel &stored = state->memories[channel];
        if (write->values) {
            stored = *write->values;
        } else {
            // Stores the whole channel, clarifier switches included, unlike the recall below.
            stored = vfo;
        }
    } else if (const auto *recall = std::get_if<MemoryRecall>(&command)) {
        const auto channel = static_cast<size_t>(recall->channel);
        // Tested in this order so that a channel out of range is never indexed.
        if (channel >= state->memories.size() || state->memories[channel].frequency == 0) return;
        const Channel &from = state->memories[channel];
        // Copied item by item, because assigning the whole channel would also overwrite the VFO's
        // clarifier switches.
        vfo.frequency = from.frequency;
        vfo.mode = from.mode;
        vfo.filter = from.filter;
        vfo.clarifier = from.clarifier;
    }
}

} // namespace kovd
