// What each of the panel's routes answers, apart from HTTP: the page's
// files, the state and the memory channels read at once, and a change
// checked against the radio, then sent to it. The stream's upgrade is the
// session's.
#ifndef KOVD_HTTP_API_ROUTES_H
#define KOVD_HTTP_API_ROUTES_H

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/kovd/http/api_request.h"
#include "tools/kovd/http/state_json.h"
#include "tools/kovd/radio_service.h"

namespace kovd::http {

struct Answer {
    int status = 200;
    std::string contentType;
    std::string body;
};

Answer JsonAnswer(int status, const nlohmann::json &body);
// {"ok": false, "error": message}
Answer ErrorAnswer(int status, const std::string &message);

// Why the memory channels cannot be read now: 503 before the radio's
// values were first read (none are known), 400 for a radio that keeps none
// (the core's sentences). Values from before a lost line are read, marked
// stale.
std::optional<Answer> MemoryReadRefusal(const RadioState &state);

// True for the requests that only read: the page's files, the state, the
// memory channels.
bool IsRead(const ApiRequest &request);
Answer AnswerRead(const ApiRequest &request, const RadioState &state,
                  const std::vector<MeterMark> &marks);

// Checks a change against the radio as it is and submits it; `done` runs
// once, at once for a refusal, else when the radio has answered.
void SubmitChange(const ApiRequest &request, RadioService &radio, std::function<void(Answer)> done);

} // namespace kovd::http

#endif
