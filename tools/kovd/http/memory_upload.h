// The panel's memory file: the channels downloaded as CSV, and a CSV
// uploaded and stored through the radio channel by channel (the memory
// write every other door uses), answered with each channel that did not
// take.
#ifndef KOVD_HTTP_MEMORY_UPLOAD_H
#define KOVD_HTTP_MEMORY_UPLOAD_H

#include <functional>

#include "tools/kovd/http/api_request.h"
#include "tools/kovd/http/api_routes.h"
#include "tools/kovd/radio_service.h"

namespace kovd::http {

// GET /api/memory.csv
Answer MemoryCsvAnswer(const RadioState &state);

// POST /api/memory.csv: the whole file is checked before any channel is
// written (400 naming the line); then `done` gets {"ok", "stored", "empty"
// (lines of empty channels, left alone), "failed": [{"channel", "error"}]}.
void UploadMemories(const ApiRequest &request, RadioService &radio,
                    std::function<void(Answer)> done);

} // namespace kovd::http

#endif
