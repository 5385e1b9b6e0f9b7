// kovhost's S-meter: one reading, or a poll until its count or Ctrl-C.
#include "tools/kovhost/host_session.h"

#include <fmt/format.h>

namespace kovhost {

std::string HostSession::SMeter(const Command &command) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    // A single reading without an interval gets the plain line; count 1 with an interval still
    // goes through the loop below.
    if (!command.everyMs && command.count == 1) {
        out_ << fmt::format("S-meter: {}\n",
                            DescribeSMeter(session_.ReadSMeter().reading, session_.Scale()));
        return {};
    }
    // count 0 polls until Ctrl-C.
    const bool endless = command.count == 0;
    const size_t width = endless ? 6 : std::to_string(command.count).size();
    for (int reading = 1; (endless || reading <= command.count) && !InterruptRequested();
         ++reading) {
        // The wait comes before each reading but the first, so 10 readings have 9 waits and none
        // trails the last.
        if (reading > 1) InterruptibleSleep(command.everyMs.value_or(0));
        if (InterruptRequested()) break;
        const float value = session_.ReadSMeter().reading;
        out_ << FormatSMeterRow(reading, width, value, session_.Scale());
        FlushOutput();
        // Without this stop an endless poll would run on after its output pipe had closed.
        if (OutputFailed()) break;
    }
    return {};
}

} // namespace kovhost
