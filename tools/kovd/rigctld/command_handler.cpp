#include "tools/kovd/rigctld/command_handler.h"

#include <chrono>

#include "tools/kovd/rigctld/command_table.h"
#include "tools/kovd/rigctld/reply_text.h"

namespace kovd::rigctld {

namespace {

// How long a command waits for the first open and status download before
// it is answered as the line stands.
constexpr std::chrono::seconds kFirstOpenWait{20};

// The first open has ended (kovd may wait for the device or the radio
// since, and try it again): a command is answered as the line stands, at
// once.
bool WaitingForTheRadio(const RadioState &state) {
    return state.firstOpenEnded || state.phase == LinkPhase::Closed;
}

bool FirstOpenEnded(const RadioState &state) {
    return state.haveRecord || WaitingForTheRadio(state);
}

bool BoundsKnown(const RadioState &state) { return state.haveBounds || WaitingForTheRadio(state); }

} // namespace

void CommandHandler::Handle(const ParseResult &parsed, Done done) {
    if (const auto *error = std::get_if<ParseError>(&parsed)) {
        done({ReplyText::Error(error->separator, error->info, {}, error->code), error->code,
              error->message, false});
        return;
    }
    Run(std::get<ParsedCommand>(parsed), std::move(done));
}

bool CommandHandler::LinkUsable() const {
    const RadioState &state = service_.State();
    return state.haveRecord && !state.valuesStale;
}

void CommandHandler::Run(const ParsedCommand &line, Done done) {
    Exchange exchange(service_, modes_, client_, line, std::move(done));
    const CommandRow *row = &FindCommandRow(line.info->id);
    // "?" in place of a token lists the tokens, without the radio.
    if (row->list != nullptr && !line.words.empty() && line.words[0] == "?") {
        exchange.Value("", row->list(exchange));
        return exchange.Finish(kOk);
    }
    if (row->needs == Needs::Nothing) return row->handle(exchange);
    // A client started beside kovd may ask before the radio is open; it
    // waits for the open (and the download) instead of failing.
    service_.Await(row->needs == Needs::Radio ? FirstOpenEnded : BoundsKnown, kFirstOpenWait,
                   [this, row, exchange]() mutable { Answer(*row, exchange); });
}

void CommandHandler::Answer(const CommandRow &row, Exchange &exchange) {
    if (row.needs == Needs::Radio && !LinkUsable()) {
        const RadioState &state = service_.State();
        return exchange.Fail(kIoError,
                             std::string("no values of the radio to serve: the line is ") +
                                 LinkPhaseName(state.phase) +
                                 (state.valuesStale ? ", the values stale" : ""));
    }
    row.handle(exchange);
}

} // namespace kovd::rigctld
