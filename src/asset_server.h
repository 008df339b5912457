#pragma once
// Serving a request path from the asset table: which entry answers it and with what content type.
// A path is only ever a key into the table; nothing here touches the file system.
#include <string>
#include <string_view>

#include "src/asset_table.h"

namespace quorvex::host {

struct ServedAsset {
  const AssetEntry* entry = nullptr;  // null only when the table lacks "/index.html"
  std::string contentType;
};

// Removes one trailing "/", percent-decodes, and maps the empty path to "index.html"; the key
// looked up first (without the leading "/"). Invalid escapes stay as they are.
std::string wantedKey(std::string_view path);
// The entry for a request path (query and fragment already removed): the wanted key, then the key
// with ".html", with "/index.html", and finally "index.html".
ServedAsset serveAsset(const AssetTable& table, std::string_view path);
// Images other than SVG, fonts and video by their leading bytes; everything else by the key's
// extension, an unknown extension as a page.
std::string contentTypeFor(std::string_view key, std::string_view leadingBytes);
// The same for a table entry, decoding only its first bytes.
std::string contentTypeFor(const AssetEntry& entry);

}  // namespace quorvex::host
