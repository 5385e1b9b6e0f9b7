/*
 * Turns decoded record items, memory channels, string tables and S-meter readings into text, which
 * the functions return and never print themselves. The small Describe functions make single
 * values, and the Format functions put these into labelled lines, table rows or whole tables.
 * Tables known in full go through TextTable, which measures its cells, while channel and S-meter
 * rows use set widths so that each can be made alone.
 */
#include "tools/kovhost/record_format.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "tools/kovhost/text_table.h"

namespace kovhost {

// The colon counts towards the 12 columns: "Mode:" gets seven blanks. A longer label is not cut
// but pushes its value to the right.
std::string Labelled(const std::string &label, const std::string &value) {
    return fmt::format("{:<12}{}\n", label + ":", value);
}

std::string DescribeChoice(const StringTables &strings, uint32_t firstChoiceId, int32_t value) {
    // A firstChoiceId of 0 means the item has no names. The range test comes before the cast, so a
    // negative value cannot wrap round to some other string's id. With a first id of 100, value 1
    // looks up 101.
    if (firstChoiceId != 0 && value >= 0 && value < 65536)
        if (const auto name = strings.Text(firstChoiceId + static_cast<uint32_t>(value)))
            return fmt::format("{} ({})", value, *name);
    return std::to_string(value);
}

std::string DescribeHertz(int32_t hertz) { return fmt::format("{} Hz", hertz); }

const char *OnOff(int32_t flag) { return flag != 0 ? "on" : "off"; }

std::string DescribeItemValue(const DecodedItem &item, const StringTables &strings) {
    // Comes before the shape is looked at, so the value of an item that is not offered is never
    // shown.
    if (item.kind == KIND_NOT_OFFERED) return "-";
    switch (item.shape) {
    case ItemShape::Short:
        return DescribeChoice(strings, item.firstChoiceId, item.value);
    case ItemShape::Range:
        // Among range items a name marks a frequency: a named one is shown in Hz, an unnamed one
        // as a bare number.
        return item.name != nullptr ? DescribeHertz(item.value) : std::to_string(item.value);
    case ItemShape::Offset:
        return fmt::format("{}, switch A {}, switch B {}", DescribeHertz(item.value),
                           OnOff(item.switchA), OnOff(item.switchB));
    }
    // Reached only by a shape that has no case above.
    return "?";
}

std::string DescribeItemBounds(const DecodedItem &item) {
    if (item.kind == KIND_NOT_OFFERED) return "-";
    if (item.shape == ItemShape::Short)
        return item.count != 0 ? fmt::format("count {}", item.count) : "-";
    // Both bounds at 0 are shown as no bounds; a range such as 0..5 still prints.
    if (item.low == 0 && item.high == 0) return "-";
    return fmt::format("{}..{}", item.low, item.high);
}

std::string FormatRecord(const RecordLayout &layout, const std::vector<DecodedItem> &items,
                         const StringTables &strings, bool allItems) {
    // Counted over all items before any are filtered out, so the heading gives the same totals
    // with or without allItems.
    const auto offered = std::count_if(items.begin(), items.end(), [](const DecodedItem &item) {
        return item.kind != KIND_NOT_OFFERED;
    });
    TextTable table({{"Item", Align::Right},
                     {"Offset", Align::Right},
                     {"Name", Align::Left},
                     {"Shape", Align::Left},
                     {"Kind", Align::Right},
                     {"Bounds", Align::Left},
                     {"Value", Align::Left}});
    for (const DecodedItem &item : items) {
        if (!allItems && item.kind == KIND_NOT_OFFERED) continue;
        table.AddRow({std::to_string(item.index), std::to_string(item.offset),
                      item.name != nullptr ? item.name : "-", ShapeName(item.shape),
                      std::to_string(item.kind), DescribeItemBounds(item),
                      DescribeItemValue(item, strings)});
    }
    return fmt::format("{} record: {} bytes, {} items, {} offered\n{}", layout.moduleName,
                       layout.size, items.size(), offered, table.Render());
}

std::string FormatNamedValues(const std::vector<DecodedItem> &items, const StringTables &strings) {
    std::string text;
    // Items without a name are left out here even when offered; FormatRecord shows them with "-"
    // as the name.
    for (const DecodedItem &item : items)
        if (item.name != nullptr && item.kind != KIND_NOT_OFFERED)
            text += Labelled(item.name, DescribeItemValue(item, strings));
    return text;
}

std::string FormatChannel(int channel, const ChannelFields &fields, const StringTables &strings) {
    return fmt::format("{}{}{}{}{}{}", Labelled("Channel", std::to_string(channel)),
                       Labelled("Frequency", DescribeHertz(fields.frequency)),
                       Labelled("Clarifier", DescribeHertz(fields.clarifier)),
                       Labelled("Switches", fmt::format("A {}, B {}", OnOff(fields.switchA),
                                                        OnOff(fields.switchB))),
                       Labelled("Mode", DescribeChoice(strings, kModeNamesId, fields.mode)),
                       Labelled("Filter", DescribeChoice(strings, kFilterNamesId, fields.filter)));
}

// Fixed widths, so that rows can be printed one by one as they are read.
constexpr const char *kChannelRow = "{:>3}  {:>13}  {:>10}  {:<3}  {:<3}  {:<16}  {}\n";

std::string ChannelTableHeader() {
    // Shares its format with the rows, which keeps headings and values aligned. The fields give no
    // type, so the first takes both the text "Ch" and a channel number. The frequency column's 13
    // places just hold "2147483647 Hz", the largest int32_t.
    return fmt::format(kChannelRow, "Ch", "Frequency", "Clarifier", "A", "B", "Mode", "Filter");
}

std::string FormatChannelRow(int channel, const ChannelFields &fields,
                             const StringTables &strings) {
    return fmt::format(kChannelRow, channel, DescribeHertz(fields.frequency),
                       DescribeHertz(fields.clarifier), OnOff(fields.switchA),
                       OnOff(fields.switchB), DescribeChoice(strings, kModeNamesId, fields.mode),
                       DescribeChoice(strings, kFilterNamesId, fields.filter));
}

std::string FormatStringTables(const StringTables &strings) {
    TextTable table({{"Bundle", Align::Right},
                     {"Code page", Align::Right},
                     {"Id", Align::Right},
                     {"Text", Align::Left}});
    for (const StringEntry &entry : strings.Entries())
        table.AddRow({std::to_string(entry.bundle), std::to_string(entry.codePage),
                      std::to_string(entry.id), entry.text});
    return table.Render();
}

std::string SMeterBar(float reading) {
    constexpr int kWidth = 40;
    // NaN and infinity give an empty bar. NaN has to be caught here, since clamp would let it
    // through to lround.
    double share = std::isfinite(reading) ? reading / hostlib::kSMeterFullScale : 0.0;
    // Keeps filled between 0 and 40; beyond that one of the two widths below would be negative,
    // which fmt rejects.
    share = std::clamp(share, 0.0, 1.0);
    // A reading of 100 on a full scale of 200 is a share of 0.5, so 20 of the 40 places are
    // filled.
    const int filled = static_cast<int>(std::lround(share * kWidth));
    // Both fields print an empty string: the first is padded with '#', the second with blanks, so
    // the bar is always 42 characters with its ends.
    return fmt::format("|{:#<{}}{:<{}}|", "", filled, "", kWidth - filled);
}

std::string DescribeReading(float reading) { return fmt::format("{:.2f}", reading); }

std::string DescribeSMeter(float reading, const hostlib::SMeterScale &scale) {
    return fmt::format("{} of {:g} ({})", DescribeReading(reading), hostlib::kSMeterFullScale,
                       hostlib::SUnitsText(scale.Db(reading)));
}

// The caller chooses numberWidth, wide enough for its last number, so that rows made one at a time
// line up. The reading's six places fit "200.00".
std::string FormatSMeterRow(int number, size_t numberWidth, float reading,
                            const hostlib::SMeterScale &scale) {
    return fmt::format("{:>{}}  {:>6}  {:<6}  {}\n", number, numberWidth, DescribeReading(reading),
                       hostlib::SUnitsText(scale.Db(reading)), SMeterBar(reading));
}

} // namespace kovhost
