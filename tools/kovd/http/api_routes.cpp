/*
 * Answers parsed requests along two paths. Reads are built at once from the RadioState passed in;
 * changes become commands submitted to the RadioService, and their answer comes through a
 * callback. IsRead tells the paths apart and has to be asked first, because AnswerRead takes a
 * kind it does not name for a memory read. Refusals by the core's rules and the radio's replies
 * both get their status from HttpStatus, so the same cause has the same status on either path.
 */
#include "tools/kovd/http/api_routes.h"

#include "tools/kovd/command_rules.h"
#include "tools/kovd/http/command_check.h"
#include "tools/kovd/http/memory_upload.h"
#include "tools/kovd/http/page_assets.h"
#include "tools/kovd/http/state_json.h"

namespace kovd::http {
namespace {

using nlohmann::json;

Answer AssetAnswer(const std::string &name) {
    const PageAsset *asset = FindPageAsset(name);
    if (asset == nullptr) return ErrorAnswer(404, "no such file '" + name + "'");
    return {200, std::string(ContentTypeFor(name)), std::string(asset->body)};
}

// A channel as read, marked stale as the state marks the VFOs' values.
json ReadChannelJson(const Channel &channel, const RadioState &state) {
    json out = ChannelJson(channel);
    out["stale"] = state.valuesStale;
    return out;
}

// A refusal by the core, answered as the panel answers it.
Answer RefusalAnswer(const Reply &reply) { return ErrorAnswer(HttpStatus(reply), reply.message); }

Answer MemoryAnswer(const ApiRequest &request, const RadioState &state) {
    if (auto refused = MemoryReadRefusal(state)) return *refused;
    if (request.kind == ApiRequest::Kind::MemoryList) {
        json channels = json::array();
        for (const Channel &channel : state.memories)
            channels.push_back(ReadChannelJson(channel, state));
        return JsonAnswer(200, channels);
    }
    // Up to here the channel is only a well-formed number, possibly negative. The core's check has
    // to come before the cast and the index below.
    Command read = MemoryRead{request.channel};
    if (auto refused = ValueProblem(read, state)) return RefusalAnswer(*refused);
    return JsonAnswer(200,
                      ReadChannelJson(state.memories[static_cast<size_t>(request.channel)], state));
}

} // namespace

// By default dump throws on a string that is not valid UTF-8. With `replace`, bad bytes become the
// replacement character and the answer is still sent.
Answer JsonAnswer(int status, const json &body) {
    return {status, "application/json",
            body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"};
}

Answer ErrorAnswer(int status, const std::string &message) {
    return JsonAnswer(status, json{{"ok", false}, {"error", message}});
}

std::optional<Answer> MemoryReadRefusal(const RadioState &state) {
    // The channels come with the first download's values, the VFOs' too.
    if (!state.haveRecord) {
        // Asked only while no record has been read; later a lost line does not block reading, and
        // the channels are marked stale instead.
        if (auto refused = NotReadyReply(state)) return RefusalAnswer(*refused);
    }
    // Channel 0 is there when any is.
    Command first = MemoryRead{0};
    if (auto refused = ValueProblem(first, state)) return RefusalAnswer(*refused);
    return std::nullopt;
}

// Stream falls under the default with the changes; were it submitted, ToCommand would refuse it.
bool IsRead(const ApiRequest &request) {
    switch (request.kind) {
    case ApiRequest::Kind::Asset:
    case ApiRequest::Kind::State:
    case ApiRequest::Kind::MemoryList:
    case ApiRequest::Kind::MemoryRead:
    case ApiRequest::Kind::MemoryCsv:
        return true;
    default:
        return false;
    }
}

Answer AnswerRead(const ApiRequest &request, const RadioState &state,
                  const std::vector<MeterMark> &marks) {
    if (request.kind == ApiRequest::Kind::Asset) return AssetAnswer(request.asset);
    if (request.kind == ApiRequest::Kind::MemoryCsv) return MemoryCsvAnswer(state);
    if (request.kind != ApiRequest::Kind::State) return MemoryAnswer(request, state);
    json body = StateJson(state, marks);
    body["version"] = state.version;
    body["smeter"] = SMeterJson(state);
    return JsonAnswer(200, body);
}

void SubmitChange(const ApiRequest &request, RadioService &radio,
                  std::function<void(Answer)> done) {
    // An upload holds many channels, so it cannot go through ToCommand, which yields a single
    // command.
    if (request.kind == ApiRequest::Kind::MemoryUpload)
        return UploadMemories(request, radio, std::move(done));
    CommandCheck check = ToCommand(request, radio.State());
    if (!check.command) return done(ErrorAnswer(check.status, check.error));
    // The reply may come after this function has returned, so the callback owns `done` and refers
    // to nothing of the request.
    radio.Submit(std::move(*check.command), [done = std::move(done)](const Reply &reply) {
        done(JsonAnswer(HttpStatus(reply), ReplyJson(reply)));
    });
}

} // namespace kovd::http
