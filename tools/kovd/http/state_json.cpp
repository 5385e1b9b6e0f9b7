#include "tools/kovd/http/state_json.h"

namespace kovd::http {

using nlohmann::json;

json ChannelJson(const PanelChannel &channel) {
    return json{{"frequency", channel.frequency}, {"mode", channel.mode},
                {"filter", channel.filter},       {"clarifier", channel.clarifier},
                {"switchA", channel.switchA},     {"switchB", channel.switchB}};
}

json StateJson(const PanelSnapshot &state) {
    json vfos = json::array();
    for (size_t i = 0; i < state.vfos.size(); ++i) {
        json vfo = ChannelJson(state.vfos[i]);
        vfo["name"] = i < state.vfoNames.size() ? state.vfoNames[i] : "VFO";
        vfos.push_back(std::move(vfo));
    }
    json memories = json::array();
    for (const PanelChannel &channel : state.memories)
        memories.push_back(ChannelJson(channel));
    json tuning = json::array();
    for (const TuningBand &band : state.tuning)
        tuning.push_back({{"low", band.low}, {"high", band.high}});
    json marks = json::array();
    for (const MeterMark &mark : state.meterMarks)
        marks.push_back({{"label", mark.label}, {"reading", mark.reading}});
    return json{
        {"type", "state"},
        {"module", state.module},
        {"radio", state.radio},
        {"device", state.device},
        {"link",
         {{"phase", LinkPhaseName(state.phase)},
          {"status", state.status},
          {"downloadStartMs", state.downloadStartMs},
          {"downloadExpectedMs", state.downloadExpectedMs},
          {"lastError", state.lastError},
          {"lastErrorMeaning", state.lastErrorMeaning},
          {"stale", state.valuesStale}}},
        {"currentVfo", state.currentVfo},
        {"radioVfo", state.radioVfo},
        {"vfos", std::move(vfos)},
        {"memories", std::move(memories)},
        {"choices",
         {{"modes", state.modeNames}, {"filters", state.filterNames}, {"vfos", state.vfoNames}}},
        {"features", {{"filter", state.hasFilter}, {"clarifier", state.hasClarifier}}},
        {"bounds",
         {{"frequencyLow", state.frequencyLow},
          {"frequencyHigh", state.frequencyHigh},
          {"tuning", std::move(tuning)},
          {"tuningText", DescribeBands(state.tuning)},
          {"clarifierLow", state.clarifierLow},
          {"clarifierHigh", state.clarifierHigh}}},
        {"meter", {{"fullScale", state.smeterFullScale}, {"marks", std::move(marks)}}},
        {"transmit",
         {{"line", state.transmit.line},
          {"keyed", state.transmit.keyed},
          {"split", state.transmit.split},
          {"txFrequency", state.transmit.txFrequency}}},
    };
}

json SMeterJson(const PanelSnapshot &state) {
    if (!state.smeterReading) return nullptr;
    return json{{"type", "smeter"},
                {"reading", *state.smeterReading},
                {"db", state.smeterDb},
                {"text", state.smeterText},
                {"timeMs", state.smeterTimeMs}};
}

json ReplyJson(const PanelReply &reply) {
    if (reply.ok) return json{{"ok", true}};
    return json{{"ok", false}, {"error", reply.message}};
}

} // namespace kovd::http
