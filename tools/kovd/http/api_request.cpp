#include "tools/kovd/http/api_request.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace kovd::http {
namespace {

using nlohmann::json;

ApiParse Refuse(int status, std::string error) {
    ApiParse parse;
    parse.status = status;
    parse.error = std::move(error);
    return parse;
}

ApiParse Accept(ApiRequest request) {
    ApiParse parse;
    parse.request = std::move(request);
    return parse;
}

std::string Quoted(std::string_view text) {
    // Enough of the client's text to recognise it, never all of it.
    constexpr size_t kShown = 40;
    std::string shown;
    for (char c : text.substr(0, kShown))
        shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    if (text.size() > kShown) shown += "...";
    return "'" + shown + "'";
}

bool IsAssetName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

std::optional<int> ParseChannel(std::string_view text) {
    int channel = 0;
    if (text.empty() || text.size() > 3) return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), channel);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return channel;
}

// A whole number: a JSON integer, or a float without a fraction.
std::optional<int64_t> WholeNumber(const json &value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return value.get<int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9e15)
            return std::nullopt;
        return static_cast<int64_t>(number);
    }
    return std::nullopt;
}

std::string ReadNumber(const json &value, const char *field, std::optional<int64_t> *out) {
    *out = WholeNumber(value);
    if (!*out) return std::string("'") + field + "' must be a whole number";
    return {};
}

std::string ReadChoice(const json &value, const char *field, ApiValue *out) {
    if (value.is_string()) {
        out->name = value.get<std::string>();
        if (out->name.empty() || out->name.size() > 64)
            return std::string("'") + field + "' must be a choice name or number";
        return {};
    }
    out->number = WholeNumber(value);
    if (!out->number) return std::string("'") + field + "' must be a choice name or number";
    return {};
}

std::string ReadBool(const json &value, const char *field, std::optional<bool> *out) {
    if (value.is_boolean()) {
        *out = value.get<bool>();
    } else if (value.is_number_integer() && (value == 0 || value == 1)) {
        *out = value.get<int>() == 1;
    } else {
        return std::string("'") + field + "' must be true or false";
    }
    return {};
}

// The body as a JSON object; an empty body is an empty object.
std::optional<json> ParseObject(std::string_view body, std::string *error) {
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return json::object();
    json parsed = json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded()) {
        *error = "the body is not valid JSON";
        return std::nullopt;
    }
    if (!parsed.is_object()) {
        *error = "the body must be a JSON object";
        return std::nullopt;
    }
    return parsed;
}

ApiParse ParseSet(const json &body) {
    ApiRequest request;
    request.kind = ApiRequest::Kind::Set;
    bool haveValue = false;
    for (const auto &[key, value] : body.items()) {
        if (key == "item") {
            if (!value.is_string()) return Refuse(400, "'item' must be a string");
            request.item = value.get<std::string>();
        } else if (key == "value") {
            haveValue = true;
            if (value.is_string()) {
                request.value.name = value.get<std::string>();
                if (request.value.name.empty() || request.value.name.size() > 64)
                    return Refuse(400, "'value' must be a number or a choice name");
            } else {
                request.value.number = WholeNumber(value);
                if (!request.value.number)
                    return Refuse(400, "'value' must be a whole number or a choice name");
            }
        } else {
            return Refuse(400, "unknown field " + Quoted(key) + "; give 'item' and 'value'");
        }
    }
    if (request.item.empty()) return Refuse(400, "'item' is missing");
    static constexpr const char *kItems[] = {"frequency", "mode", "filter", "clarifier"};
    if (std::find(std::begin(kItems), std::end(kItems), request.item) == std::end(kItems))
        return Refuse(400, "unknown item " + Quoted(request.item) +
                               "; items: frequency, mode, filter, clarifier");
    if (!haveValue) return Refuse(400, "'value' is missing");
    if ((request.item == "frequency" || request.item == "clarifier") && !request.value.number)
        return Refuse(400, "the " + request.item + " must be a whole number of hertz");
    return Accept(std::move(request));
}

ApiParse ParseVfo(const json &body) {
    ApiRequest request;
    request.kind = ApiRequest::Kind::SelectVfo;
    bool have = false;
    for (const auto &[key, value] : body.items()) {
        if (key != "vfo") return Refuse(400, "unknown field " + Quoted(key) + "; give 'vfo'");
        have = true;
        if (auto error = ReadChoice(value, "vfo", &request.value); !error.empty())
            return Refuse(400, error);
    }
    if (!have) return Refuse(400, "'vfo' is missing");
    return Accept(std::move(request));
}

