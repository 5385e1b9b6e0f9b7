#include "tools/kovd/rigctld/command_handler.h"

#include <cmath>
#include <memory>

#include "tools/kovd/rigctld/dump_state.h"
#include "tools/kovd/rigctld/reply_text.h"

namespace kovd::rigctld {

namespace {

std::string VfoToken(int vfo) { return vfo == 0 ? "VFOA" : "VFOB"; }

// VFOA/A/Main -> 0, VFOB/B/Sub -> 1, currVFO -> the current one.
std::optional<int> ParseVfo(const std::string &word, int current) {
    if (word == "VFOA" || word == "A" || word == "Main" || word == "MAIN") return 0;
    if (word == "VFOB" || word == "B" || word == "Sub" || word == "SUB") return 1;
    if (word == "currVFO" || word == "VFO" || word == "CURR") return current;
    return std::nullopt;
}

std::string Text(int64_t value) { return std::to_string(value); }

} // namespace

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
    return kInternalError;
}

void CommandHandler::Handle(const ParseResult &parsed, Done done) {
    if (const auto *error = std::get_if<ParseError>(&parsed)) {
        done(ReplyText::Error(error->separator, error->info, {}, error->code), false);
        return;
    }
    if (const auto *line = std::get_if<ParsedLine>(&parsed)) {
        Run(*line, std::move(done));
        return;
    }
    done({}, false); // a blank line: nothing to say
}

bool CommandHandler::LinkUsable() const {
    const RadioState &state = service_.State();
    return state.haveRecord && !state.valuesStale;
}

void CommandHandler::Submit(const ParsedLine &line, Command command, Done done,
                            std::function<std::string(const Reply &)> answer) {
    service_.Submit(std::move(command), [line, done = std::move(done),
                                         answer = std::move(answer)](const Reply &reply) {
        if (reply.Ok() && answer) {
            done(answer(reply), false);
            return;
        }
        done(ReplyText::Error(line.separator, line.info, line.words, RprtOf(reply.code)), false);
    });
}

