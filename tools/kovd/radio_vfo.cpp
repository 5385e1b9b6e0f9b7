// Where the radio's sets land, and what kovd refuses for it.
#include "tools/kovd/radio_vfo.h"

namespace kovd {
namespace {

// With VFO B selected and the radio on VFO A, the text names A as the one that takes sets, B as
// the one that cannot be set, and A again as the one to select.
Reply Refusal(int selected, int radioVfo) {
    return Reply::Error(ReplyCode::NotAvailable,
                        "the radio takes sets only on the VFO it has selected itself, " +
                            VfoLetterName(radioVfo) + " (kovd --radio-vfo); " +
                            VfoLetterName(selected) +
                            " is as the last status download read it and cannot be set here: "
                            "select " +
                            VfoLetterName(radioVfo) + " first");
}

} // namespace

// Any number but 1 reads as VFO A.
std::string VfoLetterName(int vfo) { return vfo == 1 ? "VFO B" : "VFO A"; }

bool ReachesRadioVfo(const Command &command) {
    // SelectVfo must stay out of this list: it would be refused while the two VFOs differ, and
    // selecting the radio's VFO is the way out that the refusal names.
    return std::holds_alternative<SetFrequency>(command) ||
           std::holds_alternative<SetMode>(command) || std::holds_alternative<SetFilter>(command) ||
           std::holds_alternative<SetClarifier>(command) ||
           std::holds_alternative<MemoryWrite>(command) ||
           std::holds_alternative<MemoryRecall>(command);
}

// Takes plain numbers and not the state, so the worker can check against the driver session's
// selected VFO just before carrying a command out.
std::optional<Reply> OtherVfoRefusal(const Command &command, int selected, int radioVfo) {
    if (selected == radioVfo || !ReachesRadioVfo(command)) return std::nullopt;
    return Refusal(selected, radioVfo);
}

std::optional<Reply> RadioVfoProblem(const Command &command, const RadioState &state) {
    const int selected = state.currentVfo;
    const int radioVfo = state.radioVfo;
    if (auto refusal = OtherVfoRefusal(command, selected, radioVfo)) return refusal;
    const TransmitState &transmit = state.transmit;
    if (selected != radioVfo && transmit.split) {
        // Keying on split tunes first; a transmit value given while keyed
        // retunes at once. A release is never refused.
        const auto *ptt = std::get_if<SetPtt>(&command);
        // On VFO B with the radio on A and split on, a key is refused and an unkey passes; split
        // values are refused only while keyed.
        if ((ptt != nullptr && ptt->on) ||
            (transmit.keyed && std::holds_alternative<SetSplitValues>(command)))
            return Refusal(selected, radioVfo);
    }
    const auto *select = std::get_if<SelectVfo>(&command);
    // Only a move away from the radio's VFO is held back; selecting the radio's own VFO passes
    // even while keyed on split.
    if (select != nullptr && select->vfo != radioVfo && transmit.keyed && transmit.split)
        return Reply::Error(ReplyCode::NotAvailable, "the radio is keyed on split, tuned on " +
                                                         VfoLetterName(radioVfo) +
                                                         ": the VFO changes once it is released");
    return std::nullopt;
}

} // namespace kovd
