#include "tools/kovd/http/api_routes.h"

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
json ReadChannelJson(const PanelChannel &channel, const PanelSnapshot &state) {
    json out = ChannelJson(channel);
    out["stale"] = state.valuesStale;
    return out;
}

Answer MemoryAnswer(const ApiRequest &request, const PanelSnapshot &state) {
    if (auto refused = MemoryReadRefusal(state)) return *refused;
    if (request.kind == ApiRequest::Kind::MemoryList) {
        json channels = json::array();
        for (const PanelChannel &channel : state.memories)
            channels.push_back(ReadChannelJson(channel, state));
        return JsonAnswer(200, channels);
    }
    if (request.channel < 0 || request.channel >= static_cast<int>(state.memories.size()))
        return ErrorAnswer(400,
                           "the channel must be 0 to " + std::to_string(state.memories.size() - 1));
    return JsonAnswer(200,
                      ReadChannelJson(state.memories[static_cast<size_t>(request.channel)], state));
}

} // namespace

Answer JsonAnswer(int status, const json &body) {
    return {status, "application/json",
            body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"};
}

Answer ErrorAnswer(int status, const std::string &message) {
    return JsonAnswer(status, json{{"ok", false}, {"error", message}});
}

std::optional<Answer> MemoryReadRefusal(const PanelSnapshot &state) {
    // The channels come with the first download's values, the VFOs' too.
    if (state.vfos.empty()) return ErrorAnswer(503, "the radio is not ready: " + NotReady(state));
    if (state.memories.empty()) return ErrorAnswer(400, "this radio keeps no memory channels");
    return std::nullopt;
}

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

Answer AnswerRead(const ApiRequest &request, PanelBackend &backend) {
    if (request.kind == ApiRequest::Kind::Asset) return AssetAnswer(request.asset);
    const PanelSnapshot state = backend.Snapshot();
    if (request.kind == ApiRequest::Kind::MemoryCsv) return MemoryCsvAnswer(state);
    if (request.kind != ApiRequest::Kind::State) return MemoryAnswer(request, state);
    json body = StateJson(state);
    body["version"] = state.version;
    body["smeter"] = SMeterJson(state);
    return JsonAnswer(200, body);
}

void SubmitChange(const ApiRequest &request, PanelBackend &backend,
                  std::function<void(Answer)> done) {
    if (request.kind == ApiRequest::Kind::MemoryUpload)
        return UploadMemories(request, backend, std::move(done));
    const CommandCheck check = ToCommand(request, backend.Snapshot());
    if (!check.command) return done(ErrorAnswer(check.status, check.error));
    backend.Submit(*check.command, [done = std::move(done)](PanelReply reply) {
        done(JsonAnswer(reply.status, ReplyJson(reply)));
    });
}

} // namespace kovd::http
