/*
 * Turns a parsed request into one core Command, using the radio's present state to translate
 * choice names into indices. ToCommand asks first whether the radio is ready, then builds the
 * command by kind; the result holds either a command or a status with a sentence. The name lists
 * have one non-empty entry for each choice, so a position in the list is the choice's number.
 * Numbers given by the client are not compared with the radio's bounds here: that is left to the
 * core. HttpStatus serves the way back, from the core's reply to HTTP.
 */
#include "tools/kovd/http/command_check.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "tools/kovd/command_rules.h"

namespace kovd::http {
namespace {

// Case and spaces are ignored, so "cw500" finds "CW 500" and "2.4KHZ" finds "2.4 kHz". Only the
// space character is dropped, not tabs.
bool SameName(std::string_view a, std::string_view b) {
    auto squeeze = [](std::string_view text) {
        std::string out;
        for (char c : text)
            if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    return squeeze(a) == squeeze(b);
}

// A choice by number (the core holds it to the radio's choices) or by name;
// "" on success. A radio with no such choice has no names: 0 goes to the
// core, which says the radio has none.
std::string ResolveChoice(const ApiValue &value, const std::vector<std::string> &names,
                          const char *what, int32_t *out) {
    // A number wins and is not compared with `names`, so it may be negative or past the end.
    if (value.number) {
        *out = Clamped(*value.number);
        return {};
    }
    if (names.empty()) {
        *out = 0;
        return {};
    }
    // If two choices share a name, the first is taken; the other can still be reached by number.
    for (size_t i = 0; i < names.size(); ++i)
        if (SameName(names[i], value.name)) {
            *out = static_cast<int32_t>(i);
            return {};
        }
    std::string known;
    for (const auto &name : names)
        known += (known.empty() ? "" : ", ") + name;
    return std::string("unknown ") + what + " " + Quoted(value.name) + "; the radio has " + known;
}

CommandCheck Refused(std::string error) {
    CommandCheck check;
    check.status = 400;
    check.error = std::move(error);
    return check;
}

CommandCheck Checked(Command command) {
    CommandCheck check;
    check.command = std::move(command);
    return check;
}

CommandCheck SetCommand(const ApiRequest &request, const RadioState &state) {
    const ApiValue &value = request.value;
    int32_t choice = 0;
    std::string error;
    if (request.item == "frequency") return Checked(SetFrequency{value.number.value_or(0)});
    if (request.item == "clarifier")
        return Checked(SetClarifier{Clamped(value.number.value_or(0))});
    if (request.item == "mode") {
        error = ResolveChoice(value, ModeNames(state), "mode", &choice);
        if (error.empty()) return Checked(SetMode{choice, std::nullopt});
    } else if (request.item == "filter") {
        error = ResolveChoice(value, FilterNames(state), "filter", &choice);
        if (error.empty()) return Checked(SetFilter{choice});
    } else {
        error = "unknown item " + Quoted(request.item);
    }
    // Reached only with an error set, since the branches above return on success.
    return Refused(error);
}

// The driver sets no clarifier switch: a store takes the current VFO's.
// A switch asked for is stored only where the VFO has it so already.
std::string SwitchProblem(std::optional<bool> asked, bool vfo, const char *name) {
    // With the VFO's switch off, asking for false or leaving the field out passes, and asking for
    // true is refused.
    if (!asked || *asked == vfo) return {};
    return std::string("the driver cannot set the clarifier's switches: a store keeps the "
                       "current VFO's, and its ") +
           name + " is " + (vfo ? "on" : "off");
}

CommandCheck MemoryWriteCommand(const ApiRequest &request, const RadioState &state) {
    // Without values the worker stores the current VFO itself; the panel
    // sends the VFO's values with the fields given put over them.
    if (state.vfos.empty()) return Checked(MemoryWrite{request.channel, std::nullopt});
    // Needs the test for an empty list above: without VFOs the upper limit would be -1, below the
    // lower one, which std::clamp does not allow.
    const int current = std::clamp(state.currentVfo, 0, static_cast<int>(state.vfos.size()) - 1);
    // A copy, so the fields laid over it leave the state as it was.
    Channel values = state.vfos[static_cast<size_t>(current)];
    const auto &fields = request.fields;
    std::string error;
    if (fields.frequency) values.frequency = Clamped(*fields.frequency);
    if (fields.clarifier) values.clarifier = Clamped(*fields.clarifier);
    // From here each step runs only while `error` is empty, so the client gets the first problem
    // and a later success cannot wipe it out.
    if (fields.mode) error = ResolveChoice(*fields.mode, ModeNames(state), "mode", &values.mode);
    if (error.empty() && fields.filter)
        error = ResolveChoice(*fields.filter, FilterNames(state), "filter", &values.filter);
    if (error.empty()) error = SwitchProblem(fields.switchA, values.clarifierSwitchA, "switch A");
    if (error.empty()) error = SwitchProblem(fields.switchB, values.clarifierSwitchB, "switch B");
    if (!error.empty()) return Refused(error);
    return Checked(MemoryWrite{request.channel, values});
}

// Resizing cuts surplus names and pads missing ones with empty strings, which then get a numbered
// name. With {"USB", ""}, a count of 3 and the word "mode", the result is "USB", "mode 1", "mode
// 2".
std::vector<std::string> Named(std::vector<std::string> names, size_t count, const char *word) {
    names.resize(count);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].empty()) names[i] = std::string(word) + " " + std::to_string(i);
    return names;
}

} // namespace

