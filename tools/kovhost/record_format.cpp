#include "tools/kovhost/record_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/kovhost/text_table.h"

namespace kovhost {

namespace {

std::string PadRight(std::string text, size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

std::string PadLeft(const std::string &text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

} // namespace

std::string Labelled(const std::string &label, const std::string &value) {
    std::string line = label + ":";
    line.resize(std::max<size_t>(line.size() + 1, 12), ' ');
    return line + value + "\n";
}

std::string DescribeChoice(const StringTables &strings, uint32_t firstChoiceId, int32_t value) {
    std::string text = std::to_string(value);
    if (firstChoiceId != 0 && value >= 0 && value < 65536) {
        const auto name = strings.Text(firstChoiceId + static_cast<uint32_t>(value));
        if (name) text += " (" + *name + ")";
    }
    return text;
}

std::string DescribeHertz(int32_t hertz) { return std::to_string(hertz) + " Hz"; }

const char *OnOff(int32_t flag) { return flag != 0 ? "on" : "off"; }

std::string DescribeItemValue(const DecodedItem &item, const StringTables &strings) {
    if (item.kind == KIND_NOT_OFFERED) return "-";
    switch (item.shape) {
    case ItemShape::Short:
        return DescribeChoice(strings, item.firstChoiceId, item.value);
    case ItemShape::Range:
        return item.name != nullptr ? DescribeHertz(item.value) : std::to_string(item.value);
    case ItemShape::Offset:
        return DescribeHertz(item.value) + ", switch A " + OnOff(item.switchA) + ", switch B " +
               OnOff(item.switchB);
    }
    return "?";
}

std::string DescribeItemBounds(const DecodedItem &item) {
    if (item.kind == KIND_NOT_OFFERED) return "-";
    if (item.shape == ItemShape::Short)
        return item.count != 0 ? "count " + std::to_string(item.count) : "-";
    if (item.low == 0 && item.high == 0) return "-";
    return std::to_string(item.low) + ".." + std::to_string(item.high);
}

std::string FormatRecord(const RecordLayout &layout, const std::vector<DecodedItem> &items,
                         const StringTables &strings, bool allItems) {
    const auto offered = std::count_if(items.begin(), items.end(), [](const DecodedItem &item) {
        return item.kind != KIND_NOT_OFFERED;
    });
    std::string text = std::string(layout.moduleName) + " record: " + std::to_string(layout.size) +
                       " bytes, " + std::to_string(items.size()) + " items, " +
                       std::to_string(offered) + " offered\n";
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
    return text + table.Render();
}

std::string FormatNamedValues(const std::vector<DecodedItem> &items, const StringTables &strings) {
    std::string text;
    for (const DecodedItem &item : items)
        if (item.name != nullptr && item.kind != KIND_NOT_OFFERED)
            text += Labelled(item.name, DescribeItemValue(item, strings));
    return text;
}

std::string FormatChannel(int channel, const ChannelFields &fields, const StringTables &strings) {
    return Labelled("Channel", std::to_string(channel)) +
           Labelled("Frequency", DescribeHertz(fields.frequency)) +
           Labelled("Clarifier", DescribeHertz(fields.clarifier)) +
           Labelled("Switches",
                    std::string("A ") + OnOff(fields.switchA) + ", B " + OnOff(fields.switchB)) +
           Labelled("Mode", DescribeChoice(strings, kModeNamesId, fields.mode)) +
           Labelled("Filter", DescribeChoice(strings, kFilterNamesId, fields.filter));
}

// Fixed widths, so that rows can be printed one by one as they are read.
std::string ChannelTableHeader() {
    return PadLeft("Ch", 3) + "  " + PadLeft("Frequency", 13) + "  " + PadLeft("Clarifier", 10) +
           "  A    B    " + PadRight("Mode", 16) + "  Filter\n";
}

std::string FormatChannelRow(int channel, const ChannelFields &fields,
                             const StringTables &strings) {
    return PadLeft(std::to_string(channel), 3) + "  " +
           PadLeft(DescribeHertz(fields.frequency), 13) + "  " +
           PadLeft(DescribeHertz(fields.clarifier), 10) + "  " +
           PadRight(OnOff(fields.switchA), 3) + "  " + PadRight(OnOff(fields.switchB), 3) + "  " +
           PadRight(DescribeChoice(strings, kModeNamesId, fields.mode), 16) + "  " +
           DescribeChoice(strings, kFilterNamesId, fields.filter) + "\n";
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
    constexpr double kFullScale = 200.0;
    double share = std::isfinite(reading) ? reading / kFullScale : 0.0;
    share = std::clamp(share, 0.0, 1.0);
    const int filled = static_cast<int>(std::lround(share * kWidth));
    return "|" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(kWidth - filled), ' ') + "|";
}

std::string DescribeReading(float reading) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(reading));
    return text;
}

const char *ErrorMeaning(uint32_t code) {
    switch (code) {
    case 0:
        return "no error";
    case 5:
        return "access denied";
    case 6:
        return "invalid handle";
    case 29:
        return "write fault";
    case 30:
        return "read fault";
    case 31:
        return "general failure";
    case 32:
        return "sharing violation: device busy";
    case 87:
        return "invalid parameter";
    case 110:
        return "open failed: no such device";
    case 117:
        return "invalid category: not a serial device";
    default:
        return "unknown error";
    }
}

std::string DescribeError(uint32_t code) {
    return "error " + std::to_string(code) + " (" + ErrorMeaning(code) + ")";
}

} // namespace kovhost
