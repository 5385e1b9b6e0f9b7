/*
 * Renders the radio's state, its S-meter reading and the replies to commands as JSON values.
 * MeterMarks runs the calibration backwards, from dB to reading, and gives the list StateJson
 * takes as its second argument. StateJson first gathers VFOs, memories, tuning bands and marks
 * into arrays, with ChannelJson shaping both kinds of channel, then puts them into one object.
 * Nothing is kept between calls, but a state rendered during a download also depends on the
 * clocks.
 */
#include "tools/kovd/http/state_json.h"

#include <chrono>
#include <optional>

#include "tools/hostlib/smeter_scale.h"
#include "tools/kovd/http/command_check.h"
#include "tools/kovd/tuning_range.h"

namespace kovd::http {

using nlohmann::json;
using namespace std::chrono;

namespace {

int64_t WallMs(system_clock::time_point at) {
    return duration_cast<milliseconds>(at.time_since_epoch()).count();
}

} // namespace

// Without a calibration there are no marks; with one, a mark the scale never reaches is left out,
// so the list may be shorter than kMarks.
std::vector<MeterMark> MeterMarks(const std::function<double(float)> &readingToDb) {
    std::vector<MeterMark> marks;
    if (!readingToDb) return marks;
    // The lowest reading whose dB reaches `db`; none when the scale never
    // gets there. The calibration rises with the reading.
    auto readingFor = [&](double db) -> std::optional<double> {
        double low = 0, high = hostlib::kSMeterFullScale;
        if (readingToDb(static_cast<float>(high)) < db) return std::nullopt;
        if (readingToDb(static_cast<float>(low)) >= db) return low;
        // Bisection: the dB at `low` stays below the mark and the dB at `high` at or above it, as
        // the two tests above establish. Were full scale 256 and the mark at 100, the first
        // middle, 128, would become `high` and the next, 64, `low`.
        for (int i = 0; i < 40; ++i) {
            const double middle = (low + high) / 2;
            (readingToDb(static_cast<float>(middle)) >= db ? high : low) = middle;
        }
        return high;
    };
    struct Mark {
        const char *label;
        double db;
    };
    // In dB relative to S9, 6 dB to the S-unit below it: S7 is (7 - 9) * 6 = -12.
    static constexpr Mark kMarks[] = {{"S1", -48}, {"S3", -36}, {"S5", -24}, {"S7", -12},
                                      {"S9", 0},   {"+20", 20}, {"+40", 40}, {"+60", 60}};
    for (const Mark &mark : kMarks)
        if (auto reading = readingFor(mark.db)) marks.push_back({mark.label, *reading});
    return marks;
}

json ChannelJson(const Channel &channel) {
    return json{{"frequency", channel.frequency},
                {"mode", channel.mode},
                {"filter", channel.filter},
                {"clarifier", channel.clarifier},
                {"switchA", channel.clarifierSwitchA},
                {"switchB", channel.clarifierSwitchB}};
}

json StateJson(const RadioState &state, const std::vector<MeterMark> &marks) {
    const std::vector<std::string> vfoNames = VfoNames(state);
    // Made an array at once, so that an empty list is sent as [] and not as the null of a default
    // json value.
    json vfos = json::array();
    for (size_t i = 0; i < state.vfos.size(); ++i) {
        json vfo = ChannelJson(state.vfos[i]);
        // Matched by position: VfoNames has to give a name for each entry of state.vfos.
        vfo["name"] = vfoNames[i];
        vfos.push_back(std::move(vfo));
    }
    json memories = json::array();
    for (const Channel &channel : state.memories)
        memories.push_back(ChannelJson(channel));
    const RadioBounds &bounds = state.bounds;
    const std::vector<TuningBand> bands =
        TuningBands(state.moduleName, bounds.frequencyLow, bounds.frequencyHigh);
    json tuning = json::array();
    for (const TuningBand &band : bands)
        tuning.push_back({{"low", band.low}, {"high", band.high}});
    json meterMarks = json::array();
    for (const MeterMark &mark : marks)
        meterMarks.push_back({{"label", mark.label}, {"reading", mark.reading}});
    // Downloading: when it began (the steady clock's start on the wall
    // clock) and how long it should take, for the page's bar.
    int64_t downloadStartMs = 0;
    int64_t downloadExpectedMs = 0;
    if (state.phase == LinkPhase::Downloading) {
        const auto elapsed = steady_clock::now() - state.downloadStarted;
        // Only the elapsed time crosses between the clocks, as their epochs differ: 2500 ms into a
        // download, at wall time 1000000, the start is 997500.
        downloadStartMs =
            WallMs(system_clock::now()) - duration_cast<milliseconds>(elapsed).count();
        downloadExpectedMs = state.downloadExpected.count();
    }
    const TransmitState &transmit = state.transmit;
    return json{
        {"type", "state"},
        {"module", state.moduleName},
        {"radio", state.radioName},
        {"device", state.device},
        {"link",
         {{"phase", LinkPhaseName(state.phase)},
          {"status", state.status},
          {"downloadStartMs", downloadStartMs},
          {"downloadExpectedMs", downloadExpectedMs},
          {"lastError", state.lastError},
          {"lastErrorMeaning", state.lastErrorMeaning},
          {"stale", state.valuesStale}}},
        {"currentVfo", state.currentVfo},
        {"radioVfo", state.radioVfo},
        {"vfos", std::move(vfos)},
        {"memories", std::move(memories)},
        {"choices",
         {{"modes", ModeNames(state)}, {"filters", FilterNames(state)}, {"vfos", vfoNames}}},
        {"features", {{"filter", bounds.filterCount > 0}, {"clarifier", bounds.hasClarifier}}},
        {"bounds",
         {{"frequencyLow", bounds.frequencyLow},
          {"frequencyHigh", bounds.frequencyHigh},
          {"tuning", std::move(tuning)},
          {"tuningText", DescribeBands(bands)},
          {"clarifierLow", bounds.clarifierLow},
          {"clarifierHigh", bounds.clarifierHigh}}},
        {"meter", {{"fullScale", hostlib::kSMeterFullScale}, {"marks", std::move(meterMarks)}}},
        {"transmit",
         {{"line", transmit.line},
          {"keyed", transmit.keyed},
          {"split", transmit.split},
          {"txFrequency", transmit.txFrequency}}},
    };
}

json SMeterJson(const RadioState &state) {
    if (!state.smeter.valid) return nullptr;
    // The time is the reading's own, not that of this call, so the same reading gives the same
    // JSON each time.
    return json{{"type", "smeter"},
                {"reading", static_cast<double>(state.smeter.reading)},
                {"db", state.smeter.dbOverS9},
                {"text", hostlib::SUnitsText(state.smeter.dbOverS9)},
                {"timeMs", WallMs(state.smeter.at)}};
}

json ReplyJson(const Reply &reply) {
    if (reply.Ok()) return json{{"ok", true}};
    // A reply without a message still gets an error text, the name of its code.
    return json{{"ok", false},
                {"error", reply.message.empty() ? ReplyCodeName(reply.code) : reply.message}};
}

} // namespace kovd::http
