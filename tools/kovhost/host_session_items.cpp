// kovhost's set and get: the data items through KOVSetData and
// KOVQueryData, values checked against the record's bounds and choice names,
// and the VFO, chosen through the record and KOVQueryStatus.
#include "tools/kovhost/host_session.h"

#include <algorithm>

#include <fmt/format.h>

namespace kovhost {

namespace {

// Shown for a VFO byte that KOVQueryStatus left unwritten.
constexpr uint8_t kVfoByteUnwritten = 0xFF;

// Ties a data item as typed to the two things the session needs: the code that SetItem and
// QueryItem take, and the name under which ResolveValue finds the bounds in the record.
struct ItemTarget {
    uint8_t code;
    const char *recordItem; // the record item the data item addresses
    const char *word;       // for messages
};

// Both clarifier items name the one record item Clarifier, so they are held to the same bounds and
// differ only in the code sent. Vfo's code 0 is never sent: Set and Get branch to SetVfo and
// GetVfo before they look up a target.
ItemTarget TargetOf(DataItem item) {
    switch (item) {
    case DataItem::Frequency:
        return {ITEM_FREQUENCY, "Frequency", "frequency"};
    case DataItem::Mode:
        return {ITEM_MODE, "Mode", "mode"};
    case DataItem::Filter:
        return {ITEM_FILTER, "Filter", "filter"};
    case DataItem::ClarifierA:
        return {ITEM_CLARIFIER_A, "Clarifier", "clarifier"};
    case DataItem::ClarifierB:
        return {ITEM_CLARIFIER_B, "Clarifier", "clarifier"};
    case DataItem::Vfo:
        break;
    }
    return {0, "Vfo", "VFO choice"};
}

std::string JoinNames(const std::vector<std::string> &names) {
    return fmt::format("{}", fmt::join(names, ", "));
}

} // namespace

// Returns "" when *result may be used, else the reason. A number is stored before its range is
// checked, so after a failure *result can hold the refused value and callers must drop it. A typed
// name is looked up instead and gets no range check.
std::string HostSession::ResolveValue(const char *itemName, const char *word,
                                      const ItemValue &value, int32_t *result) const {
    const std::string module = module_.ModuleName();
    const std::vector<DecodedItem> items = DecodedRecord();
    const DecodedItem *item = FindNamedItem(items, itemName);
    // This refusal comes before the unchecked option is looked at, so --unchecked cannot reach an
    // item the module does not offer.
    if (item == nullptr || item->kind == KIND_NOT_OFFERED)
        return fmt::format("{} offers no {}", module, word);
    const StringTables &strings = module_.Strings();
    // A firstChoiceId of 0 marks an item without choice names: the list stays empty, and a name
    // typed for it gets the shorter message below.
    const std::vector<std::string> names = item->firstChoiceId != 0
                                               ? strings.Choices(item->firstChoiceId)
                                               : std::vector<std::string>{};
    if (!value.number) {
        const auto choice = item->firstChoiceId != 0
                                ? strings.FindChoice(item->firstChoiceId, value.name)
                                : std::nullopt;
        if (!choice) {
            if (names.empty())
                return fmt::format("'{}' is not a {} of {}", value.name, word, module);
            return fmt::format("'{}' is not a {} of {}; the choices are {}", value.name, word,
                               module, JoinNames(names));
        }
        *result = *choice;
        return {};
    }
    *result = *value.number;
    if (options_.unchecked) return {};
    constexpr const char *kHint = " (--unchecked passes it on)";
    if (item->shape == ItemShape::Short) {
        // The limit is the larger of the record's count and the number of names: a count of 2 with
        // 5 names allows 0 to 4. When both are 0 there is no limit to check and the number passes.
        const int64_t choices = std::max<int64_t>(item->count, static_cast<int64_t>(names.size()));
        if (choices > 0 && (*result < 0 || *result >= choices))
            return fmt::format("{} {} is out of range: {} offers 0 to {}{}", word, *result, module,
                               choices - 1, kHint);
    } else if (item->low != 0 || item->high != 0) {
        // Both ends belong to the range: with low 100 and high 200, 200 passes and 201 is refused.
        // An item whose bounds are both 0 skips this check and takes the number as typed.
        if (*result < item->low || *result > item->high)
            return fmt::format("{} {} is outside {}'s range {}..{} Hz{}", word,
                               DescribeHertz(*result), module, item->low, item->high, kHint);
    }
    return {};
}

std::string HostSession::Set(const Command &command) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    if (command.item == DataItem::Vfo) return SetVfo(command.value);
    const ItemTarget target = TargetOf(command.item);
    int32_t value = 0;
    if (auto error = ResolveValue(target.recordItem, target.word, command.value, &value);
        !error.empty())
        return error;
    const uint32_t result = session_.SetItem(target.code, value);
    // Hertz suits the frequency and both clarifiers; for a mode or filter the text is replaced by
    // the choice's name.
    std::string shown = DescribeHertz(value);
    if (command.item == DataItem::Mode || command.item == DataItem::Filter)
        shown =
            DescribeChoice(module_.Strings(),
                           command.item == DataItem::Mode ? kModeNamesId : kFilterNamesId, value);
    if (result != 1) return fmt::format("KOVSetData returned {}", result);
    Say(fmt::format("{} set to {}", DataItemWord(command.item), shown));
    return {};
}