// A plain cast would wrap: 5000000000 would become 705032704, a plausible but wrong value.
// Clamped, it becomes 2147483647.
int32_t Clamped(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// A negative count is raised to 0 first, as the cast to size_t would make it enormous.
std::vector<std::string> ModeNames(const RadioState &state) {
    return Named(state.names.modes, static_cast<size_t>(std::max(state.bounds.modeCount, 0)),
                 "mode");
}

// The empty list is what makes ResolveChoice pass 0 to the core for a radio without filters.
std::vector<std::string> FilterNames(const RadioState &state) {
    if (state.bounds.filterCount <= 0) return {};
    return Named(state.names.filters, static_cast<size_t>(state.bounds.filterCount), "filter");
}

// The length follows the VFOs the state holds, not the names known. An unnamed second VFO becomes
// "VFO B"; a lone one is just "VFO".
std::vector<std::string> VfoNames(const RadioState &state) {
    std::vector<std::string> names = state.names.vfos;
    names.resize(state.vfos.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].empty())
            names[i] = state.vfos.size() > 1 ? "VFO " + std::string(1, char('A' + i)) : "VFO";
    return names;
}

// 400 marks a request the radio will not take, 503 a radio that cannot be reached now. A code
// outside the cases falls to 500.
int HttpStatus(const Reply &reply) {
    switch (reply.code) {
    case ReplyCode::Ok:
        return 200;
    case ReplyCode::InvalidArgument:
    case ReplyCode::NotAvailable:
        return 400;
    case ReplyCode::LinkDown:
    case ReplyCode::ShuttingDown:
        return 503;
    }
    return 500;
}

CommandCheck ToCommand(const ApiRequest &request, const RadioState &state) {
    // Refresh is exempt because it reopens the port: it has to work just when the radio is not
    // ready.
    if (request.kind != ApiRequest::Kind::Refresh) {
        if (const auto refusal = NotReadyReply(state)) {
            CommandCheck check;
            check.status = HttpStatus(*refusal);
            check.error = refusal->message;
            return check;
        }
    }
    switch (request.kind) {
    case ApiRequest::Kind::Set:
        return SetCommand(request, state);
    case ApiRequest::Kind::SelectVfo: {
        // Changed in a copy, as the request is const. "b" becomes "VFO b", which SameName matches
        // to "VFO B".
        ApiValue value = request.value;
        // "A" and "B" name the VFOs as well as "VFO A" and "VFO B" do.
        if (!value.number && value.name.size() == 1) value.name = "VFO " + value.name;
        int32_t vfo = 0;
        const std::vector<std::string> names =
            state.vfos.size() < 2 ? std::vector<std::string>{} : VfoNames(state);
        // ResolveChoice would answer 0 for a name without a list, silently selecting the only VFO;
        // 1 makes the core refuse instead. A number skips this branch and goes on as given.
        if (!value.number && names.empty())
            vfo = 1; // a second VFO, which the core refuses
        else if (std::string error = ResolveChoice(value, names, "VFO", &vfo); !error.empty())
            return Refused(error);
        return Checked(SelectVfo{vfo});
    }
    case ApiRequest::Kind::MemoryWrite:
        return MemoryWriteCommand(request, state);
    case ApiRequest::Kind::MemoryRecall:
        return Checked(MemoryRecall{request.channel});
    case ApiRequest::Kind::Refresh:
        return Checked(Refresh{});
    default:
        return Refused("this request changes nothing on the radio");
    }
}

} // namespace kovd::http
