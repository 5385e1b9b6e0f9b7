// radiosim's side of the line: any bytes from a driver, cut into reads of any
// size, assembled into frames and decoded by the simulated radio. The radio
// answers only what it knows, with replies of the sizes the drivers read,
// and its state stays one that its state file can carry.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tools/radiosim/frame.h"
#include "tools/radiosim/radio.h"
#include "tools/radiosim/trace.h"

using namespace radiosim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    const RadioModel model = input.ConsumeBool() ? RadioModel::Ft990 : RadioModel::Ft736r;
    const std::unique_ptr<Radio> radio = MakeRadio(model, RadioSettings{});

    FrameAssembler assembler;
    size_t fed = 0;
    size_t framesSeen = 0;
    while (input.remaining_bytes() > 0) {
        const std::vector<Byte> chunk =
            input.ConsumeBytes<Byte>(input.ConsumeIntegralInRange<size_t>(1, 16));
        fed += chunk.size();
        for (const Frame &frame : assembler.Feed(chunk)) {
            ++framesSeen;
            const FrameOutcome outcome = radio->Receive(frame);
            FUZZ_CHECK(!outcome.description.empty());
            FUZZ_CHECK(!ReceivedText(frame, outcome.description).empty());
            if (outcome.closing) FUZZ_CHECK(frame[Opcode] == 0x80);
            if (!outcome.reply) continue;
            // Only the status and S-meter requests are answered.
            const size_t replySize = outcome.reply->bytes.size();
            if (frame[Opcode] == 0xF7) {
                FUZZ_CHECK(replySize == 5);
            } else {
                FUZZ_CHECK(model == RadioModel::Ft990 && frame[Opcode] == 0x10);
                FUZZ_CHECK(replySize == 5 + 93 * 16);
            }
        }
        FUZZ_CHECK(framesSeen == fed / kFrameSize);
        FUZZ_CHECK(assembler.PendingBytes() == fed % kFrameSize);
    }

    // Whatever the frames did, the state file writes it and reads it back.
    const std::string text = radio->StateText();
    const std::unique_ptr<Radio> copy = MakeRadio(model, RadioSettings{});
    if (const std::optional<StateTextError> error = copy->LoadState(text)) {
        std::fprintf(stderr, "state text refused: %s\n%s", error->Text().c_str(), text.c_str());
        FUZZ_CHECK(!"the state text of a radio reads back");
    }
    FUZZ_CHECK(copy->StateText() == text);
    return 0;
}
