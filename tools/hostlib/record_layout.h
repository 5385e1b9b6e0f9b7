// The transceiver record as a host decodes it: a walk over the 21 items by
// shape, the layouts of the two known modules, and the carrier fields of a
// memory channel.
#ifndef KOV_HOSTLIB_RECORD_LAYOUT_H
#define KOV_HOSTLIB_RECORD_LAYOUT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "interface/kov_driver.h"

namespace hostlib {

enum class ItemShape : uint8_t { Short, Range, Offset };

constexpr int kRecordItemCount = 21;

// First string ids of the choice names (the record itself carries none).
constexpr uint32_t kFilterNamesId = 60200;
constexpr uint32_t kModeNamesId = 60500;
constexpr uint32_t kVfoNamesId = 60900;

struct NamedItem {
    size_t offset;
    const char *name;
    uint32_t firstChoiceId; // 0: the choices have no names
};

struct RecordLayout {
    const char *moduleName; // kov_module.name
    size_t size;
    std::array<ItemShape, kRecordItemCount> shapes;
    std::span<const NamedItem> named;
};

const RecordLayout &Ft990Layout();
const RecordLayout &Ft736Layout();
// nullptr for a module whose record is not known here.
const RecordLayout *LayoutForModule(std::string_view moduleName);

size_t ItemSize(ItemShape shape);
const char *ShapeName(ItemShape shape);

// One item with every field its shape has; fields the shape lacks stay 0.
struct DecodedItem {
    int index = 0;
    size_t offset = 0;
    ItemShape shape = ItemShape::Short;
    const char *name = nullptr; // nullptr: an item without a name
    uint32_t firstChoiceId = 0;
    uint8_t kind = 0;
    uint16_t count = 0;
    int32_t param = 0;
    int32_t low = 0;
    int32_t high = 0;
    int32_t value = 0;
    uint16_t mark = 0;
    int32_t switchA = 0;
    int32_t switchB = 0;
};

// Walks the record item by item, stopping at the first item that does not
// fit in the bytes given.
std::vector<DecodedItem> DecodeRecord(const RecordLayout &layout,
                                      std::span<const unsigned char> record);

// The decoded item with this name, or nullptr.
const DecodedItem *FindNamedItem(const std::vector<DecodedItem> &items, std::string_view name);
// The items must outlive the pointer.
const DecodedItem *FindNamedItem(std::vector<DecodedItem> &&items, std::string_view name) = delete;

// The carrier fields of one memory channel.
struct ChannelFields {
    int32_t frequency = 0;
    int32_t clarifier = 0;
    int32_t switchA = 0;
    int32_t switchB = 0;
    int32_t mode = 0;
    int32_t filter = 0;
};

ChannelFields ReadChannelFields(const Ft990TransceiverRecord &carrier);
void WriteChannelFields(const ChannelFields &fields, Ft990TransceiverRecord *carrier);

} // namespace hostlib

#endif
