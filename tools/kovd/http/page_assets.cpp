/*
 * Looks up a built-in page file by its exact name in a linear search, and picks the content type
 * to send from the end of a name, matched case-sensitively.
 */
#include "tools/kovd/http/page_assets.h"

namespace kovd::http {

const PageAsset *FindPageAsset(std::string_view name) {
    for (size_t i = 0; i < kPageAssetCount; ++i)
        if (kPageAssets[i].name == name) return &kPageAssets[i];
    return nullptr;
}

std::string_view ContentTypeFor(std::string_view name) {
    struct Type {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr Type kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
    };
    // The size test comes first because a name shorter than the extension would wrap the
    // subtraction, and substr throws on a start past the end.
    for (const Type &type : kTypes)
        if (name.size() >= type.extension.size() &&
            name.substr(name.size() - type.extension.size()) == type.extension)
            return type.type;
    return "application/octet-stream";
}

} // namespace kovd::http
