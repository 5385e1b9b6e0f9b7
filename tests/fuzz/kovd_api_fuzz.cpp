// kovd's JSON API: any method, target and body is either refused with a
// status and a sentence or parsed into a request; a parsed state-changing
// request is either refused or becomes a command within the radio's bounds,
// and never a key of the transmitter (only a stream keys it, so that its
// end releases it). The same bytes as a stream message are a PTT or a
// refusal with its sentence.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "tools/kovd/http/api_request.h"
#include "tools/kovd/http/command_check.h"

using namespace kovd::http;

namespace {

PanelSnapshot Ft990Snapshot() {
    PanelSnapshot state;
    state.module = "kov_ft99";
    state.radio = "FT-990";
    state.phase = kovd::LinkPhase::Ready;
    state.vfos.resize(2);
    state.memories.resize(90);
    state.hasFilter = true;
    state.hasClarifier = true;
    state.frequencyLow = 0;
    state.frequencyHigh = 29999999;
    state.tuning = kovd::TuningBands(state.module, state.frequencyLow, state.frequencyHigh);
    state.clarifierLow = -9999;
    state.clarifierHigh = 9999;
    state.modeNames = {"LSB",  "USB",  "CW 2.4k",   "CW 500",    "AM 6k",    "AM 2.4k",
                       "FM 1", "FM 2", "RTTY(LSB)", "RTTY(USB)", "PKT(LSB)", "PKT(FM)"};
    state.filterNames = {"2.4 kHz", "2.0 kHz", "500 Hz", "250 Hz"};
    state.vfoNames = {"VFO A", "VFO B"};
    return state;
}

PanelSnapshot Ft736rSnapshot() {
    PanelSnapshot state;
    state.module = "kov_ft73";
    state.radio = "FT-736R";
    state.phase = kovd::LinkPhase::Ready;
    state.vfos.resize(1);
    state.frequencyLow = 0;
    state.frequencyHigh = 1299999999;
    state.tuning = kovd::TuningBands(state.module, state.frequencyLow, state.frequencyHigh);
    state.modeNames = {"LSB", "USB", "CW", "CW Narrow", "FM", "FM Narrow"};
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    static const PanelSnapshot ft990 = Ft990Snapshot();
    static const PanelSnapshot ft736r = Ft736rSnapshot();
    const PanelSnapshot &state = input.ConsumeBool() ? ft990 : ft736r;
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
    // A channel's range is the radio's: the check below and the server hold
    // it to the snapshot.
    const CommandCheck check = ToCommand(request, state);
    if (!check.command) {
        if (check.status != 200) FUZZ_CHECK(!check.error.empty());
        return 0;
    }
    FUZZ_CHECK(check.status == 200);
    const PanelCommand &command = *check.command;
    switch (command.kind) {
    case PanelCommand::Kind::SetFrequency:
        FUZZ_CHECK(command.value >= state.frequencyLow && command.value <= state.frequencyHigh);
        FUZZ_CHECK(kovd::InBands(state.tuning, command.value));
        break;
    case PanelCommand::Kind::SetMode:
        FUZZ_CHECK(command.value >= 0 &&
                   command.value < static_cast<int64_t>(state.modeNames.size()));
        break;
    case PanelCommand::Kind::SetFilter:
        FUZZ_CHECK(state.hasFilter && command.value >= 0 &&
                   command.value < static_cast<int64_t>(state.filterNames.size()));
        break;
    case PanelCommand::Kind::SetClarifier:
        FUZZ_CHECK(state.hasClarifier && command.value >= state.clarifierLow &&
                   command.value <= state.clarifierHigh);
        break;
    case PanelCommand::Kind::SelectVfo:
        FUZZ_CHECK(command.value >= 0 && command.value < static_cast<int64_t>(state.vfos.size()));
        break;
    case PanelCommand::Kind::MemoryWrite:
    case PanelCommand::Kind::MemoryRecall:
        FUZZ_CHECK(command.channel >= 0 &&
                   command.channel < static_cast<int64_t>(state.memories.size()));
        break;
    case PanelCommand::Kind::Refresh:
        break;
    case PanelCommand::Kind::SetPtt:
        FUZZ_CHECK(false);
        break;
    }
    return 0;
}