ApiParse ParseMemoryWrite(const json &body, int channel) {
    ApiRequest request;
    request.kind = ApiRequest::Kind::MemoryWrite;
    request.channel = channel;
    auto &fields = request.fields;
    for (const auto &[key, value] : body.items()) {
        std::string error;
        if (key == "frequency") {
            error = ReadNumber(value, "frequency", &fields.frequency);
        } else if (key == "clarifier") {
            error = ReadNumber(value, "clarifier", &fields.clarifier);
        } else if (key == "mode") {
            fields.mode.emplace();
            error = ReadChoice(value, "mode", &*fields.mode);
        } else if (key == "filter") {
            fields.filter.emplace();
            error = ReadChoice(value, "filter", &*fields.filter);
        } else if (key == "switchA") {
            error = ReadBool(value, "switchA", &fields.switchA);
        } else if (key == "switchB") {
            error = ReadBool(value, "switchB", &fields.switchB);
        } else {
            error = "unknown field " + Quoted(key) +
                    "; fields: frequency, mode, filter, clarifier, switchA, switchB";
        }
        if (!error.empty()) return Refuse(400, error);
    }
    return Accept(std::move(request));
}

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

std::string CheckFrequency(int64_t hertz, const PanelSnapshot &state) {
    if (hertz < state.frequencyLow || hertz > state.frequencyHigh)
        return "the frequency " + std::to_string(hertz) + " Hz is outside the radio's range " +
               std::to_string(state.frequencyLow) + " to " + std::to_string(state.frequencyHigh) +
               " Hz";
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
        error = CheckFrequency(command.value, state);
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
        error = CheckFrequency(*fields.frequency, state);
        command.values.frequency = *fields.frequency;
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
    if (fields.switchA) command.values.switchA = *fields.switchA;
    if (fields.switchB) command.values.switchB = *fields.switchB;
    return error.empty() ? Checked(command) : Refused(error);
}

} // namespace

ApiParse ParseApiRequest(std::string_view method, std::string_view target, std::string_view body) {
    if (target.size() > 256 || target.empty() || target.front() != '/')
        return Refuse(400, "the request target must be a path of at most 256 characters");
    if (const size_t query = target.find('?'); query != std::string_view::npos)
        target = target.substr(0, query);
    const bool get = method == "GET" || method == "HEAD";
    const bool post = method == "POST";
    if (body.size() > kMaxBodyBytes)
        return Refuse(413, "the body is longer than " + std::to_string(kMaxBodyBytes) + " bytes");

    if (target.substr(0, 5) != "/api/" && target != "/api") {
        if (!get) return Refuse(405, "the page's files are read with GET");
        ApiRequest request;
        request.kind = ApiRequest::Kind::Asset;
        request.asset = target == "/" ? "index.html" : std::string(target.substr(1));
        if (!IsAssetName(request.asset)) return Refuse(404, "no such file " + Quoted(target));
        return Accept(std::move(request));
    }

    const std::string_view route = target.substr(std::min<size_t>(5, target.size()));
    auto onlyGet = [&](ApiRequest::Kind kind) {
        if (!get) return Refuse(405, std::string(target) + " is read with GET");
        ApiRequest request;
        request.kind = kind;
        return Accept(std::move(request));
    };
    if (route == "state") return onlyGet(ApiRequest::Kind::State);
    if (route == "stream") return onlyGet(ApiRequest::Kind::Stream);
    if (route == "memory") return onlyGet(ApiRequest::Kind::MemoryList);

    std::optional<int> channel;
    bool recall = false;
    if (route.substr(0, 7) == "memory/") {
        std::string_view rest = route.substr(7);
        if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
            if (rest.substr(slash) != "/recall")
                return Refuse(404, "no such API route " + Quoted(target));
            recall = true;
            rest = rest.substr(0, slash);
        }
        channel = ParseChannel(rest);
        if (!channel) return Refuse(404, "the channel must be a number: " + Quoted(target));
        if (get && !recall) {
            ApiRequest request;
            request.kind = ApiRequest::Kind::MemoryRead;
            request.channel = *channel;
            return Accept(std::move(request));
        }
    }

    const bool known = route == "set" || route == "vfo" || route == "refresh" || channel;
    if (!known) return Refuse(404, "no such API route " + Quoted(target));
    if (!post) return Refuse(405, std::string(target) + " takes POST");

    std::string error;
    const std::optional<json> parsed = ParseObject(body, &error);
    if (!parsed) return Refuse(400, error);
    if (route == "set") return ParseSet(*parsed);
    if (route == "vfo") return ParseVfo(*parsed);
    if (route == "refresh") {
        if (!parsed->empty()) return Refuse(400, "refresh takes no fields");
        ApiRequest request;
        request.kind = ApiRequest::Kind::Refresh;
        return Accept(std::move(request));
    }
    if (recall) {
        if (!parsed->empty()) return Refuse(400, "recall takes no fields");
        ApiRequest request;
        request.kind = ApiRequest::Kind::MemoryRecall;
        request.channel = *channel;
        return Accept(std::move(request));
    }
    return ParseMemoryWrite(*parsed, *channel);
}

CommandCheck ToCommand(const ApiRequest &request, const PanelSnapshot &state) {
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
