// kovd's JSON API: any method, target and body is either refused with a
// status and a sentence or parsed into a request; a parsed state-changing
// request is either refused or becomes a command within the radio's bounds,
// and never a key of the transmitter (only a stream keys it, so that its
// end releases it). The same bytes as a stream message are a PTT or a
// refusal with its sentence.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tools/kovd/command_rules.h"
#include "tools/kovd/http/api_request.h"
#include "tools/kovd/http/command_check.h"
#include "tools/kovd/overloaded.h"
#include "tools/kovd/tuning_range.h"

using namespace kovd::http;

namespace {

kovd::RadioState Ft990State() {
    kovd::RadioState state;
    state.moduleName = "kov_ft99";
    state.radioName = "FT-990";
    state.phase = kovd::LinkPhase::Ready;
    state.haveBounds = state.haveRecord = true;
    state.vfos.resize(2);
    state.memories.resize(90);
    kovd::RadioBounds &bounds = state.bounds;
    bounds.frequencyLow = 0;
    bounds.frequencyHigh = 29999999;
    bounds.hasClarifier = true;
    bounds.clarifierLow = -9999;
    bounds.clarifierHigh = 9999;
    bounds.modeCount = 12;
    bounds.filterCount = 4;
    bounds.vfoCount = 2;
    bounds.memoryChannels = 90;
    state.names.modes = {"LSB",  "USB",  "CW 2.4k",   "CW 500",    "AM 6k",    "AM 2.4k",
                         "FM 1", "FM 2", "RTTY(LSB)", "RTTY(USB)", "PKT(LSB)", "PKT(FM)"};
    state.names.filters = {"2.4 kHz", "2.0 kHz", "500 Hz", "250 Hz"};
    state.names.vfos = {"VFO A", "VFO B"};
    return state;
}

kovd::RadioState Ft736rState() {
    kovd::RadioState state;
    state.moduleName = "kov_ft73";
    state.radioName = "FT-736R";
    state.phase = kovd::LinkPhase::Ready;
    state.haveBounds = state.haveRecord = true;
    state.vfos.resize(1);
    state.bounds.frequencyLow = 0;
    state.bounds.frequencyHigh = 1299999999;
    state.bounds.modeCount = 6;
    state.names.modes = {"LSB", "USB", "CW", "CW Narrow", "FM", "FM Narrow"};
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    static const kovd::RadioState ft990 = Ft990State();
    static const kovd::RadioState ft736r = Ft736rState();
    const kovd::RadioState &state = input.ConsumeBool() ? ft990 : ft736r;
    const kovd::RadioBounds &bounds = state.bounds;
    const std::vector<kovd::TuningBand> bands =
        kovd::TuningBands(state.moduleName, bounds.frequencyLow, bounds.frequencyHigh);
    const std::string method = input.ConsumeBool()
                                   ? std::string(input.PickValueInArray({"GET", "POST", "PUT"}))
                                   : input.ConsumeRandomLengthString(8);
    const std::string target = input.ConsumeRandomLengthString(64);
    const std::string body = input.ConsumeRemainingBytesAsString();

    const StreamMessage message = ParseStreamMessage(body);
    FUZZ_CHECK(message.ptt.has_value() == message.error.empty());
    // Only a whole message keys: nothing hides behind a NUL byte.
    if (message.ptt) FUZZ_CHECK(body.find('\0') == std::string::npos);

    const ApiParse parse = ParseApiRequest(method, target, body);
    if (!parse.request) {
        FUZZ_CHECK(parse.status >= 400 && parse.status < 500);
        FUZZ_CHECK(!parse.error.empty());
        return 0;
    }
    FUZZ_CHECK(parse.status == 200);
    const ApiRequest &request = *parse.request;
    // The panel's command, then the core's rules, as RadioService::Submit
    // holds it: a refusal of either is a status and a sentence.
    CommandCheck check = ToCommand(request, state);
    if (!check.command) {
        if (check.status != 200) FUZZ_CHECK(!check.error.empty());
        return 0;
    }
    FUZZ_CHECK(check.status == 200);
    kovd::Command command = *check.command;
    if (const auto refusal = kovd::CheckCommand(command, state)) {
        FUZZ_CHECK(refusal->Ok() || !refusal->message.empty());
        FUZZ_CHECK(HttpStatus(*refusal) == 200 || HttpStatus(*refusal) >= 400);
        if (!refusal->Ok()) return 0;
    }
    const auto channelFits = [&](int channel) {
        return channel >= 0 && channel < static_cast<int>(state.memories.size());
    };
    std::visit(
        kovd::Overloaded{
            [&](const kovd::SetFrequency &set) {
                FUZZ_CHECK(set.hertz >= bounds.frequencyLow && set.hertz <= bounds.frequencyHigh);
                FUZZ_CHECK(kovd::InBands(bands, set.hertz));
            },
            [&](const kovd::SetMode &set) {
                FUZZ_CHECK(set.mode >= 0 && set.mode < bounds.modeCount);
            },
            [&](const kovd::SetFilter &set) {
                FUZZ_CHECK(set.filter >= 0 && set.filter < bounds.filterCount);
            },
            [&](const kovd::SetClarifier &set) {
                FUZZ_CHECK(bounds.hasClarifier && set.offset >= bounds.clarifierLow &&
                           set.offset <= bounds.clarifierHigh);
            },
            [&](const kovd::SelectVfo &select) {
                FUZZ_CHECK(select.vfo >= 0 && select.vfo < static_cast<int>(state.vfos.size()));
            },
            [&](const kovd::MemoryWrite &write) { FUZZ_CHECK(channelFits(write.channel)); },
            [&](const kovd::MemoryRecall &recall) { FUZZ_CHECK(channelFits(recall.channel)); },
            [&](const kovd::Refresh &) {},
            // Only a stream keys; the API makes none of the rest.
            [&](const auto &) { FUZZ_CHECK(false); },
        },
        command);
    return 0;
}
