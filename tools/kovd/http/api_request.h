// The panel's JSON API, parsed: a request's method, target and body become
// a request of a known route with well-formed values (command_check.h then
// holds a state-changing one to the radio's choices and bounds). No I/O
// here; every refusal is a status and a sentence.
//
//   GET  /api/state              the whole state
//   GET  /api/memory             every memory channel
//   GET  /api/memory/N           one channel
//   GET  /api/memory.csv         every channel as CSV (memory_csv.h)
//   POST /api/memory.csv         a CSV body: its channels stored one by one
//   POST /api/set                {"item": "frequency"|"mode"|"filter"|"clarifier", "value": ...}
//   POST /api/vfo                {"vfo": "A"|"B"|0|1}
//   POST /api/memory/N           store the current VFO in channel N; fields of
//                                {"frequency","mode","filter","clarifier","switchA","switchB"}
//                                replace the VFO's values
//   POST /api/memory/N/recall    the current VFO takes channel N's values
//   POST /api/refresh            reopen the port and download the status again
//   GET  /api/stream             WebSocket: state and S-meter messages out;
//                                {"ptt": true|false} in, keying the transmitter
//                                for this stream (its closing releases it)
//   GET  / and /<asset>          the page
//   HEAD on any route             what GET answers, without the body
#ifndef KOVD_HTTP_API_REQUEST_H
#define KOVD_HTTP_API_REQUEST_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovd::http {

// Bodies above this many bytes are refused before they are read.
constexpr size_t kMaxBodyBytes = 8 * 1024;

// A value given as a number or as a choice name.
struct ApiValue {
    std::optional<int64_t> number;
    std::string name;
};

struct ApiRequest {
    enum class Kind {
        Asset,
        State,
        MemoryList,
        MemoryRead,
        Set,
        SelectVfo,
        MemoryWrite,
        MemoryRecall,
        MemoryCsv,
        MemoryUpload,
        Refresh,
        Stream
    };
    Kind kind = Kind::State;
    std::string asset; // Asset: file name, "index.html" for "/"
    std::string item;  // Set: frequency, mode, filter, clarifier
    ApiValue value;    // Set: the value; SelectVfo: the VFO
    int channel = 0;   // Memory*
    std::string csv;   // MemoryUpload: the file, as it came
    struct Fields {    // MemoryWrite: what replaces the VFO's values
        std::optional<int64_t> frequency;
        std::optional<ApiValue> mode;
        std::optional<ApiValue> filter;
        std::optional<int64_t> clarifier;
        std::optional<bool> switchA;
        std::optional<bool> switchB;
    } fields;
};

struct ApiParse {
    std::optional<ApiRequest> request;
    int status = 200;  // 400, 404, 405 when refused
    std::string error; // the sentence to answer with
};

// Checks the method, the route and the body's JSON shape.
ApiParse ParseApiRequest(std::string_view method, std::string_view target, std::string_view body);

// A message the page sends on its stream. Only the PTT is a stream
// message: it must end with the stream, which an API request cannot.
struct StreamMessage {
    std::optional<bool> ptt;
    std::string error; // when refused: the sentence to answer with
};
StreamMessage ParseStreamMessage(std::string_view text);

// Enough of a client's text to recognise it in a message, in quotes.
std::string Quoted(std::string_view text);

} // namespace kovd::http

#endif
