// The core's state in the JSON forms the panel's API and stream send.
#ifndef KOVD_HTTP_STATE_JSON_H
#define KOVD_HTTP_STATE_JSON_H

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/kovd/radio_state.h"

namespace kovd::http {

// An S-unit or dB mark of the meter, placed at the module reading where the
// calibration reaches it.
struct MeterMark {
    std::string label;
    double reading = 0;
};

// Where kovd's S-meter calibration reaches each S-unit and dB mark.
std::vector<MeterMark> MeterMarks(const std::function<double(float)> &readingToDb);

// {"frequency", "mode", "filter", "clarifier", "switchA", "switchB"}
nlohmann::json ChannelJson(const Channel &channel);

// Everything but the S-meter reading and the version, so that a reading
// alone leaves it unchanged: {"type": "state", ...}.
nlohmann::json StateJson(const RadioState &state, const std::vector<MeterMark> &marks);

// {"type": "smeter", "reading", "db", "text", "timeMs"}; null before the
// first reading.
nlohmann::json SMeterJson(const RadioState &state);

// The answer to a command: {"ok": true} or {"ok": false, "error": "..."}.
nlohmann::json ReplyJson(const Reply &reply);

} // namespace kovd::http

#endif
