// OS/2 string-table bundles built at compile time, byte for byte as the
// resource compiler stores them: code page (u16, little-endian), then the 16
// ids of the bundle, each as length byte (text length + 1), text, NUL.
#ifndef KOV_INTERFACE_STRING_TABLE_H
#define KOV_INTERFACE_STRING_TABLE_H

#include <cstddef>
#include <cstdint>

constexpr uint16_t STRING_TABLE_CODE_PAGE = 850;
constexpr int STRINGS_PER_BUNDLE = 16;

constexpr uint16_t BundleNumber(uint16_t id) { return static_cast<uint16_t>(id / 16 + 1); }

// Texts of one bundle in id order; nullptr marks an id without text.
using BundleTexts = const char *const[STRINGS_PER_BUNDLE];

constexpr size_t TextLength(const char *text) {
    size_t length = 0;
    while (text != nullptr && text[length] != '\0')
        ++length;
    return length;
}

constexpr size_t BundleSize(const BundleTexts &texts) {
    size_t size = 2;
    for (const char *text : texts)
        size += TextLength(text) + 2;
    return size;
}

template <size_t Size> struct StringBundle { unsigned char Bytes[Size]; };

template <size_t Size> constexpr StringBundle<Size> BuildBundle(const BundleTexts &texts) {
    StringBundle<Size> bundle{};
    size_t at = 0;
    bundle.Bytes[at++] = static_cast<unsigned char>(STRING_TABLE_CODE_PAGE & 0xFF);
    bundle.Bytes[at++] = static_cast<unsigned char>(STRING_TABLE_CODE_PAGE >> 8);
    for (const char *text : texts) {
        const size_t length = TextLength(text);
        bundle.Bytes[at++] = static_cast<unsigned char>(length + 1);
        for (size_t i = 0; i < length; ++i)
            bundle.Bytes[at++] = static_cast<unsigned char>(text[i]);
        bundle.Bytes[at++] = 0;
    }
    return bundle;
}

#endif
