#include "tools/kovd/http/command_check.h"

#include <algorithm>
#include <cctype>

#include "tools/kovd/frequency_step.h"

namespace kovd::http {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    auto squeeze = [](std::string_view text) {
        std::string out;
        for (char c : text)
            if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    return squeeze(a) == squeeze(b);
}

// A choice by number or by name; "" on success.
std::string ResolveChoice(const ApiValue &value, const std::vector<std::string> &names,
                          const char *what, int64_t *out) {
    if (names.empty()) return std::string("this radio offers no ") + what + " choice";
    if (value.number) {
        if (*value.number < 0 || *value.number >= static_cast<int64_t>(names.size()))
            return std::string("the ") + what + " must be 0 to " +
                   std::to_string(names.size() - 1) + ", not " + std::to_string(*value.number);
        *out = *value.number;
        return {};
    }
    for (size_t i = 0; i < names.size(); ++i)
        if (SameName(names[i], value.name)) {
            *out = static_cast<int64_t>(i);
            return {};
        }
    std::string known;
    for (const auto &name : names)
        known += (known.empty() ? "" : ", ") + name;
    return std::string("unknown ") + what + " " + Quoted(value.name) + "; the radio has " + known;
}

// The frequency as the radio will hold it (on its 10 Hz steps, within its
// bands), or why not.
std::string CheckFrequency(int64_t *hertz, const PanelSnapshot &state, FrequencyUse use) {
    const HeldFrequency held = HoldFrequency(*hertz, state.tuning, use);
    if (!held.hertz) return held.refusal;
    *hertz = *held.hertz;
    return {};
}

std::string CheckClarifier(int64_t hertz, const PanelSnapshot &state) {
    if (!state.hasClarifier) return "this radio has no clarifier";
    if (hertz < state.clarifierLow || hertz > state.clarifierHigh)
        return "the clarifier offset " + std::to_string(hertz) + " Hz is outside " +
               std::to_string(state.clarifierLow) + " to " + std::to_string(state.clarifierHigh) +
               " Hz";
    return {};
}

CommandCheck Refused(std::string error) {
    CommandCheck check;
    check.status = 400;
    check.error = std::move(error);
    return check;
}

CommandCheck Checked(PanelCommand command) {
    CommandCheck check;
    check.command = command;
    return check;
}

CommandCheck SetCommand(const ApiRequest &request, const PanelSnapshot &state) {
    PanelCommand command;
    std::string error;
    if (request.item == "frequency") {
        command.kind = PanelCommand::Kind::SetFrequency;
        command.value = request.value.number.value_or(0);
        error = CheckFrequency(&command.value, state, FrequencyUse::Tune);
    } else if (request.item == "clarifier") {
        command.kind = PanelCommand::Kind::SetClarifier;
        command.value = request.value.number.value_or(0);
        error = CheckClarifier(command.value, state);
    } else if (request.item == "mode") {
        command.kind = PanelCommand::Kind::SetMode;
        error = ResolveChoice(request.value, state.modeNames, "mode", &command.value);
    } else if (request.item == "filter") {
        command.kind = PanelCommand::Kind::SetFilter;
        error = state.hasFilter
                    ? ResolveChoice(request.value, state.filterNames, "filter", &command.value)
                    : "this radio has no filter choice";
    } else {
        error = "unknown item " + Quoted(request.item);
    }
    return error.empty() ? Checked(command) : Refused(error);
}

// The driver sets no clarifier switch: a store takes the current VFO's.
// A switch asked for is stored only where the VFO has it so already.
std::string SwitchProblem(std::optional<bool> asked, bool vfo, const char *name) {
    if (!asked || *asked == vfo) return {};
    return std::string("the driver cannot set the clarifier's switches: a store keeps the "
                       "current VFO's, and its ") +
           name + " is " + (vfo ? "on" : "off");
}

CommandCheck MemoryWriteCommand(const ApiRequest &request, const PanelSnapshot &state) {
    if (state.vfos.empty()) return Refused("the radio's state is not known yet");
    const int current = std::clamp(state.currentVfo, 0, static_cast<int>(state.vfos.size()) - 1);
    PanelCommand command;
    command.kind = PanelCommand::Kind::MemoryWrite;
    command.channel = request.channel;
    command.values = state.vfos[static_cast<size_t>(current)];
    const auto &fields = request.fields;
    std::string error;
    int64_t choice = 0;
    if (fields.frequency) {
        int64_t hertz = *fields.frequency;
        error = CheckFrequency(&hertz, state, FrequencyUse::Store);
        command.values.frequency = hertz;
    }
    if (error.empty() && fields.clarifier) {
        error = CheckClarifier(*fields.clarifier, state);
        command.values.clarifier = static_cast<int32_t>(*fields.clarifier);
    }
    if (error.empty() && fields.mode) {
        error = ResolveChoice(*fields.mode, state.modeNames, "mode", &choice);
        command.values.mode = static_cast<int32_t>(choice);
    }
    if (error.empty() && fields.filter) {
        error = state.hasFilter
                    ? ResolveChoice(*fields.filter, state.filterNames, "filter", &choice)
                    : "this radio has no filter choice";
        command.values.filter = static_cast<int32_t>(choice);
    }
    if (error.empty()) error = SwitchProblem(fields.switchA, command.values.switchA, "switch A");
    if (error.empty()) error = SwitchProblem(fields.switchB, command.values.switchB, "switch B");
    return error.empty() ? Checked(command) : Refused(error);
}

} // namespace

