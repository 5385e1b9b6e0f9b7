/*
 * Hands out the memory channels as CSV text and stores an uploaded CSV in the radio. An upload
 * passes the readiness checks, the parser and ToMemoryWrite row by row, and a refusal there ends
 * it before the first write is submitted. The accepted writes then live in a shared Upload, whose
 * WriteNext submits one, waits for its reply and runs again until the list is done.
 */
#include "tools/kovd/http/memory_upload.h"

#include <memory>
#include <vector>

#include "tools/kovd/command_rules.h"
#include "tools/kovd/http/command_check.h"
#include "tools/kovd/http/memory_csv.h"

namespace kovd::http {

namespace {

using nlohmann::json;

// The writes one after another: the radio takes one command at a time, and
// a page watching the stream sees the channels change in order.
struct Upload {
    RadioService &radio;
    std::vector<MemoryWrite> writes;
    size_t next = 0;
    size_t empty = 0; // lines of empty channels, left alone
    json failed = json::array();
    std::function<void(Answer)> done;

    static void WriteNext(const std::shared_ptr<Upload> &upload) {
        if (upload->next == upload->writes.size()) {
            // By now each write has either failed or been stored: 5 writes with 2 failures give
            // stored 3 and ok false, still under status 200.
            const auto stored = upload->writes.size() - upload->failed.size();
            return upload->done(JsonAnswer(200, json{{"ok", upload->failed.empty()},
                                                     {"stored", stored},
                                                     {"empty", upload->empty},
                                                     {"failed", upload->failed}}));
        }
        // `next` moves on before Submit, so that the reply handler finds the following write
        // whenever it runs.
        const MemoryWrite &write = upload->writes[upload->next++];
        // The handler's copy of the pointer keeps the Upload alive between replies, after
        // UploadMemories has returned.
        upload->radio.Submit(write, [upload, channel = write.channel](const Reply &reply) {
            if (!reply.Ok())
                upload->failed.push_back({{"channel", channel}, {"error", reply.message}});
            WriteNext(upload);
        });
    }
};

} // namespace

Answer MemoryCsvAnswer(const RadioState &state) {
    if (auto refused = MemoryReadRefusal(state)) return *refused;
    return {200, "text/csv; charset=utf-8", FormatMemoryCsv(state)};
}

void UploadMemories(const ApiRequest &request, RadioService &radio,
                    std::function<void(Answer)> done) {
    const RadioState &state = radio.State();
    if (auto refused = NotReadyReply(state))
        return done(ErrorAnswer(HttpStatus(*refused), refused->message));
    // Channel 0 is there when any is.
    Command first = MemoryRead{0};
    if (auto refused = ValueProblem(first, state))
        return done(ErrorAnswer(HttpStatus(*refused), refused->message));
    const MemoryCsvParse parse = ParseMemoryCsv(request.csv);
    if (!parse.error.empty()) return done(ErrorAnswer(400, parse.error));
    if (parse.channels.empty()) return done(ErrorAnswer(400, "the file names no channel"));
    // `done` is moved into the Upload, so later answers have to go through upload->done.
    auto upload = std::make_shared<Upload>(Upload{radio, {}, 0, 0, json::array(), std::move(done)});
    for (const CsvChannel &row : parse.channels) {
        CsvWrite write = ToMemoryWrite(row, state);
        if (write.empty)
            ++upload->empty;
        else if (!write.command)
            return upload->done(ErrorAnswer(400, write.error));
        else
            upload->writes.push_back(*write.command);
    }
    // With empty channels only there are no writes, and this answers at once with stored 0.
    Upload::WriteNext(upload);
}

} // namespace kovd::http
