// Decoding and showing the transceiver record and its items: a generic walk
// over the 21 items by shape, the layouts of the two known modules, and the
// text forms kovhost prints.
#ifndef KOVHOST_RECORD_FORMAT_H
#define KOVHOST_RECORD_FORMAT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interface/kov_driver.h"
#include "tools/kovhost/string_tables.h"

namespace kovhost {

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
// nullptr for a module kovhost does not know.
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

// Walks the record item by item. The record must hold layout.size bytes.
std::vector<DecodedItem> DecodeRecord(const RecordLayout &layout,
                                      std::span<const unsigned char> record);

// The decoded item with this name, or nullptr.
const DecodedItem *FindNamedItem(const std::vector<DecodedItem> &items, std::string_view name);

// "1 (USB)", or "12" when the choice has no name.
std::string DescribeChoice(const StringTables &strings, uint32_t firstChoiceId, int32_t value);

std::string DescribeHertz(int32_t hertz);

// "Label:" padded to a column, the value, a newline.
std::string Labelled(const std::string &label, const std::string &value);
const char *OnOff(int32_t flag);

// The value column of an item: "14195000 Hz", "1 (USB)", "0 Hz, switch A off, switch B off".
std::string DescribeItemValue(const DecodedItem &item, const StringTables &strings);

// The bounds column: "count 4", "0..29999999", "-9999..9999", "-".
std::string DescribeItemBounds(const DecodedItem &item);

// The table of the record's items; offered items only unless allItems.
std::string FormatRecord(const RecordLayout &layout, const std::vector<DecodedItem> &items,
                         const StringTables &strings, bool allItems);

// Label and value lines of the named items that are offered ("Frequency:  14195000 Hz").
std::string FormatNamedValues(const std::vector<DecodedItem> &items, const StringTables &strings);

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

std::string FormatChannel(int channel, const ChannelFields &fields, const StringTables &strings);
std::string ChannelTableHeader();
std::string FormatChannelRow(int channel, const ChannelFields &fields, const StringTables &strings);

// The string tables as a table of bundle, code page, id and text.
std::string FormatStringTables(const StringTables &strings);

// A text bar for an S-meter reading (0 to 200): "|#####     |".
std::string SMeterBar(float reading);
std::string DescribeReading(float reading);

// The meaning of an OS/2 return code from KOVGetLastError.
const char *ErrorMeaning(uint32_t code);
std::string DescribeError(uint32_t code); // "110 (open failed: no such device)"

} // namespace kovhost

#endif