void CommandHandler::Run(const ParsedLine &line, Done done) {
    const RadioState &state = service_.State();
    const RadioMapping &mapping = service_.Mapping();
    const RadioBounds &bounds = state.bounds;
    const std::vector<std::string> &words = line.words;
    ReplyText reply(line.separator, line.info, words);
    auto finish = [&](int code) { done(reply.Finish(code), false); };
    auto fail = [&](int code) {
        done(ReplyText::Error(line.separator, line.info, words, code), false);
    };

    // Commands that need no radio.
    switch (line.info->id) {
    case CommandId::Quit:
        done(reply.Finish(kOk), true);
        return;
    case CommandId::ChkVfo:
        done(line.separator != 0 ? "ChkVFO: 0\n" : "0\n", false);
        return;
    case CommandId::DumpState:
        done(DumpState(state, mapping), false);
        return;
    case CommandId::DumpCaps:
        done(DumpCaps(state, mapping), false);
        return;
    case CommandId::GetPowerstat:
        reply.Value("Power Status", "1");
        return finish(kOk);
    case CommandId::GetLockMode:
        reply.Value("Locked", "0");
        return finish(kOk);
    case CommandId::SetLockMode:
    case CommandId::SetVfoOpt:
        return fail(words[0] == "0" ? kOk : kNotAvailable);
    case CommandId::GetInfo:
        reply.Value("Info", state.radioName);
        return finish(kOk);
    case CommandId::GetPtt:
    case CommandId::SetPtt:
    case CommandId::SetPowerstat:
    case CommandId::SetLevel:
    case CommandId::GetFunc:
    case CommandId::SetFunc:
    case CommandId::GetXit:
    case CommandId::SetXit:
        return fail(kNotAvailable);
    case CommandId::Refresh:
        return Submit(line, Refresh{}, std::move(done));
    default:
        break;
    }

    // Listing queries answer without the radio too.
    if (!words.empty() && words[0] == "?") {
        std::string list;
        if (line.info->id == CommandId::SetMode) {
            for (const std::string &token : mapping.Tokens())
                list += token + " ";
        } else if (line.info->id == CommandId::SetVfo) {
            list = bounds.vfoCount > 1 ? "VFOA VFOB " : "VFOA ";
        } else if (line.info->id == CommandId::GetLevel) {
            list = "STRENGTH RAWSTR ";
        } else if (line.info->id == CommandId::VfoOp) {
            list = bounds.memoryChannels > 0 ? "FROM_VFO TO_VFO " : "";
        } else {
            return fail(kInvalidParameter);
        }
        reply.Value("", list);
        return finish(kOk);
    }

    if (!LinkUsable()) return fail(kIoError);
    const VfoState &current = state.Current();

    switch (line.info->id) {
    case CommandId::GetFreq:
        reply.Value("Frequency", Text(current.frequency));
        return finish(kOk);
    case CommandId::SetFreq: {
        const auto hertz = ParseFrequency(words[0]);
        if (!hertz) return fail(kInvalidParameter);
        return Submit(line, SetFrequency{*hertz}, std::move(done));
    }
    case CommandId::GetMode: {
        const ModeEntry *entry = mapping.ForChoice(current.mode);
        if (entry == nullptr) return fail(kNotAvailable);
        reply.Value("Mode", entry->token).Value("Passband", Text(mapping.PassbandOf(current)));
        return finish(kOk);
    }
    case CommandId::SetMode: {
        int64_t passband = -1;
        if (words.size() > 1) {
            const auto parsed = ParseInteger(words[1]);
            if (!parsed) return fail(kInvalidParameter);
            passband = *parsed;
        }
        const auto resolved = mapping.Resolve(words[0], passband, current);
        if (!resolved)
            return fail(RadioMapping::TokenBit(words[0]) != 0 ? kNotAvailable : kInvalidParameter);
        return Submit(line, SetMode{resolved->mode, resolved->filter}, std::move(done));
    }
    case CommandId::GetVfo:
        reply.Value("VFO", VfoToken(state.currentVfo));
        return finish(kOk);
    case CommandId::SetVfo: {
        const auto vfo = ParseVfo(words[0], state.currentVfo);
        if (!vfo) return fail(kInvalidVfo);
        if (*vfo >= bounds.vfoCount) return fail(kNotAvailable);
        if (*vfo == state.currentVfo) return finish(kOk);
        return Submit(line, SelectVfo{*vfo}, std::move(done));
    }
    case CommandId::GetSplitVfo:
        reply.Value("Split", "0").Value("TX VFO", VfoToken(state.currentVfo));
        return finish(kOk);
    case CommandId::SetSplitVfo:
        if (words[0] == "0") return finish(kOk);
        return fail(words[0] == "1" ? kNotAvailable : kInvalidParameter);
    case CommandId::GetLevel: {
        const bool strength = words[0] == "STRENGTH";
        if (!strength && words[0] != "RAWSTR") return fail(kNotAvailable);
        return Submit(line, ReadSMeter{}, std::move(done), [line, strength](const Reply &answer) {
            ReplyText text(line.separator, line.info, line.words);
            const SMeterState &meter = *answer.smeter;
            text.Value("", strength ? Text(std::lround(meter.dbOverS9)) : Text(meter.raw));
            return text.Finish(kOk);
        });
    }
    case CommandId::GetRit:
        if (!bounds.hasClarifier) return fail(kNotAvailable);
        reply.Value("RIT", Text(current.clarifier));
        return finish(kOk);
    case CommandId::SetRit: {
        if (!bounds.hasClarifier) return fail(kNotAvailable);
        const auto offset = ParseInteger(words[0]);
        if (!offset) return fail(kInvalidParameter);
        return Submit(line, SetClarifier{static_cast<int32_t>(*offset)}, std::move(done));
    }
    case CommandId::GetMem:
        if (bounds.memoryChannels == 0) return fail(kNotAvailable);
        reply.Value("Memory#", Text(memoryChannel_));
        return finish(kOk);
    case CommandId::SetMem: {
        if (bounds.memoryChannels == 0) return fail(kNotAvailable);
        const auto channel = ParseInteger(words[0]);
        if (!channel || *channel < 0 || *channel >= bounds.memoryChannels)
            return fail(kInvalidParameter);
        memoryChannel_ = static_cast<int>(*channel);
        return finish(kOk);
    }
    case CommandId::GetChannel:
    case CommandId::SetChannel: {
        const auto channel = ParseInteger(words[0]);
        if (!channel) return fail(kInvalidParameter);
        const int number = static_cast<int>(*channel);
        if (line.info->id == CommandId::SetChannel)
            return Submit(line, MemoryWrite{number, std::nullopt}, std::move(done));
        return Submit(line, MemoryRead{number}, std::move(done),
                      [line, &mapping, number](const Reply &answer) {
                          const MemoryChannel &values = *answer.channel;
                          VfoState asVfo;
                          asVfo.mode = values.mode;
                          asVfo.filter = values.filter;
                          const ModeEntry *entry = mapping.ForChoice(values.mode);
                          ReplyText text(line.separator, line.info, line.words);
                          text.Value("Channel", Text(number))
                              .Value("Freq", Text(values.frequency))
                              .Value("Mode", entry != nullptr ? entry->token : "?")
                              .Value("Width", Text(mapping.PassbandOf(asVfo)))
                              .Value("RIT", Text(values.clarifier));
                          return text.Finish(kOk);
                      });
    }
    case CommandId::VfoOp:
        if (bounds.memoryChannels == 0) return fail(kNotAvailable);
        if (words[0] == "FROM_VFO")
            return Submit(line, MemoryWrite{memoryChannel_, std::nullopt}, std::move(done));
        if (words[0] == "TO_VFO") return LoadMemoryIntoVfo(line, std::move(done));
        return fail(kNotAvailable);
    case CommandId::GetVfoInfo: {
        int vfo = state.currentVfo;
        if (!words.empty()) {
            const auto parsed = ParseVfo(words[0], state.currentVfo);
            if (!parsed) return fail(kInvalidVfo);
            if (*parsed >= bounds.vfoCount) return fail(kNotAvailable);
            vfo = *parsed;
        }
        const VfoState &values = state.vfos.at(static_cast<size_t>(vfo));
        const ModeEntry *entry = mapping.ForChoice(values.mode);
        reply.Value("Freq", Text(values.frequency))
            .Value("Mode", entry != nullptr ? entry->token : "?")
            .Value("Width", Text(mapping.PassbandOf(values)))
            .Value("Split", "0")
            .Value("SatMode", "0");
        return finish(kOk);
    }
    default:
        return fail(kNotImplemented);
    }
}

