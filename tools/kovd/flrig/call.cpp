/*
 * Carries one call from its params to its answer: the typed getters check a param and fault the
 * call themselves, and Return, Fail and Refused all end in the stored callback. Submit puts the
 * answer off until the radio service replies, so a handler that has submitted, or got nullopt from
 * a getter, must not answer again.
 */
#include "tools/kovd/flrig/call.h"

namespace kovd::flrig {

Call::Call(RadioService &service, std::shared_ptr<const FlrigWords> words, ClientNotes &client,
           std::string method, std::vector<Value> params, Done done)
    : service_(&service), words_(std::move(words)), client_(&client), method_(std::move(method)),
      params_(std::move(params)), done_(std::move(done)) {}

void Call::Return(Value value) { done_(std::move(value)); }

void Call::Fail(int code, std::string text) { done_(CallFault{code, std::move(text)}); }

void Call::Refused(const Reply &reply) {
    Fail(kRadioRefused, reply.message.empty() ? ReplyCodeName(reply.code) : reply.message);
}

void Call::Submit(Command command, Then then) {
    // The closure owns a copy of this call, callback included, so the reply can be answered after
    // the handler's own Call is gone.
    service_->Submit(std::move(command),
                     [call = *this, then = std::move(then)](const Reply &reply) mutable {
                         if (!reply.Ok()) return call.Refused(reply);
                         call.Return(then(reply));
                     });
}

void Call::Missing(size_t index, const char *what) {
    // The index counts from zero but the text from one: index 0 is reported as param 1.
    Fail(kBadParams, method_ + " takes " + what + " as its param " + std::to_string(index + 1));
}

std::optional<double> Call::NumberParam(size_t index) {
    if (index < params_.size() && params_[index].IsNumber()) return params_[index].AsNumber();
    Missing(index, "a number");
    return std::nullopt;
}

std::optional<int64_t> Call::IntParam(size_t index) {
    if (index < params_.size()) {
        const Value &param = params_[index];
        if (param.Type() == Value::Kind::Int) return param.AsInt();
        if (param.Type() == Value::Kind::Boolean) return param.AsBoolean() ? 1 : 0;
    }
    Missing(index, "an int");
    return std::nullopt;
}

std::optional<std::string> Call::StringParam(size_t index) {
    if (index < params_.size() && params_[index].Type() == Value::Kind::String)
        return params_[index].AsString();
    Missing(index, "a string");
    return std::nullopt;
}

} // namespace kovd::flrig
