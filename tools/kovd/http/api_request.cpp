/*
 * Sorts a request by its target, then checks the method and last the body, so the first problem
 * found decides the status and the sentence. The Read... helpers return an error sentence, empty
 * on success, and write the value through a pointer; the route parsers return an ApiParse whose
 * request is filled only on acceptance. Values are checked for shape alone: whether the radio has
 * such a channel, mode or frequency is not asked here. Stream messages share ParseObject with the
 * POST routes but pass through no route. Nothing is kept between calls.
 */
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

// No slash passes, so a name cannot reach into a directory, and the leading dot rule also turns
// away "." and "..". A percent sign fails too: "a%20b.js" is refused, not decoded. The cast to
// unsigned char is needed because isalnum is undefined for negative values.
bool IsAssetName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

// Three characters at most keep the number far from overflow. The end check refuses trailing text
// such as "12x". from_chars takes a leading minus, so "-1" comes out as -1 and "007" as 7: the
// result lies between -99 and 999 and must still be held to the radio's channels before it is used
// as an index.
std::optional<int> ParseChannel(std::string_view text) {
    int channel = 0;
    if (text.empty() || text.size() > 3) return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), channel);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return channel;
}

// A whole number: a JSON integer, or a float without a fraction.
std::optional<int64_t> WholeNumber(const json &value) {
    // nlohmann's is_number_integer is true for unsigned values as well, and those can exceed
    // int64_t.
    if (value.is_number_integer()) {
        // Tested before the conversion below, which would otherwise turn a huge unsigned number
        // into a negative one.
        if (value.is_number_unsigned() &&
            value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return value.get<int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 9e15 lies just under 2^53, so whole doubles up to it are exact and the cast to int64_t
        // cannot overflow. 7.1e6 gives 7100000; 7.5 gives nothing.
        if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9e15)
            return std::nullopt;
        return static_cast<int64_t>(number);
    }
    return std::nullopt;
}

// An empty string means success; on failure `out` is left empty as well.
std::string ReadNumber(const json &value, const char *field, std::optional<int64_t> *out) {
    *out = WholeNumber(value);
    if (!*out) return std::string("'") + field + "' must be a whole number";
    return {};
}

// On success exactly one of name and number is set, and the JSON type decides which: 2 is a choice
// number, while "2" in quotes is a name to be looked up among the radio's names.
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

// The integers 0 and 1 stand for false and true here, unlike the stream's ptt, which takes a JSON
// boolean only. 1.0 is a float to the parser and is refused.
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

// The body as a JSON object; an empty body is an empty object. The JSON
// parser ends its input at a NUL byte: one anywhere is refused, so that no
// bytes after the object are let through unread.
std::optional<json> ParseObject(std::string_view body, std::string *error) {
    // This lets a POST without a body reach the routes that need no fields, such as refresh and
    // recall.
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return json::object();
    if (body.find('\0') != std::string_view::npos) {
        *error = "the body is not valid JSON (it holds a NUL byte)";
        return std::nullopt;
    }
    // The last argument turns exceptions off: malformed text yields a discarded value, tested
    // next, instead of a throw.
    json parsed = json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded()) {
        *error = "the body is not valid JSON";
        return std::nullopt;
    }
    // The callers walk the result with items() as named fields, so "[]" or "5", though valid JSON,
    // must stop here.
    if (!parsed.is_object()) {
        *error = "the body must be a JSON object";
        return std::nullopt;
    }
    return parsed;
}

