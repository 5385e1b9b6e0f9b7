// Trace lines: one per frame received and per reply sent, in words.
#ifndef RADIOSIM_TRACE_H
#define RADIOSIM_TRACE_H

#include "tools/radiosim/frame.h"
#include "tools/radiosim/radio.h"

#include <string>
#include <string_view>

namespace radiosim {

// "[    12 ms] FT-990 <- 00 95 41 01 0A  set frequency 14.195000 MHz"; with
// microseconds "[    12.345 ms] ...", for readers that time events
// finer than a millisecond (a reader of whole milliseconds still reads 12).
std::string TraceLine(Nanos sinceStart, std::string_view radio, std::string_view text,
                      bool microseconds = false);
// "<- 00 95 41 01 0A  set frequency 14.195000 MHz"
std::string ReceivedText(const Frame &frame, std::string_view description);
// "-> status request, 1493 bytes sent"
std::string SentText(std::string_view summary);

} // namespace radiosim

#endif
