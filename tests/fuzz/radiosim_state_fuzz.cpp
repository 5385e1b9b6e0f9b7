// radiosim's seed and state file: any text is either refused with a line
// number or loaded; a loaded state writes out, reads back and writes out the
// same again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "tools/radiosim/radio.h"
#include "tools/radiosim/state_text.h"

using namespace radiosim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const RadioModel model = (data[0] & 1) != 0 ? RadioModel::Ft990 : RadioModel::Ft736r;
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;

    const std::unique_ptr<Radio> radio = MakeRadio(model, RadioSettings{});
    if (const std::optional<StateTextError> error = radio->LoadState(text)) {
        FUZZ_CHECK(error->line >= 1 && static_cast<size_t>(error->line) <= lines);
        FUZZ_CHECK(!error->message.empty());
        FUZZ_CHECK(error->Text().starts_with("line "));
        // What a refused text loaded before the bad line still writes out.
    }

    const std::string written = radio->StateText();
    const std::unique_ptr<Radio> copy = MakeRadio(model, RadioSettings{});
    if (const std::optional<StateTextError> error = copy->LoadState(written)) {
        std::fprintf(stderr, "state text refused: %s\n%s", error->Text().c_str(), written.c_str());
        FUZZ_CHECK(!"the state text of a radio reads back");
    }
    FUZZ_CHECK(copy->StateText() == written);
    return 0;
}