// Whatever depends on both fields waits until after the loop, so the order of the keys does not
// matter. An unknown field is refused, not ignored, so a misspelt one cannot go unnoticed.
ApiParse ParseSet(const json &body) {
    ApiRequest request;
    request.kind = ApiRequest::Kind::Set;
    bool haveValue = false;
    for (const auto &[key, value] : body.items()) {
        if (key == "item") {
            if (!value.is_string()) return Refuse(400, "'item' must be a string");
            request.item = value.get<std::string>();
        } else if (key == "value") {
            // Set before the value is examined, so that a null value is called malformed and not
            // missing.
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
    // SetCommand in command_check.cpp branches on these same words; a new item needs a place in
    // both.
    static constexpr const char *kItems[] = {"frequency", "mode", "filter", "clarifier"};
    if (std::find(std::begin(kItems), std::end(kItems), request.item) == std::end(kItems))
        return Refuse(400, "unknown item " + Quoted(request.item) +
                               "; items: frequency, mode, filter, clarifier");
    if (!haveValue) return Refuse(400, "'value' is missing");
    // A frequency sent as "7100000" in quotes passed the loop as a choice name and is caught here.
    // SetCommand relies on this: its fallback of 0 for an absent number is never used for a
    // request parsed here.
    if ((request.item == "frequency" || request.item == "clarifier") && !request.value.number)
        return Refuse(400, "the " + request.item + " must be a whole number of hertz");
    return Accept(std::move(request));
}

// Any other key returns at once, so after the loop `have` tells only whether the object was empty.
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

// An empty object is accepted: every field then stays unset, and an unset field keeps the VFO's
// value when the command is built. The channel goes through as parsed, without a range check.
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
            // ReadChoice writes into an existing ApiValue, so the optional has to be filled first.
            // If the read fails it stays filled, but the whole request is then dropped.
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
        // One test serves all the branches above; the first bad field ends the parse and nothing
        // is stored in part.
        if (!error.empty()) return Refuse(400, error);
    }
    return Accept(std::move(request));
}

// `get` is true for HEAD too, as ParseApiRequest sets it.
ApiParse OnlyGet(bool get, std::string_view target, ApiRequest::Kind kind) {
    if (!get) return Refuse(405, std::string(target) + " is read with GET");
    ApiRequest request;
    request.kind = kind;
    return Accept(std::move(request));
}

// A file of the page: read with GET, named plainly.
ApiParse ParseAssetRequest(bool get, std::string_view target) {
    if (!get) return Refuse(405, "the page's files are read with GET");
    ApiRequest request;
    request.kind = ApiRequest::Kind::Asset;
    // "/app.js" becomes "app.js". "/a/b.js" becomes "a/b.js", whose slash IsAssetName refuses, so
    // the answer is 404.
    request.asset = target == "/" ? "index.html" : std::string(target.substr(1));
    if (!IsAssetName(request.asset)) return Refuse(404, "no such file " + Quoted(target));
    return Accept(std::move(request));
}

// The JSON object a POST carries, or the refusal of the method or body.
std::optional<ApiParse> ReadPostBody(bool post, std::string_view target, std::string_view body,
                                     json *object) {
    // The result reads the other way round from the parsers': nothing means success, with `object`
    // filled. The method comes first, so a GET on a POST route gets 405 whatever its body holds.
    if (!post) return Refuse(405, std::string(target) + " takes POST");
    std::string error;
    std::optional<json> parsed = ParseObject(body, &error);
    if (!parsed) return Refuse(400, error);
    *object = std::move(*parsed);
    return std::nullopt;
}

// "memory/N" read or written, "memory/N/recall".
ApiParse ParseMemoryRoute(std::string_view method, std::string_view target, std::string_view rest,
                          std::string_view body) {
    bool recall = false;
    // "12/recall" leaves "12" in `rest` and sets recall. "12/recall/x" is split at the same first
    // slash, but its tail "/recall/x" does not match and gets 404.
    if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
        if (rest.substr(slash) != "/recall")
            return Refuse(404, "no such API route " + Quoted(target));
        recall = true;
        rest = rest.substr(0, slash);
    }
    const std::optional<int> channel = ParseChannel(rest);
    if (!channel) return Refuse(404, "the channel must be a number: " + Quoted(target));
    ApiRequest request;
    request.channel = *channel;
    // A GET on ".../recall" does not enter here; it falls through to ReadPostBody, which answers
    // 405.
    if ((method == "GET" || method == "HEAD") && !recall) {
        request.kind = ApiRequest::Kind::MemoryRead;
        return Accept(std::move(request));
    }
    json object;
    if (auto refused = ReadPostBody(method == "POST", target, body, &object)) return *refused;
    // ParseMemoryWrite builds its own request, so the one above serves only the read and the
    // recall.
    if (!recall) return ParseMemoryWrite(object, *channel);
    if (!object.empty()) return Refuse(400, "recall takes no fields");
    request.kind = ApiRequest::Kind::MemoryRecall;
    return Accept(std::move(request));
}

