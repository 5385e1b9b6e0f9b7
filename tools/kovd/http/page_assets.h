// The page's files, built into kovd so that the panel needs nothing from
// outside the machine.
#ifndef KOVD_HTTP_PAGE_ASSETS_H
#define KOVD_HTTP_PAGE_ASSETS_H

#include <cstddef>
#include <string_view>

namespace kovd::http {

struct PageAsset {
    std::string_view name;
    std::string_view body;
};

// Generated at build time from tools/kovd/http/page/.
extern const PageAsset kPageAssets[];
extern const size_t kPageAssetCount;

// nullptr when there is no such file.
const PageAsset *FindPageAsset(std::string_view name);

// By the name's extension; "application/octet-stream" when unknown.
std::string_view ContentTypeFor(std::string_view name);

} // namespace kovd::http

#endif