// The radio cannot recall a channel into the VFO through this driver, so
// the channel's values are set item by item.
void CommandHandler::LoadMemoryIntoVfo(const ParsedLine &line, Done done) {
    const RadioState &state = service_.State();
    if (static_cast<size_t>(memoryChannel_) >= state.memories.size())
        return done(ReplyText::Error(line.separator, line.info, line.words, kInvalidParameter),
                    false);
    const MemoryChannel values = state.memories[static_cast<size_t>(memoryChannel_)];
    const std::vector<Command> steps = {SetFrequency{values.frequency},
                                        SetMode{values.mode, values.filter},
                                        SetClarifier{values.clarifier}};
    // Each step starts when the one before has succeeded.
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [this, line, done, steps, weakNext = std::weak_ptr(next)](size_t step) {
        if (step == steps.size()) {
            done(ReplyText::Error(line.separator, line.info, line.words, kOk), false);
            return;
        }
        service_.Submit(steps[step], [line, done, step,
                                      next = weakNext.lock()](const Reply &reply) {
            if (!reply.Ok()) {
                done(ReplyText::Error(line.separator, line.info, line.words, RprtOf(reply.code)),
                     false);
                return;
            }
            (*next)(step + 1);
        });
    };
    (*next)(0);
}

} // namespace kovd::rigctld
