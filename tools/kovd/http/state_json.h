// The radio's state in the JSON forms the API and the stream send.
#ifndef KOVD_HTTP_STATE_JSON_H
#define KOVD_HTTP_STATE_JSON_H

#include <nlohmann/json.hpp>

#include "tools/kovd/http/panel_backend.h"

namespace kovd::http {

nlohmann::json ChannelJson(const PanelChannel &channel);

// Everything but the S-meter reading and the version, so that a reading
// alone leaves it unchanged: {"type": "state", ...}.
nlohmann::json StateJson(const PanelSnapshot &state);

// {"type": "smeter", "reading", "db", "text", "timeMs"}; null before the
// first reading.
nlohmann::json SMeterJson(const PanelSnapshot &state);

// The answer to a command: {"ok": true} or {"ok": false, "error": "..."}.
nlohmann::json ReplyJson(const PanelReply &reply);

} // namespace kovd::http

#endif
