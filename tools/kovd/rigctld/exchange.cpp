/*
 * Turns what a handler decides into one reply for the client. A handler adds values to the reply
 * text and then finishes it, or answers at once with an error or ready text; each of these ends by
 * calling done_. Submit puts the radio service in between and finishes from its callback.
 */
#include "tools/kovd/rigctld/exchange.h"

namespace kovd::rigctld {

int RprtOf(ReplyCode code) {
    switch (code) {
    case ReplyCode::Ok:
        return kOk;
    case ReplyCode::InvalidArgument:
        return kInvalidParameter;
    case ReplyCode::NotAvailable:
        return kNotAvailable;
    case ReplyCode::LinkDown:
    case ReplyCode::ShuttingDown:
        return kIoError;
    }
    // Reached by a code the switch does not name.
    return kInternalError;
}

Exchange::Exchange(RadioService &service, std::shared_ptr<const HamlibModes> modes,
                   ClientNotes &client, const ParsedCommand &line, Done done)
    : service_(&service), modes_(std::move(modes)), client_(&client), line_(line),
      text_(line.separator, line.info, line.words), done_(std::move(done)) {}

Exchange &Exchange::Value(const std::string &label, const std::string &value) {
    text_.Value(label, value);
    return *this;
}

void Exchange::Finish(int code) { done_({text_.Finish(code), code, {}, false}); }

void Exchange::Fail(int code, std::string why) {
    // The text is built anew from the line, so values added earlier do not reach the client.
    done_({ReplyText::Error(line_.separator, line_.info, line_.words, code), code, std::move(why),
           false});
}

void Exchange::Send(std::string text) { done_({std::move(text), kOk, {}, false}); }

void Exchange::Quit() { done_({text_.Finish(kOk), kOk, {}, true}); }

void Exchange::Submit(Command command, Fill fill) {
    // The callback owns a copy of the exchange with the values added so far, so it does not depend
    // on the handler's own object. It must not be finished by fill, because Finish follows.
    service_->Submit(
        std::move(command),
        [self = *this, fill = std::move(fill)](const Reply &reply) mutable {
            if (!reply.Ok()) return self.Fail(RprtOf(reply.code), reply.message);
            if (fill) fill(reply, self);
            self.Finish(kOk);
        },
        client_->id);
}

} // namespace kovd::rigctld