// The channels as CSV: read with GET, stored with POST (the body is
// checked as CSV later, against the radio).
ApiParse ParseMemoryFile(std::string_view method, std::string_view target, std::string_view body) {
    if (method == "GET" || method == "HEAD")
        return OnlyGet(true, target, ApiRequest::Kind::MemoryCsv);
    if (method != "POST") return Refuse(405, std::string(target) + " takes GET or POST");
    ApiRequest request;
    request.kind = ApiRequest::Kind::MemoryUpload;
    // Copied, because `body` is only a view of text the caller owns, while the request may be kept
    // longer.
    request.csv = std::string(body);
    return Accept(std::move(request));
}

// "set", "vfo" and "refresh": POSTs with a JSON object.
ApiParse ParseRadioRoute(std::string_view method, std::string_view target, std::string_view route,
                         std::string_view body) {
    // The name is judged before the method: GET on "/api/set" is 405, while GET on an unknown name
    // is 404.
    if (route != "set" && route != "vfo" && route != "refresh")
        return Refuse(404, "no such API route " + Quoted(target));
    json object;
    if (auto refused = ReadPostBody(method == "POST", target, body, &object)) return *refused;
    if (route == "set") return ParseSet(object);
    if (route == "vfo") return ParseVfo(object);
    if (!object.empty()) return Refuse(400, "refresh takes no fields");
    ApiRequest request;
    request.kind = ApiRequest::Kind::Refresh;
    return Accept(std::move(request));
}

} // namespace

std::string Quoted(std::string_view text) {
    // Enough of the client's text to recognise it, never all of it.
    constexpr size_t kShown = 40;
    std::string shown;
    for (char c : text.substr(0, kShown))
        shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    if (text.size() > kShown) shown += "...";
    return "'" + shown + "'";
}

// The result holds either ptt or an error, never both.
StreamMessage ParseStreamMessage(std::string_view text) {
    StreamMessage message;
    const char *const shape = "a stream message must be {\"ptt\": true} or {\"ptt\": false}";
    std::string ignored;
    const auto object = ParseObject(text, &ignored);
    // The size test refuses extra fields beside ptt. An empty message arrives as an empty object
    // and fails it too. ParseObject's own sentence is dropped in favour of the one showing the
    // expected shape.
    if (!object || object->size() != 1 || !object->contains("ptt")) {
        message.error = shape;
        return message;
    }
    // Only a JSON boolean keys: 1 or "true" may be a page's slip, never a
    // transmission.
    const json &ptt = object->at("ptt");
    if (ptt.is_boolean()) {
        message.ptt = ptt.get<bool>();
    } else {
        message.error = "'ptt' must be true or false (a JSON boolean)";
    }
    return message;
}

// The limits on target and body come before any routing, so they hold for every route, and the 256
// characters include the query.
ApiParse ParseApiRequest(std::string_view method, std::string_view target, std::string_view body) {
    if (target.size() > 256 || target.empty() || target.front() != '/')
        return Refuse(400, "the request target must be a path of at most 256 characters");
    // The query can carry the access token. Cut off here, it reaches neither a route nor a refusal
    // that quotes the target.
    if (const size_t query = target.find('?'); query != std::string_view::npos)
        target = target.substr(0, query);
    if (body.size() > kMaxBodyBytes)
        return Refuse(413, "the body is longer than " + std::to_string(kMaxBodyBytes) + " bytes");
    const bool get = method == "GET" || method == "HEAD";
    // "/api" alone counts as an API path, but "/apix" is taken for a file of the page.
    if (target.substr(0, 5) != "/api/" && target != "/api") return ParseAssetRequest(get, target);

    // "/api" has four characters, and substr(5) on it would throw. The min yields an empty route
    // instead, which ends as a 404 in ParseRadioRoute.
    const std::string_view route = target.substr(std::min<size_t>(5, target.size()));
    if (route == "state") return OnlyGet(get, target, ApiRequest::Kind::State);
    if (route == "stream") return OnlyGet(get, target, ApiRequest::Kind::Stream);
    if (route == "memory") return OnlyGet(get, target, ApiRequest::Kind::MemoryList);
    if (route == "memory.csv") return ParseMemoryFile(method, target, body);
    if (route.substr(0, 7) == "memory/")
        return ParseMemoryRoute(method, target, route.substr(7), body);
    return ParseRadioRoute(method, target, route, body);
}

} // namespace kovd::http