// Why the radio cannot take a command now, or "" when it can: before the
// first download has given its values, while the line is lost, while the
// radio does not answer. A refresh under way keeps the values current.
std::string NotReady(const PanelSnapshot &state) {
    switch (state.phase) {
    case LinkPhase::Lost:
        return "the line to the radio is lost";
    case LinkPhase::NoAnswer:
        return "no answer from the radio";
    case LinkPhase::Closed:
        return "the link to the radio is closed";
    default:
        break;
    }
    if (state.vfos.empty()) return "the radio's status is being read for the first time";
    if (state.valuesStale) return "the line to the radio is being opened again";
    return {};
}

CommandCheck ToCommand(const ApiRequest &request, const PanelSnapshot &state) {
    if (request.kind != ApiRequest::Kind::Refresh) {
        if (std::string why = NotReady(state); !why.empty()) {
            CommandCheck check;
            check.status = 503;
            check.error = "the radio is not ready: " + why;
            return check;
        }
    }
    const bool memoryRequest = request.kind == ApiRequest::Kind::MemoryWrite ||
                               request.kind == ApiRequest::Kind::MemoryRecall ||
                               request.kind == ApiRequest::Kind::MemoryRead;
    if (memoryRequest) {
        if (state.memories.empty()) return Refused("this radio keeps no memory channels");
        if (request.channel < 0 || request.channel >= static_cast<int>(state.memories.size()))
            return Refused("the channel must be 0 to " + std::to_string(state.memories.size() - 1) +
                           ", not " + std::to_string(request.channel));
    }
    switch (request.kind) {
    case ApiRequest::Kind::Set:
        return SetCommand(request, state);
    case ApiRequest::Kind::SelectVfo: {
        if (state.vfos.size() < 2) return Refused("this radio has one VFO");
        PanelCommand command;
        command.kind = PanelCommand::Kind::SelectVfo;
        ApiValue value = request.value;
        // "A" and "B" name the VFOs as well as "VFO A" and "VFO B" do.
        if (!value.number && value.name.size() == 1) value.name = "VFO " + value.name;
        std::string error = ResolveChoice(value, state.vfoNames, "VFO", &command.value);
        if (error.empty() && command.value >= static_cast<int64_t>(state.vfos.size()))
            error = "this radio has " + std::to_string(state.vfos.size()) + " VFO";
        return error.empty() ? Checked(command) : Refused(error);
    }
    case ApiRequest::Kind::MemoryWrite:
        return MemoryWriteCommand(request, state);
    case ApiRequest::Kind::MemoryRecall: {
        PanelCommand command;
        command.kind = PanelCommand::Kind::MemoryRecall;
        command.channel = request.channel;
        return Checked(command);
    }
    case ApiRequest::Kind::Refresh:
        return Checked(PanelCommand{});
    default:
        return Refused("this request changes nothing on the radio");
    }
}

} // namespace kovd::http
