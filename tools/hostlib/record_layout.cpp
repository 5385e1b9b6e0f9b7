/*
 * Decodes a raw transceiver record by walking its items in memory order, where each item's shape
 * gives its size and so the start of the next. Constant shape tables drive the walk, and
 * static_asserts tie them to the record structs, so a table that drifts in total size or at a
 * named item stops the build. LayoutForModule picks the table, DecodeRecord applies it to the
 * bytes, and FindNamedItem searches the result. The channel field functions bypass the walk and
 * use the struct members directly.
 */
#include "tools/hostlib/record_layout.h"

#include <cstring>

namespace hostlib {

namespace {

using S = ItemShape;

// Constexpr so that the static_asserts below can evaluate it. The final return is reached only by
// a value outside the enum.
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

// Differs from the FT-990 table at items 17 and 19 only, which are Range here instead of Offset
// and Short. Items 1 to 17 therefore start at the same offsets in both records.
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
    // An offset inside an item never equals a running start, so the loop runs out and the answer
    // is false.
    size_t at = 0;
    for (ItemShape s : shapes) {
        if (at == offset) return s == shape;
        at += ShapeSize(s);
    }
    return false;
}

// The walk places items back to back, so padding between the struct's members would make it larger
// than this sum and fail here.
static_assert(WalkedSize(kFt990Shapes) == sizeof(Ft990TransceiverRecord));
static_assert(WalkedSize(kFt736Shapes) == sizeof(Ft736TransceiverRecord));

// Entries are matched by offset, not by position, so their order is free. A 0 in the last column
// marks an item whose value is a plain number rather than a named choice.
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

// The size check alone would miss a Short and a Range that traded places, as the sum stays the
// same. These lines pin down each named item's start and shape.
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

// Copies instead of casting because a byte span promises no alignment for Item. The caller must
// have checked that the whole item fits, as DecodeRecord does.
template <typename Item> Item ReadItem(std::span<const unsigned char> record, size_t offset) {
    Item item{};
    std::memcpy(&item, record.data() + offset, sizeof item);
    return item;
}

} // namespace

const RecordLayout &Ft990Layout() { return kFt990Layout; }
const RecordLayout &Ft736Layout() { return kFt736Layout; }

// The match is exact, case included. The layouts are static constants, so the pointer stays valid
// and callers may tell layouts apart by address.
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
        // A short buffer is not an error: the caller simply gets fewer items, and none at all for
        // an empty span.
        if (offset + ShapeSize(shape) > record.size()) break;
        DecodedItem item;
        // Item numbers count from 1 while the shapes array counts from 0, so shapes[16] is
        // reported as item 17.
        item.index = index + 1;
        item.offset = offset;
        item.shape = shape;
        // Without a match the item keeps its null name and a firstChoiceId of 0.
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
    // The null test must come first, since a string_view cannot be compared with a null C string.
    // The result points into items, so changing the vector can leave it dangling.
    for (const DecodedItem &item : items)
        if (item.name != nullptr && name == item.name) return &item;
    return nullptr;
}

// The initialisers go by position and must follow the order of ChannelFields. All six members are
// int32_t, so a swapped pair would still compile.
ChannelFields ReadChannelFields(const Ft990TransceiverRecord &carrier) {
    return ChannelFields{carrier.Frequency.Value,   carrier.Clarifier.Value,
                         carrier.Clarifier.SwitchA, carrier.Clarifier.SwitchB,
                         carrier.Mode.Value,        carrier.Filter.Value};
}

// Writes only the values and the two clarifier switches; kinds, counts and bounds stay as the
// caller left them in the carrier.
void WriteChannelFields(const ChannelFields &fields, Ft990TransceiverRecord *carrier) {
    carrier->Frequency.Value = fields.frequency;
    carrier->Clarifier.Value = fields.clarifier;
    carrier->Clarifier.SwitchA = fields.switchA;
    carrier->Clarifier.SwitchB = fields.switchB;
    carrier->Mode.Value = fields.mode;
    carrier->Filter.Value = fields.filter;
}

} // namespace hostlib
