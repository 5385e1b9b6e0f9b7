#include "tools/kovhost/record_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/kovhost/text_table.h"

namespace kovhost {

namespace {

using S = ItemShape;

constexpr size_t ShapeSize(ItemShape shape) {
    switch (shape) {
    case ItemShape::Short:
        return sizeof(ShortItem);
    case ItemShape::Range:
        return sizeof(RangeItem);
    case ItemShape::Offset:
        return sizeof(OffsetItem);
    }
    return 0;
}

constexpr std::array<ItemShape, kRecordItemCount> kFt990Shapes = {
    S::Range, S::Range, S::Short,  S::Range, S::Range, S::Range, S::Range,
    S::Range, S::Range, S::Short,  S::Short, S::Short, S::Short, S::Short,
    S::Range, S::Short, S::Offset, S::Range, S::Short, S::Short, S::Short};

constexpr std::array<ItemShape, kRecordItemCount> kFt736Shapes = {
    S::Range, S::Range, S::Short, S::Range, S::Range, S::Range, S::Range,
    S::Range, S::Range, S::Short, S::Short, S::Short, S::Short, S::Short,
    S::Range, S::Short, S::Range, S::Range, S::Range, S::Short, S::Short};

constexpr size_t WalkedSize(const std::array<ItemShape, kRecordItemCount> &shapes) {
    size_t size = 0;
    for (ItemShape shape : shapes)
        size += ShapeSize(shape);
    return size;
}

// True when an item of this shape starts at this offset.
constexpr bool ItemStartsAt(const std::array<ItemShape, kRecordItemCount> &shapes, size_t offset,
                            ItemShape shape) {
    size_t at = 0;
    for (ItemShape s : shapes) {
        if (at == offset) return s == shape;
        at += ShapeSize(s);
    }
    return false;
}

static_assert(WalkedSize(kFt990Shapes) == sizeof(Ft990TransceiverRecord));
static_assert(WalkedSize(kFt736Shapes) == sizeof(Ft736TransceiverRecord));

constexpr NamedItem kFt990Named[] = {
    {offsetof(Ft990TransceiverRecord, Filter), "Filter", kFilterNamesId},
    {offsetof(Ft990TransceiverRecord, Frequency), "Frequency", 0},
    {offsetof(Ft990TransceiverRecord, Mode), "Mode", kModeNamesId},
    {offsetof(Ft990TransceiverRecord, Vfo), "Vfo", kVfoNamesId},
    {offsetof(Ft990TransceiverRecord, Clarifier), "Clarifier", 0},
};

constexpr NamedItem kFt736Named[] = {
    {offsetof(Ft736TransceiverRecord, Frequency), "Frequency", 0},
    {offsetof(Ft736TransceiverRecord, Mode), "Mode", kModeNamesId},
};

static_assert(ItemStartsAt(kFt990Shapes, offsetof(Ft990TransceiverRecord, Filter), S::Short));
static_assert(ItemStartsAt(kFt990Shapes, offsetof(Ft990TransceiverRecord, Frequency), S::Range));
static_assert(ItemStartsAt(kFt990Shapes, offsetof(Ft990TransceiverRecord, Mode), S::Short));
static_assert(ItemStartsAt(kFt990Shapes, offsetof(Ft990TransceiverRecord, Vfo), S::Short));
static_assert(ItemStartsAt(kFt990Shapes, offsetof(Ft990TransceiverRecord, Clarifier), S::Offset));
static_assert(ItemStartsAt(kFt736Shapes, offsetof(Ft736TransceiverRecord, Frequency), S::Range));
static_assert(ItemStartsAt(kFt736Shapes, offsetof(Ft736TransceiverRecord, Mode), S::Short));

const RecordLayout kFt990Layout{"kov_ft99", sizeof(Ft990TransceiverRecord), kFt990Shapes,
                                kFt990Named};
const RecordLayout kFt736Layout{"kov_ft73", sizeof(Ft736TransceiverRecord), kFt736Shapes,
                                kFt736Named};

template <typename Item> Item ReadItem(std::span<const unsigned char> record, size_t offset) {
    Item item{};
    std::memcpy(&item, record.data() + offset, sizeof item);
    return item;
}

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

const RecordLayout &Ft990Layout() { return kFt990Layout; }
const RecordLayout &Ft736Layout() { return kFt736Layout; }

const RecordLayout *LayoutForModule(std::string_view moduleName) {
    for (const RecordLayout *layout : {&kFt990Layout, &kFt736Layout})
        if (moduleName == layout->moduleName) return layout;
    return nullptr;
}

size_t ItemSize(ItemShape shape) { return ShapeSize(shape); }

const char *ShapeName(ItemShape shape) {
    switch (shape) {
    case ItemShape::Short:
        return "short";
    case ItemShape::Range:
        return "range";
    case ItemShape::Offset:
        return "offset";
    }
    return "?";
}

std::vector<DecodedItem> DecodeRecord(const RecordLayout &layout,
                                      std::span<const unsigned char> record) {
    std::vector<DecodedItem> items;
    size_t offset = 0;
    for (int index = 0; index < kRecordItemCount; ++index) {
        const ItemShape shape = layout.shapes[static_cast<size_t>(index)];
        if (offset + ShapeSize(shape) > record.size()) break;
        DecodedItem item;
        item.index = index + 1;
        item.offset = offset;
        item.shape = shape;
        for (const NamedItem &named : layout.named) {
            if (named.offset == offset) {
                item.name = named.name;
                item.firstChoiceId = named.firstChoiceId;
            }
        }
        switch (shape) {
        case ItemShape::Short: {
            const auto raw = ReadItem<ShortItem>(record, offset);
            item.kind = raw.Kind;
            item.count = raw.Count;
            item.value = raw.Value;
            break;
        }
        case ItemShape::Range: {
            const auto raw = ReadItem<RangeItem>(record, offset);
            item.kind = raw.Kind;
            item.param = raw.Param;
            item.low = raw.Low;
            item.high = raw.High;
            item.value = raw.Value;
            item.mark = raw.Mark;
            break;
        }
        case ItemShape::Offset: {
            const auto raw = ReadItem<OffsetItem>(record, offset);
            item.kind = raw.Kind;
            item.param = raw.Param;
            item.low = raw.Low;
            item.high = raw.High;
            item.value = raw.Value;
            item.mark = raw.Mark;
            item.switchA = raw.SwitchA;
            item.switchB = raw.SwitchB;
            break;
        }
        }
        items.push_back(item);
        offset += ShapeSize(shape);
    }
    return items;
}

const DecodedItem *FindNamedItem(const std::vector<DecodedItem> &items, std::string_view name) {
    for (const DecodedItem &item : items)
        if (item.name != nullptr && name == item.name) return &item;
    return nullptr;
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

ChannelFields ReadChannelFields(const Ft990TransceiverRecord &carrier) {
    return ChannelFields{carrier.Frequency.Value,   carrier.Clarifier.Value,
                         carrier.Clarifier.SwitchA, carrier.Clarifier.SwitchB,
                         carrier.Mode.Value,        carrier.Filter.Value};
}

void WriteChannelFields(const ChannelFields &fields, Ft990TransceiverRecord *carrier) {
    carrier->Frequency.Value = fields.frequency;
    carrier->Clarifier.Value = fields.clarifier;
    carrier->Clarifier.SwitchA = fields.switchA;
    carrier->Clarifier.SwitchB = fields.switchB;
    carrier->Mode.Value = fields.mode;
    carrier->Filter.Value = fields.filter;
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