// A host chooses the VFO by writing it into its record's Vfo value and
// calling KOVQueryStatus, which answers from the driver's copy of that VFO.
std::string HostSession::SetVfo(const ItemValue &value) {
    int32_t vfo = 0;
    if (auto error = ResolveValue("Vfo", "VFO choice", value, &vfo); !error.empty()) return error;
    // The call that downloads the status takes no choice: download first.
    if (session_.NextQueryDownloads()) {
        const hostlib::StatusAnswer download = QueryStatus();
        if (download.result != 1) return fmt::format("KOVQueryStatus returned {}", download.result);
        // Ctrl-C during the download ends the command without an error, before the choice has gone
        // to the driver.
        if (InterruptRequested()) return {};
        if (download.downloaded) {
            if (auto error = CheckDownload(); !error.empty()) return error;
        }
    }
    const hostlib::StatusAnswer answer = QueryStatus(vfo);
    if (answer.result != 1) return fmt::format("KOVQueryStatus returned {}", answer.result);
    const uint8_t vfoByte = answer.vfo.value_or(kVfoByteUnwritten);
    const std::string shown = DescribeChoice(module_.Strings(), kVfoNamesId, vfoByte);
    // A result of 1 does not prove the switch, so the byte in the answer decides: asked for 1 and
    // answered 0, the command fails. An answer without the byte counts as 0xFF, which differs from
    // a choice such as 0 or 1.
    if (vfoByte != vfo) return fmt::format("the driver stayed on VFO {}", shown);
    Say(fmt::format("vfo set to {}", shown));
    return {};
}

std::string HostSession::GetVfo() {
    const std::vector<DecodedItem> items = DecodedRecord();
    const DecodedItem *item = FindNamedItem(items, "Vfo");
    if (item == nullptr || item->kind == KIND_NOT_OFFERED)
        return fmt::format("{} offers no VFO choice", module_.ModuleName());
    std::optional<uint8_t> vfoByte;
    // The record's Vfo value is the VFO the last answer came from: asking
    // again keeps it.
    for (int call = 0; call < 2 && !vfoByte; ++call) {
        // The first call after an open may be spent on the download and bring no VFO byte; the
        // second then asks the driver. When the first answer has the byte, the loop ends there.
        const hostlib::StatusAnswer answer = QueryStatus();
        if (answer.result != 1) return fmt::format("KOVQueryStatus returned {}", answer.result);
        if (answer.downloaded) {
            if (auto error = CheckDownload(); !error.empty()) return error;
        }
        vfoByte = answer.vfo;
    }
    out_ << fmt::format("vfo: {}\n", DescribeChoice(module_.Strings(), kVfoNamesId,
                                                    vfoByte.value_or(kVfoByteUnwritten)));
    return {};
}

std::string HostSession::Get(DataItem dataItem) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    if (dataItem == DataItem::Vfo) return GetVfo();
    const ItemTarget target = TargetOf(dataItem);
    const hostlib::ItemAnswer item = session_.QueryItem(target.code);
    if (item.result != 1) return fmt::format("KOVQueryData returned {}", item.result);
    // A result of 1 is not enough: answered tells whether the call filled in a value, and without
    // this test a module lacking the item would seem to have one.
    if (!item.answered)
        return fmt::format("{} offers no {} (KOVQueryData left the record untouched)",
                           module_.ModuleName(), target.word);
    std::string shown;
    switch (dataItem) {
    case DataItem::Frequency:
        shown = DescribeHertz(item.value);
        break;
    case DataItem::Mode:
    case DataItem::Filter:
        shown =
            DescribeChoice(module_.Strings(),
                           dataItem == DataItem::Mode ? kModeNamesId : kFilterNamesId, item.value);
        break;
    case DataItem::ClarifierA:
    case DataItem::ClarifierB: {
        // One answer carries both switches, so the item asked for picks its own: ClarifierB prints
        // switch B with switchB.
        const bool a = dataItem == DataItem::ClarifierA;
        shown = fmt::format("{}, switch {} {}", DescribeHertz(item.value), a ? 'A' : 'B',
                            OnOff(a ? item.switchA : item.switchB));
        break;
    }
    case DataItem::Vfo:
        break;
    }
    out_ << fmt::format("{}: {}\n", DataItemWord(dataItem), shown);
    return {};
}

} // namespace kovhost
